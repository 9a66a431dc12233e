/*
 * Exercises the lock that lets one run at a time work in a folder. startFolderRun answers with a
 * lock, with the holder that keeps the folder busy, or with neither when the folder cannot take a
 * lock. The holder's note is in the lock file, and parseFolderHolder reads it back. A lock lasts
 * as long as its object, so the tests end a run by resetting it, or by killing the process that
 * holds it.
 */
#include "ddd/app/shell/FolderRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, which parses to pid 0, so a comparison with a
// real process id then fails.
std::string lockNote(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(FolderRun, ASecondRunIsBusyAndNamesTheHolderUntilTheFirstEnds) {
    testing::TempDir temp;
    const fs::path folder = temp.path();
    // Read before the lock is taken, so that the holder's start time must lie between this second
    // and the one read after the busy answer.
    const std::int64_t before = secondsNow();
    FolderRunStart first = startFolderRun(folder, kRunSync);
    ASSERT_TRUE(first.lock);
    ASSERT_FALSE(first.busy);

    const FolderRunStart second = startFolderRun(folder, kRunExportAll);
    EXPECT_FALSE(second.lock);
    ASSERT_TRUE(second.busy);
    EXPECT_EQ(second.busy->run, "sync");
    EXPECT_EQ(second.busy->pid, ::getpid());
    EXPECT_GE(second.busy->since, before);
    EXPECT_LE(second.busy->since, secondsNow());
    EXPECT_EQ(second.busy->program, "ddd_tests");

    // The refused second run holds nothing, so ending the first is enough to free the folder for
    // the third.
    first.lock.reset();
    EXPECT_FALSE(fs::exists(folder / kFolderRunLockName)) << "an ended run leaves no lock file";
    const FolderRunStart third = startFolderRun(folder, kRunSort);
    EXPECT_TRUE(third.lock);
    EXPECT_EQ(parseFolderHolder(lockNote(folder / kFolderRunLockName)).run, "sort");
}

// A holder that is killed frees the folder with its process; its lock file, left behind, is
// taken over with the new holder's note.
TEST(FolderRun, AKilledHolderFreesTheFolder) {
    testing::TempDir temp;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FolderRunStart run = startFolderRun(temp.path(), kRunExportAll);
        // SIGKILL runs no destructors, so the lock file stays behind with the child's pid in it.
        // The exit below is reached only when the lock was not obtained; it ends the child without
        // running the rest of the tests in it, and the parent sees a normal exit instead of a
        // signal.
        if (run.lock) ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    // The child must have ended before the folder is tried again, since its lock goes with its
    // process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child took the folder and was killed holding it";
    ASSERT_EQ(parseFolderHolder(lockNote(temp.path() / kFolderRunLockName)).pid, child);

    const FolderRunStart next = startFolderRun(temp.path(), kRunSync);
    ASSERT_TRUE(next.lock);
    const FolderHolder holder = parseFolderHolder(lockNote(temp.path() / kFolderRunLockName));
    EXPECT_EQ(holder.pid, ::getpid());
    EXPECT_EQ(holder.run, "sync");
}

// Neither a lock nor a holder is the third answer, which a caller must keep apart from busy; an
// empty path gets it as well as a missing folder.
TEST(FolderRun, AFolderThatCannotHoldTheLockLeavesTheRunToMeetItsCause) {
    testing::TempDir temp;
    const FolderRunStart missing = startFolderRun(temp.path() / "fehlt", kRunSort);
    EXPECT_FALSE(missing.lock);
    EXPECT_FALSE(missing.busy);
    const FolderRunStart none = startFolderRun({}, kRunSort);
    EXPECT_FALSE(none.lock);
    EXPECT_FALSE(none.busy);
}

// A run that makes its folder holds it from the making on: a second run into the same new folder
// is busy. The folder goes with the lock while the run left it empty, and stays once it holds
// anything.
TEST(FolderRun, ARunThatMakesItsFolderHoldsItFromTheStart) {
    testing::TempDir temp;
    // Two levels are missing here, and both get made.
    const fs::path folder = temp.path() / "neu" / "ziel";
    FolderRunStart first = startFolderRun(folder, kRunSort, FolderMaking::make);
    ASSERT_TRUE(first.lock);
    EXPECT_TRUE(fs::is_directory(folder));
    const FolderRunStart second = startFolderRun(folder, kRunExportAll, FolderMaking::make);
    EXPECT_FALSE(second.lock);
    ASSERT_TRUE(second.busy);
    EXPECT_EQ(second.busy->run, "sort");
    first.lock.reset();
    EXPECT_FALSE(fs::exists(folder)) << "made and left empty";
    EXPECT_TRUE(fs::is_directory(folder.parent_path())) << "only the run's own folder goes";

    FolderRunStart writing = startFolderRun(folder, kRunExportAll, FolderMaking::make);
    ASSERT_TRUE(writing.lock);
    // The unnamed stream closes at the end of this statement, so the file is in the folder before
    // the lock is released.
    std::ofstream(folder / "bericht.pdf") << "%PDF";
    writing.lock.reset();
    EXPECT_TRUE(fs::exists(folder / "bericht.pdf"));
    EXPECT_FALSE(fs::exists(folder / kFolderRunLockName));
    FolderRunStart again = startFolderRun(folder, kRunSort, FolderMaking::make);
    ASSERT_TRUE(again.lock);
    again.lock.reset();
    EXPECT_TRUE(fs::exists(folder / "bericht.pdf")) << "a folder it found is never removed";
}

TEST(FolderRun, BusyReplyNamesTheHolderForThePageAndInGerman) {
    FolderHolder holder;
    holder.run = "export";
    holder.pid = 4242;
    holder.since = 1735787040;
    holder.program = "prog \"x\"";
    // The quotes in the program name come through the note unchanged; the reply below escapes them
    // in both places where the name appears.
    EXPECT_EQ(parseFolderHolder(folderHolderNote(holder)).program, holder.program);
    const std::string reply = folderBusyReply(holder);
    // The comparison stops before the start time, whose wording is not checked.
    EXPECT_TRUE(reply.starts_with("{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"export\",\"pid\":4242,"
                                  "\"since\":1735787040,\"program\":\"prog \\\"x\\\"\"},\"error\":\"Export aller "
                                  "Fahrer schreibt bereits in diesen Ordner (Programm prog \\\"x\\\", Prozess 4242, seit "))
        << reply;
    // A line without a key is skipped, and an unreadable pid does not cost the run name.
    EXPECT_EQ(parseFolderHolder("garbage\nrun=sort\npid=x\n").run, "sort");
    EXPECT_EQ(parseFolderHolder("").pid, 0);
}

}  // namespace
}  // namespace ddd::app
