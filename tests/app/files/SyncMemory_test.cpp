#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SyncPairs.h"
#include "tests/support/FaultSeam.h"
#include "tests/support/SortTree.h"

// The sync's memory of pairs found the same: a rerun reads neither side of an unchanged pair, and
// any change of either side, or a memory it cannot trust, means comparing again.
namespace ddd::app {
namespace {

// Every change counts as settled: the test decides what changes.
SyncMemory settledMemory() { return {syncPairsFile(), std::numeric_limits<std::int64_t>::max()}; }

std::int64_t changeTimeNs(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Rewrites the file in place with other bytes of the same length and puts its modification time
// back, as a tool that keeps times would; waits until its change time differs from before, which
// a coarse file system clock may take a tick for.
void rewriteKeepingTimes(const std::filesystem::path& path, const std::string& bytes) {
    const auto modified = std::filesystem::last_write_time(path);
    const std::int64_t changed = changeTimeNs(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(path, modified);
    while (changeTimeNs(path) == changed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::filesystem::last_write_time(path, modified);
    }
}

// Replaces the file by a new one (another inode) of the same length and modification time.
void replaceKeepingTimes(const std::filesystem::path& path, const std::string& bytes) {
    const auto modified = std::filesystem::last_write_time(path);
    const std::filesystem::path fresh = path.string() + ".new";
    std::ofstream(fresh, std::ios::binary) << bytes;
    std::filesystem::last_write_time(fresh, modified);
    std::filesystem::rename(fresh, path);
}

// The reads of one sync run over src into dst.
struct SyncRunReads {
    DddSyncResult result;
    int reads = 0;
};

class SyncMemoryRun : public testing::SortTree {
  protected:
    SyncRunReads syncCountingReads(const SyncMemory& memory) const {
        SyncRunReads run;
        testing::FaultSeam seam;
        seam.before = [&run](testing::FileStep step, const std::filesystem::path&, int) {
            if (step == testing::FileStep::read) ++run.reads;
        };
        run.result = copyNewDddFiles(src().string(), dst().string(), seam, memory);
        return run;
    }

    // Copies and then compares once, so that the memory holds the pairs of src and dst.
    void syncAndRemember() const {
        std::filesystem::create_directories(dst());
        ASSERT_EQ(copyNewDddFiles(src().string(), dst().string(), platform::systemFileSeam(), settledMemory())
                      .copied,
                  2u);
        const SyncRunReads compared = syncCountingReads(settledMemory());
        ASSERT_EQ(compared.result.skipped, 2u);
        ASSERT_EQ(compared.reads, 4) << "both sides of both pairs compared";
    }
};

TEST_F(SyncMemoryRun, UnchangedPairsAreNotReadAgain) {
    temp.write("src/one/a.ddd", "first");
    temp.write("src/b.ddd", "second");
    syncAndRemember();
    const SyncRunReads again = syncCountingReads(settledMemory());
    EXPECT_TRUE(again.result.ok);
    EXPECT_EQ(again.result.skipped, 2u);
    EXPECT_EQ(again.result.copied, 0u);
    EXPECT_EQ(again.reads, 0);
}

// A memory that cannot be trusted, and pairs compared before their last change settled (a change
// in the same clock tick could keep the times), never skip a comparison.
TEST_F(SyncMemoryRun, ComparesWhenTheMemoryCannotBeTrusted) {
    temp.write("src/one/a.ddd", "first");
    temp.write("src/b.ddd", "second");
    syncAndRemember();
    std::string kept;
    {
        std::ifstream in(syncPairsFile(), std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(std::count(kept.begin(), kept.end(), '\n'), 3) << kept;
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"missing", [] { std::filesystem::remove(syncPairsFile()); }},
        {"cut short", [&] { std::ofstream(syncPairsFile(), std::ios::binary) << kept.substr(0, kept.size() - 1); }},
        {"not of this form", [&] { std::ofstream(syncPairsFile(), std::ios::binary) << "x" << kept; }},
        {"unreadable",
         [] {
             std::filesystem::remove(syncPairsFile());
             std::filesystem::create_directory(syncPairsFile());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(syncPairsFile());
        std::ofstream(syncPairsFile(), std::ios::binary) << kept;
        c.spoil();
        const SyncRunReads run = syncCountingReads(settledMemory());
        EXPECT_EQ(run.result.skipped, 2u);
        EXPECT_EQ(run.reads, 4);
    }
    // Compared before their last change settled: not remembered.
    std::filesystem::remove_all(syncPairsFile());
    syncCountingReads(SyncMemory{syncPairsFile(), 0});
    EXPECT_EQ(syncCountingReads(settledMemory()).reads, 4);
}

// Either side changed to other bytes of the same size, its modification time kept: compared
// again, and the new content gets the next free name.
TEST_F(SyncMemoryRun, ChangedSideOfSameSizeIsComparedAgain) {
    const struct {
        const char* what;
        const char* changed;  // below the temp folder
        void (*change)(const std::filesystem::path&, const std::string&);
    } cases[] = {
        {"target rewritten", "dst/a.ddd", rewriteKeepingTimes},
        {"target replaced", "dst/a.ddd", replaceKeepingTimes},
        {"source rewritten", "src/one/a.ddd", rewriteKeepingTimes},
        {"source replaced", "src/one/a.ddd", replaceKeepingTimes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(src());
        std::filesystem::remove_all(dst());
        temp.write("src/one/a.ddd", "first");
        temp.write("src/b.ddd", "second");
        syncAndRemember();
        c.change(temp.path() / c.changed, "fir5t");
        const SyncRunReads again = syncCountingReads(settledMemory());
        EXPECT_TRUE(again.result.ok);
        EXPECT_EQ(again.result.copied, 1u);
        EXPECT_EQ(again.result.skipped, 1u);
        EXPECT_EQ(again.reads, 2) << "the changed pair only";
        const auto tree = filesBelow(dst());
        EXPECT_EQ(tree.size(), 3u);
        EXPECT_EQ(tree.at("b.ddd"), "second");
        std::multiset<std::string> named{tree.at("a.ddd"), tree.at("a (2).ddd")};
        EXPECT_EQ(named, (std::multiset<std::string>{"first", "fir5t"}));
    }
}

// A run killed part way keeps the memory of the run before: a target changed since is still
// compared, and the next run completes.
TEST_F(SyncMemoryRun, MemoryLeftByAKilledRunSkipsNoChangedPair) {
    temp.write("src/one/a.ddd", "first");
    temp.write("src/b.ddd", "second");
    syncAndRemember();
    rewriteKeepingTimes(dst() / "a.ddd", "fir5t");
    const pid_t child = ::fork();
    if (child == 0) {
        testing::FaultSeam seam;
        seam.before = [](testing::FileStep step, const std::filesystem::path&, int) {
            if (step == testing::FileStep::rename) ::kill(::getpid(), SIGKILL);
        };
        copyNewDddFiles(src().string(), dst().string(), seam, settledMemory());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const SyncRunReads again = syncCountingReads(settledMemory());
    EXPECT_TRUE(again.result.ok);
    EXPECT_EQ(again.result.copied, 1u);
    EXPECT_EQ(again.result.skipped, 1u);
    const auto tree = filesBelow(dst());
    EXPECT_EQ(tree.size(), 3u) << "no partial file left";
    EXPECT_EQ(tree.at("a.ddd"), "fir5t");
    EXPECT_EQ(tree.at("a (2).ddd"), "first");
    EXPECT_EQ(syncCountingReads(settledMemory()).reads, 3) << "the source and both files of its name, each read once";
    EXPECT_EQ(syncCountingReads(settledMemory()).reads, 0) << "then remembered";
}

}  // namespace
}  // namespace ddd::app
