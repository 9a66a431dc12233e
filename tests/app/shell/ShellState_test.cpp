/*
 * Checks the parts of the shell's shared state that outlive a single call: the count of busy work,
 * the temporary card folder and the shutdown. The shutdown test ties them together, since
 * shutDownDashboard raises the stop flags, runs the caller's hook, joins the worker and removes
 * the card folder.
 */
#include "ddd/app/shell/ShellState.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

TEST(ShellState, BusyWorkCountsOverlappingTokens) {
    ShellState shell;
    auto first = beginBusyWork(shell);
    auto second = beginBusyWork(shell);
    // Copying a token does not count as new work: the count is 2, not 3, and falls only when the
    // last copy of a token is released.
    auto copy = first;
    EXPECT_EQ(shell.busyWorkCount->load(), 2);
    first.reset();
    EXPECT_EQ(shell.busyWorkCount->load(), 2);  // the copy still holds it
    second.reset();
    EXPECT_EQ(shell.busyWorkCount->load(), 1);
    copy.reset();
    EXPECT_EQ(shell.busyWorkCount->load(), 0);
}

TEST(ShellState, TemporaryCardFolderGoesButNeverThroughALink) {
    testing::TempDir dir;
    ShellState shell;
    shell.removeTemporaryFiles();  // nothing recorded: nothing happens

    const auto folder = dir.path() / "card-1";
    dir.write("card-1/card.ddd", "x");
    // The field takes the path of the folder that holds the download, not of card.ddd itself.
    shell.temporaryCardFile = folder.string();
    shell.removeTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(shell.temporaryCardFile.empty());

    // A link in the folder's place, and a folder holding more than the download, stay.
    dir.write("kept/card.ddd", "y");
    // Following this link would delete the card in "kept", a folder that was never recorded.
    std::filesystem::create_directory_symlink(dir.path() / "kept", dir.path() / "link");
    shell.temporaryCardFile = (dir.path() / "link").string();
    shell.removeTemporaryFiles();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "kept/card.ddd"));
    dir.write("more/card.ddd", "z");
    dir.write("more/other.txt", "z");
    shell.temporaryCardFile = (dir.path() / "more").string();
    shell.removeTemporaryFiles();
    // The download goes even when its folder has to stay; the folder is not removed recursively,
    // which would take other.txt with it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "more/card.ddd"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "more/other.txt"));
}

TEST(ShellState, ShutdownStopsEverythingThenJoinsThenCleansUp) {
    testing::TempDir dir;
    ShellState shell;
    shell.analysisGeneration = 7;
    dir.write("card/card.ddd", "x");
    shell.temporaryCardFile = (dir.path() / "card").string();
    // A plain bool is enough, because the test reads it only after the shutdown has joined the
    // worker that writes it.
    bool workerSawClosing = false;
    // The worker ends only once the shutdown asked it to.
    shell.analysisThread = std::thread([&] {
        while (!shell.searchCancel) std::this_thread::yield();
        // The worker reads this as soon as it sees searchCancel, so closing must be set before
        // searchCancel. If searchCancel were never set, the loop would not end and the join would
        // hang.
        workerSawClosing = shell.closing;
    });
    bool flagsBeforeHook = false;
    shutDownDashboard(shell, [&] {
        flagsBeforeHook = shell.closing && shell.sortCancel && shell.directoryCancel && shell.setupCancel &&
                          shell.archiveVerifyStop;
    });
    EXPECT_TRUE(flagsBeforeHook);
    EXPECT_TRUE(workerSawClosing);
    // A std::thread still joinable when it is destroyed ends the whole program.
    EXPECT_FALSE(shell.analysisThread.joinable());
    // The shutdown raises the generation from 7 to 8 and marks that same number as cancelled.
    EXPECT_EQ(shell.analysisGeneration.load(), 8);
    EXPECT_EQ(shell.cancelledGeneration.load(), 8);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "card"));
}

}  // namespace
}  // namespace ddd::app
