// The live index over real folders: looks find new, renamed and deleted downloads, keep what
// could not be read, respect their exclusions; finished scans are adopted around recorded looks;
// watch events and likely places become looks.
#include <gtest/gtest.h>

#include <filesystem>

#include "ddd/archive/FileArchive.h"
#include "ddd/finder/LiveIndex.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Settled.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::uint32_t kLiveIndexT = 1718000000;

Bytes liveIndexDownload(const std::string& vin) {
    return vuFile(vin, "P " + vin, 0,
                  {insertion("Meyer", "DX" + vin, kLiveIndexT, kLiveIndexT + 3600)},
                  kLiveIndexT + 86400);
}

// Each test starts with an empty folder and an empty archive. The order of the members matters:
// the archive needs its folder's path, store_ is built on archive_ and live_ on store_, and
// destruction runs the other way round. The archive has a temporary folder of its own, so looks
// below root() do not meet it.
class LiveIndexTest : public ::testing::Test {
  protected:
    std::string root() const { return dir_.path().native(); }
    // Writing to an existing name replaces the download. The returned path has the form in which
    // the index lists it, so it can be compared directly.
    std::string add(const std::string& name, const std::string& vin) {
        return dir_.write(name, text(liveIndexDownload(vin))).native();
    }
    std::vector<std::string> known() const { return live_.filePaths(); }

    TempDir dir_;
    TempDir archiveDir_;
    ddd::archive::FileArchive archive_{archiveDir_.path() / "file_archive"};
    ArchiveFacts store_{archive_};
    LiveIndex live_{store_};
};

TEST_F(LiveIndexTest, LooksFollowNewRenamedAndDeletedDownloads) {
    live_.setFolders(FolderLists{{root()}, {}, {}});
    // With no folder to look at nothing can change, hence false.
    EXPECT_FALSE(live_.look({}, nullptr, {}));
    const std::string a = add("in/a.ddd", "V1");
    const std::string b = add("in/b.ddd", "V2");
    // The three parts are the folder, whether to enter subfolders, and the paths to leave out.
    const std::vector<FolderLook> flat{{root() + "/in", false, {}}};
    ASSERT_TRUE(waitUntilSettled(root()));
    EXPECT_TRUE(live_.look(flat, nullptr, {}));
    EXPECT_EQ(known(), (std::vector<std::string>{a, b}));
    // Unchanged files come from the kept facts: nothing changes.
    EXPECT_FALSE(live_.look(flat, nullptr, {}));
    // A separate index on the same store: two files taken from the archive and none read shows
    // that the facts are kept in the store, not in live_.
    DriverIndex scratch;
    store_.scanFolder(scratch, root() + "/in", {}, FinderWalkOptions{});
    EXPECT_EQ(scratch.scanFacts.filesFromArchive, 2);
    EXPECT_EQ(scratch.scanFacts.filesRead, 0);
    // A rewritten file is read again.
    add("in/b.ddd", "V3");
    // "V2" and "V3" are equally long, so the file's size can hardly reveal the rewrite. Moving the
    // time 5 s ahead makes the change certain to be seen, even where the clock of the file system
    // is coarse.
    std::filesystem::last_write_time(b, std::filesystem::last_write_time(b) + std::chrono::seconds(5));
    EXPECT_TRUE(live_.look(flat, nullptr, {}));

    std::filesystem::rename(a, root() + "/in/c.ddd");
    std::filesystem::remove(b);
    // One look handles both sides: c.ddd is taken in, while a.ddd and b.ddd leave because they are
    // gone from a folder the look covers.
    EXPECT_TRUE(live_.look(flat, nullptr, {}));
    EXPECT_EQ(known(), (std::vector<std::string>{root() + "/in/c.ddd"}));

    std::uint64_t number = 0;
    // Starts as true, and the number as 0, so the checks prove that publish() sets both.
    bool complete = true;
    const auto index = live_.publish(number, complete);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(number, 1u);
    EXPECT_FALSE(complete);
    ASSERT_EQ(index->trips.size(), 1u);
    EXPECT_EQ(index->trips[0].vin, "V1");
}

TEST_F(LiveIndexTest, AFileThatExistsButCannotBeReadKeepsItsEntry) {
    live_.setFolders(FolderLists{{root()}, {}, {}});
    const std::string a = add("a.ddd", "V1");
    const std::vector<FolderLook> flat{{root(), false, {}}};
    live_.look(flat, nullptr, {});
    // Replaced by a folder of the same name: it exists, the walk does not hand it over.
    std::filesystem::remove(a);
    std::filesystem::create_directory(a);
    // An entry goes when its path no longer exists, not merely when the walk fails to deliver it.
    // A folder now bears the name, so the entry stays and the look reports no change.
    EXPECT_FALSE(live_.look(flat, nullptr, {}));
    EXPECT_EQ(known(), (std::vector<std::string>{a}));
}

TEST_F(LiveIndexTest, ExcludedFoldersAreNeitherEnteredNorPruned) {
    live_.setFolders(FolderLists{{root()}, {}, {}});
    const std::string old = add("old/x.ddd", "V1");
    live_.look({{root(), true, {}}}, nullptr, {});
    std::filesystem::remove(old);
    const std::string fresh = add("old/y.ddd", "V2");
    // Below the excluded folder x.ddd is gone and y.ddd is new. Neither counts: y.ddd is not taken
    // in, and x.ddd is not dropped, as the look has not seen that folder.
    EXPECT_FALSE(live_.look({{root(), true, {root() + "/old"}}}, nullptr, {}));
    EXPECT_EQ(known(), (std::vector<std::string>{old}));
}

