/*
 * Makes chosen file steps of the sort fail, or changes files between its steps, and checks that no
 * download's content is lost. makeTree records the original contents, run sorts with the given
 * seam, expectNothingLost looks for those contents on disk, and expectRerunCompletes sorts again
 * with the system's own file layer. The originals must be recorded before a check, which otherwise
 * compares nothing. SortCrash moves the run into a child process that exits at the seam, and the
 * parent then inspects the folders it left.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "ddd/app/files/Sort.h"
#include "tests/support/FaultSeam.h"
#include "tests/support/SortTree.h"

// Every fault of the file layer leaves every download's content on disk under a download's
// name; a rerun finishes the work.
namespace ddd::app {
namespace {

using testing::driverFile;
using testing::FaultSeam;
using testing::FileStep;

class SortFaults : public testing::SortTree {
  protected:
    // Holds contents, not names, because a sort places a file under another path. A test that
    // deletes or changes a download itself must adjust this set too.
    std::multiset<std::string> originals;

    // Four different drivers, so no file is a duplicate of another and the counts in the tests add
    // up to 4. The contents are added to the set, so a test that builds the tree again clears it
    // first.
    void makeTree() {
        temp.write("src/a.ddd", driverFile("Adler"));
        temp.write("src/b.ddd", driverFile("Bauer"));
        temp.write("src/c.ddd", driverFile("Claus"));
        temp.write("src/d.ddd", driverFile("Dorn"));
        for (const auto& [name, bytes] : filesBelow(src())) originals.insert(bytes);
    }

    SortApplyResult run(bool move, platform::FileSeam& files) {
        return runSortApply(src().string(), dst().string(), {move, false, false, false}, {}, {}, files);
    }

    // Every original content still lies under a download name; no placing file is left.
    void expectNothingLost() {
        const std::multiset<std::string> now = downloadContents();
        // Asks only whether the content is present: between copy and delete it may lie in both
        // source and target.
        for (const std::string& bytes : originals) EXPECT_TRUE(now.contains(bytes)) << "a download was lost";
        for (const auto& [name, bytes] : filesBelow(temp.path())) {
            EXPECT_FALSE(name.ends_with(".part")) << name;
        }
    }

    void expectRerunCompletes(bool move) {
        const SortApplyResult again = run(move, platform::systemFileSeam());
        EXPECT_EQ(again.failed, 0u);
        // The 4 fits only the tree of makeTree.
        EXPECT_EQ(filesBelow(dst()).size(), 4u);
        if (move) {
            // Also covers sources whose copy was already placed by the failed run: the rerun has
            // to delete those as well.
            EXPECT_TRUE(filesBelow(src()).empty());
        }
        expectNothingLost();
    }
};

TEST_F(SortFaults, DiskFullInsideTheThirdCopy) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        // Each round needs an empty target, or the files placed by the round before would be found
        // there and change the counts.
        std::filesystem::remove_all(temp.path() / "src");
        std::filesystem::remove_all(temp.path() / "dst");
        originals.clear();
        makeTree();
        FaultSeam seam;
        // Step, occurrence, error: the third writeNew reports a full disk. That hits c.ddd, and
        // the sort goes on with d.ddd, hence 1 failed and 3 copied.
        seam.faults = {{FileStep::writeNew, 3, ENOSPC}};
        const SortApplyResult result = run(move, seam);
        EXPECT_EQ(result.failed, 1u);
        EXPECT_EQ(result.copied, 3u);
        // A move deletes just the sources whose copy was placed, so c.ddd stays where it is.
        EXPECT_EQ(result.removed, move ? 3u : 0u);
        EXPECT_FALSE(std::filesystem::exists(dst() / "Fahrer/Claus, Max/c.ddd"));
        EXPECT_TRUE(std::filesystem::exists(src() / "c.ddd"));
        expectNothingLost();
        expectRerunCompletes(move);
    }
}

TEST_F(SortFaults, FailedFlushOrRenamePlacesNothingAndDeletesNothing) {
    struct Row {
        FileStep step;
        int error;
        // Failed and removed add up to the four files in each row: 4 + 0 for the flush, 1 + 3 for
        // the rename.
        std::uint64_t failed;
        std::uint64_t removed;
    };
    // A failed flush fails the whole batch; a failed rename its one copy.
    const Row rows[] = {{FileStep::flushFileSystem, EIO, 4, 0}, {FileStep::rename, EXDEV, 1, 3}};
    for (const auto& [step, error, failed, removed] : rows) {
        std::filesystem::remove_all(temp.path() / "src");
        std::filesystem::remove_all(temp.path() / "dst");
        originals.clear();
        makeTree();
        FaultSeam seam;
        seam.faults = {{step, 1, error}};
        const SortApplyResult result = run(true, seam);
        EXPECT_EQ(result.failed, failed);
        // A source may go only after its copy was flushed and renamed. If the delete came earlier,
        // the flush row would report removed files whose copies are not in place.
        EXPECT_EQ(result.removed, removed);
        expectNothingLost();
        expectRerunCompletes(true);
    }
}

TEST_F(SortFaults, FileVanishesAfterTheScan) {
    makeTree();
    FaultSeam seam;
    const std::filesystem::path gone = src() / "b.ddd";
    seam.before = [&](FileStep step, const std::filesystem::path& path, int) {
        // The scan has already listed the file when its status is asked for. A repeated call does
        // no harm, as removing a missing file just returns false.
        if (step == FileStep::status && path == gone) std::filesystem::remove(gone);
    };
    // The test deletes this content on purpose, so it must leave the set, or expectNothingLost
    // would report it as lost.
    originals.erase(originals.find(driverFile("Bauer")));
    const SortApplyResult result = run(false, seam);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.copied, 3u);
    expectNothingLost();
}

TEST_F(SortFaults, SourceChangedBeforeItsDeleteStays) {
    makeTree();
    FaultSeam seam;
    const std::filesystem::path changed = src() / "a.ddd";
    const std::string newer = driverFile("Adler") + "x";
    // Runs once a copy has its final name, which is before its source is deleted. The temporary
    // stream closes at the end of the statement, so the added byte is in the file when the sort
    // looks at it again.
    seam.afterRename = [&](const std::filesystem::path& placed) {
        if (placed.filename() == "a.ddd") std::ofstream(changed, std::ios::binary | std::ios::app) << "x";
    };
    // Both versions must survive: the old bytes in the placed copy, the longer ones in the source.
    originals.insert(newer);
    const SortApplyResult result = run(true, seam);
    EXPECT_EQ(result.copied, 4u);
    EXPECT_EQ(result.removed, 3u) << "the changed source is not deleted nor counted";
    EXPECT_TRUE(std::filesystem::exists(changed));
    expectNothingLost();
}

TEST_F(SortFaults, KeptCopyChangedOrGoneBeforeTheTrashRun) {
    // The Trash lies below XDG_DATA_HOME, so the run stays inside the temporary folder and off the
    // user's own Trash.
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    temp.write("src/a.ddd", driverFile("Adler"));
    temp.write("src/x/a.ddd", driverFile("Adler"));
    temp.write("src/b.ddd", driverFile("Bauer"));
    temp.write("src/x/b.ddd", driverFile("Bauer"));
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    // 16 is the length of the searched key with its colon and opening quote; the id runs up to the
    // next quote.
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    const std::string id = reply.substr(at, reply.find('"', at) - at);
    // One kept copy grows by a byte, the other disappears. Neither duplicate has its equal in the
    // target any more, so both stay, although src/a.ddd and src/b.ddd still hold the same bytes.
    std::ofstream(dst() / "Fahrer/Adler, Max/a.ddd", std::ios::binary | std::ios::app) << "x";
    std::filesystem::remove(dst() / "Fahrer/Bauer, Max/b.ddd");
    EXPECT_EQ(sortDuplicatesTrashJson(id, {}),
              "{\"ok\":true,\"trashed\":0,\"notRemoved\":2,\"cancelled\":false,\"remaining\":0,\"remainingBytes\":0}");
    EXPECT_TRUE(std::filesystem::exists(src() / "x/a.ddd"));
    EXPECT_TRUE(std::filesystem::exists(src() / "x/b.ddd"));
    // Nothing remained after the first run, so the id is used up even though no file was trashed.
    EXPECT_EQ(sortDuplicatesTrashJson(id, {}), "{\"ok\":false,\"stale\":true}");
}

TEST_F(SortFaults, VanishedDuplicateIsNotRemoved) {
    temp.write("src/a.ddd", driverFile("Adler"));
    temp.write("src/x/a.ddd", driverFile("Adler"));
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    const std::string id = reply.substr(at, reply.find('"', at) - at);
    std::filesystem::remove(src() / "x/a.ddd");
    int trashCalls = 0;
    // The replaced trash step counts the moves handed to it; 0 shows that the vanished file was
    // sorted out before.
    const std::string trashed = sortDuplicatesTrashJson(
        id, {}, platform::systemFileSeam(), [&](std::vector<platform::TrashMove>& moves) {
            trashCalls += static_cast<int>(moves.size());
        });
    EXPECT_NE(trashed.find("\"notRemoved\":1"), std::string::npos) << trashed;
    EXPECT_EQ(trashCalls, 0);
}

// The sort runs in a child that ends abruptly at the seam; the rerun in this process finishes.
class SortCrash : public SortFaults {
  protected:
    // With afterRename set, the child ends right after the first rename and step is ignored;
    // otherwise it ends just before the first occurrence of step.
    void crashAt(FileStep step, bool afterRename) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            FaultSeam seam;
            // _exit runs no destructors and no exit handlers, so nothing gets tidied up, as in a
            // real crash.
            if (afterRename) seam.afterRename = [](const std::filesystem::path&) { ::_exit(0); };
            seam.before = [step, afterRename](FileStep s, const std::filesystem::path&, int) {
                if (!afterRename && s == step) ::_exit(0);
            };
            run(true, seam);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit code 0 comes from the seam's hooks alone; a sort that ran to its end gives 1, and a
        // child killed by a signal fails here.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not reach the crash point";
    }
};

TEST_F(SortCrash, BetweenCopyAndDelete) {
    temp.write("src/a.ddd", driverFile("Adler"));
    originals.insert(driverFile("Adler"));
    crashAt(FileStep::rename, true);
    EXPECT_EQ(filesBelow(src()).at("a.ddd"), filesBelow(dst()).at("Fahrer/Adler, Max/a.ddd"));
    const SortApplyResult again = run(true, platform::systemFileSeam());
    // The rerun finds the same content in the target, so it copies nothing, counts the file as
    // skipped and makes up for the missing delete.
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.skipped, 1u);
    EXPECT_EQ(again.removed, 1u);
    EXPECT_TRUE(filesBelow(src()).empty());
    expectNothingLost();
}

TEST_F(SortCrash, DuringACopy) {
    temp.write("src/a.ddd", driverFile("Adler"));
    originals.insert(driverFile("Adler"));
    crashAt(FileStep::flushFileSystem, false);
    // The child ended before the flush, so the copy must not yet carry its final name: a file
    // under that name would pass for a finished one.
    EXPECT_FALSE(std::filesystem::exists(dst() / "Fahrer/Adler, Max/a.ddd"));
    const SortApplyResult again = run(false, platform::systemFileSeam());
    EXPECT_EQ(again.copied, 1u);
    EXPECT_TRUE(std::filesystem::exists(dst() / "Fahrer/Adler, Max/a.ddd"));
}

}  // namespace
}  // namespace ddd::app
