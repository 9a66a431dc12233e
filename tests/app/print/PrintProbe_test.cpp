/*
 * Tests the probe that tells whether a print browser runs, pointing DDD_BROWSER at a missing path,
 * at a program that fails and at one that succeeds.
 */
#include "ddd/app/print/PrintProbe.h"

#include <gtest/gtest.h>

#include "ddd/platform/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::report {
namespace {

TEST(PrintProbe, AnswersWhetherTheBrowserRuns) {
    testing::TempDir dir;
    {
        testing::ScopedEnv browser("DDD_BROWSER", (dir.path() / "fehlt").string());
        EXPECT_FALSE(isPrintBrowserAvailable());
    }
    {
        testing::ScopedEnv browser("DDD_BROWSER", "false");
        EXPECT_FALSE(isPrintBrowserAvailable());
    }
    {
        testing::ScopedEnv browser("DDD_BROWSER", "true");
        EXPECT_TRUE(isPrintBrowserAvailable());
    }
    if (!platform::findProgram("chromium-headless-shell").empty()) {
        // An empty DDD_BROWSER must still find the installed headless shell.
        testing::ScopedEnv browser("DDD_BROWSER", "");
        EXPECT_TRUE(isPrintBrowserAvailable());
    }
}

}  // namespace
}  // namespace ddd::report