TEST_F(LiveIndexTest, CancelledLooksApplyNothing) {
    live_.setFolders(FolderLists{{root()}, {}, {}});
    add("a.ddd", "V1");
    // Set before the look starts, so it must end without adding a.ddd. The other tests pass
    // nullptr, which means there is no way to cancel.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(live_.look({{root(), false, {}}}, &cancel, {}));
    EXPECT_TRUE(known().empty());
}

TEST_F(LiveIndexTest, AdoptScanWithAndWithoutRecordedLooks) {
    live_.setFolders(FolderLists{{root()}, {}, {}});
    const std::string inData = add("data/a.ddd", "V1");
    live_.startRecording();
    // The paths need not exist: a scan's list is taken over without asking the disk, and the
    // repeated entry is kept once.
    EXPECT_EQ(live_.adoptScan({"/x/1.ddd", "/x/1.ddd", "/y/2.ddd"}, true), 1u);
    EXPECT_EQ(known(), (std::vector<std::string>{"/x/1.ddd", "/y/2.ddd"}));

    // A look recorded during the next scan wins over the scan's older view of its folder.
    live_.startRecording();
    live_.look({{root() + "/data", false, {}}}, nullptr, {});
    // The look covered /data, so its view holds there: a.ddd is added although the scan lacks it,
    // and gone.ddd is refused although the scan lists it. Elsewhere the scan decides: /x/1.ddd
    // stays and /y/2.ddd goes.
    EXPECT_EQ(live_.adoptScan({"/x/1.ddd", root() + "/data/gone.ddd"}, false), 0u);
    EXPECT_EQ(known(), (std::vector<std::string>{inData, "/x/1.ddd"}));

    std::uint64_t number = 0;
    bool complete = true;
    live_.clearFiles();
    const auto index = live_.publish(number, complete);
    // After clearing there is still an index to publish, one with no files, rather than a null
    // pointer.
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(number, 2u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(index->fileCount, 0);
}

TEST_F(LiveIndexTest, EventsBecomeLooks) {
    // Folders of the first list are followed with their subfolders, those of the second for the
    // files directly inside. The cases below depend on this difference.
    live_.setFolders(FolderLists{{root() + "/data"}, {root() + "/inbox"}, {}});
    add("data/known/k.ddd", "V1");
    // Makes data/known a folder with a known file, so its removal calls for a look. Nothing is
    // known below data/gone, so its removal does not.
    live_.look({{root() + "/data", true, {}}}, nullptr, {});
    std::filesystem::create_directories(root() + "/data/new");
    std::filesystem::create_directories(root() + "/inbox/old");
    const std::string d = root() + "/data";
    struct Case {
        std::vector<WatchEvent> batch;
        std::vector<std::string> looks;
    };
    const auto ev = [](std::string path, bool removed = false, bool modified = false) {
        return WatchEvent{std::move(path), 3, removed, modified};
    };
    // Each case pairs a batch with the looks it must give, " r" for recursive and " f" for flat.
    // In the first, three files of one folder share one flat look; ".DDD" and ".tgd" count as
    // downloads, while "a.ddd.bak" in the third does not. A new folder is looked at recursively, a
    // merely modified one not at all. In the last but one, the look at the whole data folder
    // swallows the one at its subfolder f.
    const Case cases[] = {
        {{ev(d + "/f/a.DDD"), ev(d + "/f/b.ddd", true), ev(d + "/f/c.tgd", false, true)}, {d + "/f f"}},
        {{ev(root() + "/inbox/x.ddd"), ev(root() + "/inbox/old/y.ddd"), ev(root() + "/inbox/old")}, {root() + "/inbox f"}},
        {{ev(d + "/notes.txt"), ev(d + "/a.ddd.bak"), ev(root() + "/outside/z.ddd"), ev(root() + "/outside")}, {}},
        {{ev(d + "/new")}, {d + "/new r"}},
        {{ev(d + "/new", false, true)}, {}},
        {{ev(d + "/known", true), ev(d + "/gone", true)}, {d + "/known r"}},
        {{ev(d + "/f/a.ddd"), ev(d)}, {d + " r"}},
        {{ev("")}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> looks;
        for (const FolderLook& look : looksFromEvents(live_, c.batch)) {
            looks.push_back(look.path + (look.recursive ? " r" : " f"));
        }
        EXPECT_EQ(looks, c.looks);
    }
}

TEST_F(LiveIndexTest, LikelyPlaces) {
    live_.setFolders(FolderLists{{"/archiv"}, {"/flat"}, {}});
    // Made-up times instead of the disk's: b is newer than a, so it must be looked at first.
    const auto times = [](const std::string& folder) -> std::int64_t { return folder == "/archiv/b" ? 20 : 10; };
    const std::vector<FolderLook> looks =
        likelyLooks(live_, {"/flat", "/flat/"}, {"/archiv/data/karten", "/archiv/data", "/archiv", "/", "/other"},
                    {"/archiv/a/1.ddd", "/archiv/b/2.ddd", "/archiv/data/3.ddd"}, times);
    std::vector<std::string> shown;
    for (const FolderLook& look : looks) {
        std::string text = look.path + (look.recursive ? " r" : " f");
        // Excluded paths are appended with " -", which lets one comparison cover folder, depth,
        // exclusions and order.
        for (const std::string& excluded : look.excluded) text += " -" + excluded;
        shown.push_back(text);
    }
    // The two spellings of /flat give one look. The karten folder comes first and is then left out
    // of /archiv/data, so it is not walked twice. "/archiv" itself, "/" and "/other" give none. Of
    // the known files, 3.ddd adds nothing because its folder is covered already; the folders of
    // the other two follow, newest first.
    EXPECT_EQ(shown, (std::vector<std::string>{"/flat f", "/archiv/data/karten r",
                                               "/archiv/data r -/archiv/data/karten", "/archiv/b f",
                                               "/archiv/a f"}));
}

}  // namespace
