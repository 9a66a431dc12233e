// The folder watch: real inotify on temporary folders (generous waits, no timing asserts), the
// batching rule with an injected clock, and the decoding of raw change records.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "ddd/finder/FolderWatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

using namespace ddd::finder;
using ddd::testing::TempDir;
namespace fs = std::filesystem;

// Gathers what a watch reports and lets a test wait for it.
class Reports {
  public:
    // The callback keeps a pointer to this object, so Reports has to outlive the watch. The tests
    // declare it before the watch, which is therefore destroyed first.
    WatchEventsCallback events() {
        return [this](const std::vector<WatchEvent>& batch) {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Batches are kept apart instead of being joined, since the rename test checks what
            // arrived together.
            batches_.push_back(batch);
            changed_.notify_all();
        };
    }
    WatchProblemCallback problems() {
        return [this](const std::string& text) {
            const std::lock_guard<std::mutex> lock(mutex_);
            problems_.push_back(text);
            changed_.notify_all();
        };
    }
    // Waits (at most 20 s) until some batch holds an event for the path.
    bool waitForPath(const std::string& path) {
        // Looks through everything gathered since the last clear(), so an event that came in
        // before the wait began counts too.
        return waitFor([&] {
            for (const auto& batch : batches_) {
                for (const WatchEvent& event : batch) {
                    if (event.path == path) return true;
                }
            }
            return false;
        });
    }
    // The text must match as a whole. Problems are not emptied by clear(), so an early one is
    // still found.
    bool waitForProblem(const std::string& text) {
        return waitFor([&] { return std::find(problems_.begin(), problems_.end(), text) != problems_.end(); });
    }
    // Hands out a copy, so a test can go through it without the lock while further batches arrive.
    std::vector<std::vector<WatchEvent>> batches() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }
    void clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        batches_.clear();
    }

  private:
    // The condition is checked under the lock before the first sleep and after each wake-up, so a
    // report that came earlier is not missed. The mutex is free while waiting, which lets the
    // callbacks in. After 20 s the result is whatever the condition says then.
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), pred);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<WatchEvent>> batches_;
    std::vector<std::string> problems_;
};

// The temporary stream is closed at the end of the statement, so the file is created, written and
// closed within this one call.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Waits until the watch thread has armed its folders (changes before that are not seen).
void settle(const FolderWatch& watch) {
    // A failed assert returns from settle() alone; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(ddd::testing::waitUntil([&] { return !watch.settingUp(); }));
}

TEST(FolderWatch, ARenameArrivesAsOldThenNewInOneBatch) {
    TempDir dir;
    const std::string root = dir.path().native();
    Reports reports;
    auto watch = watchFolders({root}, reports.events(), reports.problems());
    ASSERT_NE(watch, nullptr);
    settle(*watch);
    EXPECT_EQ(watch->folderCount(), 1u);
    EXPECT_EQ(watch->resumeId(), 0u);
    touch(root + "/a.ddd");
    ASSERT_TRUE(reports.waitForPath(root + "/a.ddd"));
    // Waiting for the creation first and then clearing keeps it out of the rename's batch, so
    // exactly two events can be expected below.
    reports.clear();
    fs::rename(root + "/a.ddd", root + "/b.ddd");
    ASSERT_TRUE(reports.waitForPath(root + "/b.ddd"));
    // The copy needs a name: batch refers into it, and a reference into an unnamed temporary would
    // dangle after the statement.
    const auto batches = reports.batches();
    const auto& batch = batches.back();
    // Both halves must be in this one batch, and the indexing below relies on there being two.
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].path, root + "/a.ddd");
    EXPECT_TRUE(batch[0].removed);
    EXPECT_EQ(batch[1].path, root + "/b.ddd");
    EXPECT_FALSE(batch[1].removed);
    EXPECT_FALSE(batch[1].modified);
    EXPECT_EQ(batch[1].kind, 3);
}

// The watch keeps out of every Trash below its folder: a download thrown away there is no event.
TEST(FolderWatch, NoTrashIsWatched) {
    TempDir dir;
    const std::string root = dir.path().native();
    // Three layouts are tried: Trash under .local/share, a .Trash-1000 folder, and a .Trash with a
    // subfolder 1000. They exist before the watch starts, so arming the tree has to pass them
    // over.
    for (const char* trash : {"/.local/share/Trash/files", "/stick/.Trash-1000/files", "/stick/.Trash/1000/files"}) {
        fs::create_directories(root + trash);
    }
    fs::create_directories(root + "/kept");
    Reports reports;
    auto watch = watchFolders({root}, reports.events(), reports.problems());
    ASSERT_NE(watch, nullptr);
    settle(*watch);
    for (const char* trash : {"/.local/share/Trash/files", "/stick/.Trash-1000/files", "/stick/.Trash/1000/files"}) {
        touch(root + trash + "/thrown.ddd");
    }
    touch(root + "/kept/kept.ddd");
    // Events of one watch come in order: those of the Trash would have come first.
    ASSERT_TRUE(reports.waitForPath(root + "/kept/kept.ddd"));
    for (const auto& batch : reports.batches()) {
        for (const WatchEvent& event : batch) {
            EXPECT_EQ(event.path.find("Trash"), std::string::npos) << event.path;
        }
    }
}

