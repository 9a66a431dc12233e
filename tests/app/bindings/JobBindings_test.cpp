// The archive verification and the update check from the page, through the real engine.
#include <gtest/gtest.h>

#include <system_error>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/bindings/JobBindings.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// Checks that the archive verification and the update check answer their page calls both when
// their thread runs and when it cannot be started. The thread starter is passed in with the
// bindings, so one flag switches the same page from working starts to failing ones. After either
// outcome the busy flags in the shell state must be clear again, or later calls would find a job
// that no longer exists.
TEST(JobBindings, ArchiveVerificationAndUpdateCheckAnswerTheirCalls) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", temp.path().string());
    // Port 1 on the loopback address normally has no listener, so the check fails locally without
    // needing a network.
    testing::ScopedEnv update("DDD_UPDATE_URL", "http://127.0.0.1:1/manifest.json");
    archive::setFileArchiveFolder({});
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    ShellState shell;
    LinuxShellHost host;
    bool failStart = false;
    const ThreadStart start = [&failStart](std::function<void()> body) {
        // The same exception type std::thread throws when the system can't create a thread.
        if (failStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    bindDashboardRows({&h.engine(), &shell, &host, start}, {"tachoArchiveVerify", "tachoCheckUpdate"});
    ASSERT_TRUE(h.loadPage("<!doctype html><p>jobs</p>"));
    // The text is escaped twice because evalAwait gives the page's string as JSON again. With
    // nothing archived every count is zero, and that still is a success.
    EXPECT_EQ(h.evalAwait("tachoArchiveVerify().then(JSON.stringify)"),
              "\"{\\\"ok\\\":true,\\\"checked\\\":0,\\\"removed\\\":0,\\\"offline\\\":0,\\\"aborted\\\":false}\"");
    EXPECT_EQ(h.evalAwait("tachoCheckUpdate().then(JSON.stringify)"), "\"{\\\"ok\\\":false}\"");
    EXPECT_FALSE(shell.updateBusy.load());
    failStart = true;
    EXPECT_EQ(h.evalAwait("tachoCheckUpdate().then(JSON.stringify)"), "\"{\\\"ok\\\":false}\"");
    EXPECT_EQ(h.evalAwait("tachoArchiveVerify().then(JSON.stringify)"), "\"{\\\"ok\\\":false}\"");
    EXPECT_FALSE(shell.updateBusy.load());
    EXPECT_FALSE(shell.archiveVerifyRunning.load());
    // Shell, host and starter are destroyed before the page harness, so the dashboard is shut down
    // while they all exist.
    shutDownDashboard(shell, {});
    archive::setFileArchiveFolder({});
}

}  // namespace
}  // namespace ddd::app
