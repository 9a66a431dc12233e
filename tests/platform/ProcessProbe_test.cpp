#include "ddd/platform/ProcessProbe.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Waits.h"

namespace ddd::platform {
namespace {

TEST(ProcessProbe, OwnProcessRunsAndImpossibleIdsDoNot) {
    EXPECT_TRUE(isProcessRunning(::getpid()));
    for (const std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(isProcessRunning(pid)) << pid;
    }
}

TEST(ProcessProbe, EndedChildrenDoNotRun) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Until it is reaped the ended child is a zombie, which counts as ended.
    EXPECT_TRUE(testing::waitUntil([&] { return !isProcessRunning(child); }));
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(isProcessRunning(child));
}

}  // namespace
}  // namespace ddd::platform