TEST(FolderWatch, MovedAndNewFoldersKeepReporting) {
    TempDir dir;
    const std::string root = dir.path().native();
    fs::create_directories(root + "/old/deep");
    TempDir outside;
    // Nothing watches the outside folder, so moving it in later shows the watch just the arriving
    // half of a move. The rename needs both temporary folders on one file system.
    fs::create_directories(outside.path() / "brought" / "inner");
    Reports reports;
    auto watch = watchFolders({root, root + "/old/"}, reports.events(), reports.problems());
    ASSERT_NE(watch, nullptr);
    settle(*watch);
    // The second path lies inside the first and ends in a slash; it adds no folder of its own to
    // the count.
    EXPECT_EQ(watch->folderCount(), 1u);
    // inotify follows a renamed folder but reports a watch number and a name, not a path. The path
    // kept for "deep" must therefore change with its parent, or x.ddd would be reported below
    // /old.
    fs::rename(root + "/old", root + "/new");
    touch(root + "/new/deep/x.ddd");
    EXPECT_TRUE(reports.waitForPath(root + "/new/deep/x.ddd"));
    // A folder moved in from elsewhere is watched with the subfolders it already holds.
    fs::rename(outside.path() / "brought", root + "/brought");
    // Seeing the folder's own event first makes sure the watch has noticed it before a file is
    // made inside.
    ASSERT_TRUE(reports.waitForPath(root + "/brought"));
    touch(root + "/brought/inner/y.ddd");
    EXPECT_TRUE(reports.waitForPath(root + "/brought/inner/y.ddd"));
    // Both levels are made in quick succession, so "sub" may exist before "made" is watched. z.ddd
    // is reported only if the watch also picks up subfolders that are already there.
    fs::create_directories(root + "/made/sub");
    ASSERT_TRUE(reports.waitForPath(root + "/made"));
    touch(root + "/made/sub/z.ddd");
    EXPECT_TRUE(reports.waitForPath(root + "/made/sub/z.ddd"));
}

TEST(FolderWatch, LosingTheRootIsReportedAndStopIsIdempotent) {
    TempDir dir;
    // A subfolder is watched so that the test can delete it and leave the temporary folder itself
    // in place.
    const std::string root = (dir.path() / "watched").native();
    fs::create_directories(root);
    Reports reports;
    auto watch = watchFolders({root}, reports.events(), reports.problems());
    ASSERT_NE(watch, nullptr);
    settle(*watch);
    fs::remove_all(root);
    EXPECT_TRUE(reports.waitForProblem("a folder can not be watched any more"));
    // The lost folder was the only one chosen, so the message about it is joined by the one saying
    // that nothing is left.
    EXPECT_TRUE(reports.waitForProblem("no folder can be watched any more"));
    watch->stop();
    // The second call must do no harm, and the count is 0 once the watch has stopped.
    watch->stop();
    EXPECT_EQ(watch->folderCount(), 0u);
}

TEST(FolderWatch, EventsPendingAtStopAreDropped) {
    TempDir dir;
    const std::string root = dir.path().native();
    Reports reports;
    auto watch = watchFolders({root}, reports.events(), reports.problems());
    ASSERT_NE(watch, nullptr);
    settle(*watch);
    touch(root + "/late.ddd");
    watch->stop();  // well within the quiet time of the change
    // Had stop() handed over the waiting batch instead of dropping it, late.ddd would show up
    // here.
    EXPECT_TRUE(reports.batches().empty());
}

TEST(FolderWatch, FoldersThatCannotBeWatchedGiveNoWatch) {
    EXPECT_EQ(watchFolders({}, {}, {}), nullptr);
    // An empty, a relative and a missing path are no use even together. The callbacks can be
    // empty, as no watch comes into being to call them.
    EXPECT_EQ(watchFolders({"", "relative/path", "/no/such/folder/here"}, {}, {}), nullptr);
    // Trailing slashes go, but the path of the file system's root keeps its one slash.
    EXPECT_EQ(foldPath("/data//"), "/data");
    EXPECT_EQ(foldPath("/"), "/");
}

