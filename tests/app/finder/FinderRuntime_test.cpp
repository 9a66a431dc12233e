// The finder window's folder lists and the small texts of its page calls.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ddd/app/bindings/FinderBindings.h"
#include "ddd/app/finder/FinderQueries.h"
#include "ddd/app/finder/FinderRuntime.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/engine/Engine.h"

namespace ddd::app {
namespace {

using List = std::vector<std::string>;

TEST(FinderRuntime, UncoveredFlatFoldersKeepOnlyWhatNoRootCovers) {
    // "/r" covers itself and "/r/in", the empty entry is dropped and the second "/x" goes as a
    // duplicate. "/" lies above "/r", so it stays, and it does not swallow "/x" or "/y" beside it.
    EXPECT_EQ(uncoveredFlatFolders({"/r", ""}, {"/r", "/r/in", "/", "/x", "/x", "", "/y"}), (List{"/", "/x", "/y"}));
    // An empty root covers nothing; taken as a prefix it would match every path.
    EXPECT_EQ(uncoveredFlatFolders({""}, {"/x"}), List{"/x"});
}

TEST(FinderRuntime, ScanListsFollowTheRememberedThenAskedRoots) {
    FinderFolders folders;
    folders.askedRoots = {"/asked"};
    // The asked roots count only while nothing is remembered. Once "/a" and "/b" are remembered,
    // "/asked" is gone from the list.
    EXPECT_EQ(foldersToScan(folders), List{"/asked"});
    folders.rememberedRoots = {"/a", "/b"};
    EXPECT_EQ(foldersToScan(folders), (List{"/a", "/b"}));
    folders.queuedFolders = {"/a/in", "/"};
    // The queued "/" covers the remembered roots as well as "/a/in", so one folder is left.
    // Without it, "/a/in" vanishes under "/a" and the remembered roots stand alone.
    EXPECT_EQ(allFinderFolders(folders), List{"/"});
    folders.queuedFolders = {"/a/in"};
    EXPECT_EQ(allFinderFolders(folders), (List{"/a", "/b"}));
}

TEST(FinderRuntime, QueuedScanRequestMergesWhatWasAsked) {
    FinderFolders folders;
    // With no folders there is nothing to start, whether or not a refresh was asked.
    EXPECT_FALSE(queuedScanRequest(folders, false).go);
    EXPECT_FALSE(queuedScanRequest(folders, true).go);
    folders.flatFolders = {"/flat"};
    // Flat folders alone are enough for a scan, and its `roots` are then empty. A caller must
    // therefore look at `go`, not at `roots`.
    QueuedScan flatOnly = queuedScanRequest(folders, true);
    EXPECT_TRUE(flatOnly.go);
    EXPECT_TRUE(flatOnly.roots.empty());

    folders.rememberedRoots = {"/a"};
    const QueuedScan refresh = queuedScanRequest(folders, true);
    EXPECT_TRUE(refresh.go);
    EXPECT_EQ(refresh.roots, List{"/a"});
    // A plain refresh brings no new folder, so there is nothing to remember.
    EXPECT_TRUE(refresh.remember.empty());

    folders.queuedFolders = {"/q", "/q/in"};
    const QueuedScan chosen = queuedScanRequest(folders, false);
    // "/q/in" falls under "/q", and "/q" joins the remembered "/a". `remember` carries this
    // complete list, not just the newly chosen folder.
    EXPECT_EQ(chosen.roots, (List{"/a", "/q"}));
    EXPECT_EQ(chosen.remember, chosen.roots);
}

TEST(FinderRuntime, PageTexts) {
    // Titles are limited to 120 bytes, not characters. In the second case 122 bytes are cut to
    // 120, and the two bytes of the umlaut at the end go as well, leaving 118. In the third, the
    // cut at 120 would split the umlaut, so 119 are left.
    EXPECT_EQ(cleanFinderTitle(std::string(130, 'a')), std::string(120, 'a'));
    EXPECT_EQ(cleanFinderTitle(std::string(118, 'a') + "\xc3\xa4" + "zz"), std::string(118, 'a'));
    EXPECT_EQ(cleanFinderTitle(std::string(119, 'a') + "\xc3\xa4"), std::string(119, 'a'));
    EXPECT_EQ(cleanFinderTitle("\x01\x1f"), "");
    // Bytes below 0x20 are removed while 0x7f stays. The expected literal is written in two pieces
    // because the hex escape would otherwise take the "b" as another digit.
    EXPECT_EQ(cleanFinderTitle("a\x7f\tb"), "a\x7f" "b");

    // The flag goes in before the closing brace, with a comma only if the object already has a
    // member; blanks and line breaks alone count as empty. Text that is not a closed object comes
    // back unchanged.
    EXPECT_EQ(appendScanningFlag("{\"a\":1}"), "{\"a\":1,\"scanning\":true}");
    EXPECT_EQ(appendScanningFlag("{ \n}"), "{ \n\"scanning\":true}");
    EXPECT_EQ(appendScanningFlag("[1]"), "[1]");
    EXPECT_EQ(appendScanningFlag("{"), "{");

    EXPECT_EQ(presetDoneLine("[12]"), "finder preset: the search ran, 12 rows");
    for (const char* none : {"[-1]", "[]", "[null]"}) EXPECT_EQ(presetDoneLine(none), "finder preset: the page did not search");

    EXPECT_EQ(finderPresetJson(FinderPreset{"", "", "Anna"}), "{\"plate\":\"\",\"vin\":\"\",\"name\":\"Anna\"}");
    // The script tests for the function before calling it, so a page that does not define it
    // raises no error.
    EXPECT_EQ(walkProgressScript(0, 0, 0),
              "window.__finderWalkProgress&&__finderWalkProgress({\"phase\":\"walk\",\"folders\":0,\"files\":0,"
              "\"tacho\":0,\"read\":0,\"toRead\":0})");
}

// A replaced index is freed on the query thread, not on the window's; an empty one at once, with
// no thread started for it.
TEST(FinderRuntime, AReplacedIndexIsFreedOffTheWindowsThread) {
    engine::Engine engine;
    FinderRuntime runtime;
    std::mutex mutex;
    std::condition_variable freedWake;
    std::thread::id freedOn;
    bool freed = false;
    // Builds an index whose deleter notes the thread that dropped the last reference, which is how
    // the test sees where it was freed.
    const auto watched = [&] {
        return std::shared_ptr<finder::DriverIndex>(new finder::DriverIndex, [&](finder::DriverIndex* index) {
            delete index;
            const std::lock_guard<std::mutex> lock(mutex);
            freedOn = std::this_thread::get_id();
            freed = true;
            freedWake.notify_all();
        });
    };

    // The empty index is gone before the call returns and no query thread was started, so `freed`
    // and `freedOn` can be read here without the lock.
    retireFinderIndex(engine, runtime, watched());
    EXPECT_TRUE(freed);
    EXPECT_EQ(freedOn, std::this_thread::get_id());
    EXPECT_FALSE(runtime.queryThread.joinable());

    freed = false;
    auto held = watched();
    // One file makes the index non-empty. It is then moved into the call, because a reference kept
    // here could make this thread the one that frees it.
    held->files.push_back("/d/a.ddd");
    retireFinderIndex(engine, runtime, std::move(held));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a wake-up that comes before the wait begins as well as a spurious
        // one.
        ASSERT_TRUE(freedWake.wait_for(lock, std::chrono::minutes(2), [&] { return freed; }));
        EXPECT_NE(freedOn, std::this_thread::get_id());
    }
    // Called after the lock's block has ended and while the mutex and the flags used by the
    // deleter still exist.
    stopFinderQueries(runtime);
}

}  // namespace
}  // namespace ddd::app