TEST(FolderWatch, BatchesWaitForQuietOrAtMostOneSecond) {
    using Clock = detail::BatchClock::Clock;
    using std::chrono::milliseconds;
    // Times are passed in, so the rule is checked with made-up moments and without sleeping.
    const Clock::time_point t0{};
    detail::BatchClock clock;
    // With nothing pending there is no deadline, which -1 expresses.
    EXPECT_EQ(clock.timeoutMs(t0, false), -1);
    clock.added(t0, true);
    // The quiet time is 200 ms and the wait is one more than what remains: 201 at once, and 51
    // after 150 ms.
    EXPECT_EQ(clock.timeoutMs(t0, true), 201);
    EXPECT_EQ(clock.timeoutMs(t0 + milliseconds(150), true), 51);
    // Changes every 100 ms keep the quiet time moving; the first deadline holds.
    for (int i = 1; i <= 9; ++i) clock.added(t0 + milliseconds(100 * i), false);
    // The last change came at 900 ms, so quiet alone would last until 1100. The limit of 1000 ms,
    // set by the first change, is nearer: 100 left plus one gives 101.
    EXPECT_EQ(clock.timeoutMs(t0 + milliseconds(900), true), 101);
    // At the limit itself the wait is 0, without the additional millisecond, so the batch is due
    // at once.
    EXPECT_EQ(clock.timeoutMs(t0 + milliseconds(1000), true), 0);
}

// Sends the records through their byte form, laid end to end, so the tests below depend on the
// encoding and decoding as well as on the map.
std::vector<ddd::platform::ChangeRecord> raw(const std::vector<ddd::platform::ChangeRecord>& records) {
    std::vector<std::uint8_t> bytes;
    for (const auto& record : records) {
        const auto one = ddd::platform::encodeChangeRecord(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes.push_back(0);  // a truncated tail is left out
    return ddd::platform::decodeChangeRecords(bytes);
}

TEST(FolderWatch, RawRecordsDecode) {
    using namespace ddd::platform;
    detail::WatchMap map(nullptr);
    // The last argument marks a chosen folder. Losing folder 1 is therefore a problem to report,
    // while folder 2 may vanish silently.
    map.remember(1, "/r", true);
    map.remember(2, "/r/sub", false);
    std::vector<WatchEvent> events;
    std::vector<std::string> problems;
    // Eight records give four events and one problem. The overflow becomes the problem; the two
    // moves, both carrying 7, become a removal of /r/sub and an arrival of /r/neu; creating and
    // closing x.ddd give one event each. The name with the byte \xff, the attribute change and the
    // unknown folder number 9 give nothing.
    map.decode(raw({{-1, changeOverflow, 0, ""},
                    {1, changeMovedFrom | changeIsFolder, 7, "sub"},
                    {1, changeMovedTo | changeIsFolder, 7, "neu"},
                    {2, changeCreated, 0, "x.ddd"},
                    {2, changeClosedWrite, 0, "x.ddd"},
                    {2, changeCreated, 0, "bad\xff.ddd"},
                    {2, changeAttributes, 0, ""},
                    {9, changeCreated, 0, "stale.ddd"}}),
               events, problems);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].path, "/r/sub");
    EXPECT_TRUE(events[0].removed);
    EXPECT_EQ(events[1].path, "/r/neu");
    // The record holds just folder number 2 and "x.ddd". The path is already the new one because
    // the move earlier in the same buffer renamed the entry of folder 2.
    EXPECT_EQ(events[2].path, "/r/neu/x.ddd");
    EXPECT_FALSE(events[2].modified);
    EXPECT_TRUE(events[3].modified);
    EXPECT_EQ(map.pathOf(2), "/r/neu");
    EXPECT_EQ(problems, (std::vector<std::string>{"too many changes at once"}));

    // Emptied so that the checks below see the second call alone.
    events.clear();
    problems.clear();
    // Folder 1 is named twice, as deleted and then as ignored, but its loss must be reported once.
    // Afterwards the map is empty and no chosen folder remains.
    map.decode(raw({{2, changeIgnored, 0, ""}, {1, changeDeletedSelf, 0, ""}, {1, changeIgnored, 0, ""}}), events,
               problems);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(problems, (std::vector<std::string>{"a folder can not be watched any more"}));
    EXPECT_FALSE(map.anyChosenLeft());
    EXPECT_EQ(map.watchCount(), 0u);
}

}  // namespace

namespace {

// Setting up the watch of a tree (2,000 folders here) visits every folder; that happens on the
// watch thread, so the caller (the window's thread) gets the watch back while the folders are still armed.
TEST(FolderWatch, ALargeTreeIsArmedOffTheCallersThread) {
    TempDir dir;
    const std::string root = dir.path().native();
    for (int i = 0; i < 20; ++i) {
        // Makes 20 outer folders with 100 inner ones each, so 2,021 folders with the root have to
        // be armed.
        for (int j = 0; j < 100; ++j) fs::create_directories(root + "/f" + std::to_string(i) + "/g" + std::to_string(j));
    }
    Reports reports;
    auto watch = watchFolders({root}, reports.events(), reports.problems());
    ASSERT_NE(watch, nullptr);
    // Asked right after the return: this holds because arming so many folders takes longer than
    // handing back the watch.
    EXPECT_TRUE(watch->settingUp());
    EXPECT_EQ(watch->folderCount(), 0u);
    settle(*watch);
    // Counts the chosen folders that are armed, not the subfolders: 0 during the setup, then 1 in
    // spite of the large tree.
    EXPECT_EQ(watch->folderCount(), 1u);
    watch->stop();
}

}  // namespace
