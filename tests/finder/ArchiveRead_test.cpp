// Reading downloads through the file archive: a second scan opens nothing, seeds take the files
// of the asked folders from the "finder" section alone, rebuilds find the known files, and an
// entry that does not decode is erased so the file is read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/Codec.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/LiveIndex.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/finder/StoredFacts.h"
#include "ddd/walk/Testing.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Settled.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::uint32_t kT = 1718000000;

Bytes download(int n) {
    return vuFile("VIN" + std::to_string(n), "P" + std::to_string(n), 0,
                  {insertion("M", "DX" + std::to_string(n), kT, kT + 60)}, kT + 86400);
}

class ArchiveRead : public ::testing::Test {
  protected:
    std::string root() const { return files_.path().native(); }
    std::string add(const std::string& name, int n) { return files_.write(name, text(download(n))).native(); }
    std::shared_ptr<ddd::archive::Section> section() { return finderSection(archive_); }

    TempDir files_;
    TempDir store_;
    ddd::archive::FileArchive archive_{store_.path() / "file_archive"};
};

TEST_F(ArchiveRead, TheSecondScanOpensNothing) {
    add("fleet/2024/a.ddd", 1);
    add("fleet/b.ddd", 2);
    FinderWalkOptions options;
    options.saveSections = true;
    DriverIndex first;
    ASSERT_TRUE(waitUntilSettled(root()));
    first.scanFolder(root(), {}, &archive_, options);
    EXPECT_EQ(first.scanFacts.filesRead, 2);
    EXPECT_EQ(first.scanFacts.notInArchive, 2);
    EXPECT_FALSE(first.scanFacts.archiveSaveFailed);
    // A fresh archive object reads the saved section.
    ddd::archive::FileArchive again(store_.path() / "file_archive");
    DriverIndex second;
    second.scanFolder(root(), {}, &again, options);
    EXPECT_EQ(second.scanFacts.filesRead, 0);
    EXPECT_EQ(second.scanFacts.filesFromArchive, 2);
    ASSERT_EQ(second.trips.size(), first.trips.size());
    for (std::size_t i = 0; i < first.trips.size(); ++i) EXPECT_EQ(second.trips[i].file, first.trips[i].file);
}

// A file the section does not list takes its status from the open of its read; one that does
// not open is told apart by asking its status: without one, or unreadable.
TEST_F(ArchiveRead, AnUnlistedFileIsCountedByWhatItsOpenAndStatusTell) {
    const std::string readable = add("a.ddd", 1);
    const std::string folder = root() + "/folder.ddd";
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::string path;
        int read, unreadable, withoutLabel, notInArchive;
    } cases[] = {
        {"read", readable, 1, 0, 0, 1},
        {"a folder: a status, but no read", folder, 0, 1, 0, 1},
        {"gone: no status", root() + "/gone.ddd", 0, 1, 1, 0},
    };
    ddd::finder::setReportUnreadable(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverIndex index;
        ASSERT_TRUE(waitUntilSettled(root()));
        index.rescanChanged({c.path}, &archive_);
        EXPECT_EQ(index.scanFacts.filesRead, c.read);
        EXPECT_EQ(index.scanFacts.filesUnreadable, c.unreadable);
        EXPECT_EQ(index.scanFacts.withoutLabel, c.withoutLabel);
        EXPECT_EQ(index.scanFacts.notInArchive, c.notInArchive);
    }
    ddd::finder::setReportUnreadable(true);
    // The status stored is the one a stat of the file gives: the entry is fresh.
    const std::optional<ddd::archive::FileStat> stat = ddd::archive::statFile(readable);
    ASSERT_TRUE(stat);
    const ddd::archive::Section::ReadLock lock(*section());
    EXPECT_NE(lock.findFresh(readable, *stat), nullptr);
}

TEST_F(ArchiveRead, SeedTakesTheAskedFoldersFromTheSectionAlone) {
    const std::string deep = add("fleet/2024/a.ddd", 1);
    const std::string flat = add("fleet/b.ddd", 2);
    add("Fleet/c.ddd", 3);
    DriverIndex scan;
    ASSERT_TRUE(waitUntilSettled(root()));
    scan.scanFolder(root(), {}, &archive_, FinderWalkOptions{});
    std::filesystem::remove_all(root() + "/fleet");  // nothing is read by a seed

    DriverIndex index;
    std::int32_t seeded = -1;
    EXPECT_EQ(index.seedFromArchive(archive_, {root() + "/fleet"}, {}, &seeded), 2);
    EXPECT_EQ(seeded, 3);
    EXPECT_EQ(index.files, (std::vector<std::string>{deep, flat}));
    EXPECT_EQ(index.seedFromArchive(archive_, {}, {root() + "/fleet/"}, &seeded), 1);
    EXPECT_EQ(index.files, (std::vector<std::string>{flat}));
    EXPECT_EQ(index.seedFromArchive(archive_, {}, {}, &seeded), 0);
    EXPECT_EQ(seeded, 0);

    // One entry that does not decode abandons the seed and leaves the section.
    const auto stat = ddd::archive::statFile(root() + "/Fleet/c.ddd");
    ASSERT_TRUE(stat.has_value());
    section()->put(deep, *stat, ddd::archive::Section::Payload{"\xff\xff", ""});
    EXPECT_EQ(index.seedFromArchive(archive_, {root()}, {}, &seeded), 0);
    EXPECT_EQ(seeded, 3);
    EXPECT_TRUE(index.trips.empty());
    EXPECT_EQ(section()->size(), 2u);
    EXPECT_EQ(index.seedFromArchive(archive_, {root()}, {}, &seeded), 2);
}

TEST_F(ArchiveRead, RebuildAndAnEntryWhoseBlobDoesNotDecode) {
    const std::string a = add("a.ddd", 1);
    const std::string b = add("b.ddd", 2);
    DriverIndex scan;
    ASSERT_TRUE(waitUntilSettled(root()));
    scan.scanFolder(root(), {}, &archive_, FinderWalkOptions{});
    DriverIndex index;
    std::vector<std::string> missing;
    EXPECT_EQ(index.rebuildFromLive(archive_, {a, root() + "/none.ddd", b}, &missing), 2);
    EXPECT_EQ(missing, (std::vector<std::string>{root() + "/none.ddd"}));
    EXPECT_EQ(index.trips.size(), 2u);

    // The head of b's entry still decodes; its card insertion now points at a broken blob.
    const auto stat = ddd::archive::statFile(b);
    ASSERT_TRUE(stat.has_value());
    ddd::archive::Section::Payload payload;
    {
        const ddd::archive::Section::ReadLock lock(*section());
        payload = *lock.find(b);
    }
    section()->build(b, *stat, [&](ddd::archive::Section::Pools& pools) {
        payload.blobRefs = ddd::archive::encodeBlobRefs({pools.addBlob("\xff\xff\xff")});
        return payload;
    });
    EXPECT_EQ(index.rebuildFromLive(archive_, {a, b}, nullptr), -1);
    EXPECT_TRUE(index.trips.empty());
    // The entry is gone, so the next scan reads the file again.
    DriverIndex rescan;
    rescan.scanFolder(root(), {}, &archive_, FinderWalkOptions{});
    EXPECT_EQ(rescan.scanFacts.filesRead, 1);
    EXPECT_EQ(rescan.scanFacts.filesFromArchive, 1);
    EXPECT_EQ(index.rebuildFromLive(archive_, {a, b}, nullptr), 2);
}

TEST_F(ArchiveRead, RescanningListedFilesStoresTheirFacts) {
    const std::string a = add("a.ddd", 1);
    DriverIndex index;
    ASSERT_TRUE(waitUntilSettled(root()));
    index.rescanChanged({a, "bad\xff.ddd"}, &archive_);
    EXPECT_EQ(index.scanFacts.filesUnreadable, 1);
    EXPECT_EQ(index.scanFacts.filesRead, 1);
    DriverIndex again;
    again.rescanChanged({a}, &archive_);
    EXPECT_EQ(again.scanFacts.filesFromArchive, 1);
    EXPECT_EQ(index.rebuildFromLive(archive_, {a}, nullptr), 1);
}

TEST_F(ArchiveRead, ADeletedDownloadLeavesArchiveAndLiveIndex) {
    const std::string a = add("in/a.ddd", 1);
    const std::string b = add("in/b.ddd", 2);
    ArchiveFacts store(archive_);
    LiveIndex live(store);
    live.setFolders(FolderLists{{root()}, {}, {}});
    const std::vector<FolderLook> flat{{root() + "/in", false, {}}};
    ASSERT_TRUE(waitUntilSettled(root()));
    EXPECT_TRUE(live.look(flat, nullptr, {}));
    EXPECT_FALSE(live.look(flat, nullptr, {}));
    std::filesystem::remove(b);
    EXPECT_TRUE(live.look(flat, nullptr, {}));
    EXPECT_EQ(live.filePaths(), (std::vector<std::string>{a}));
    EXPECT_EQ(section()->keys(), (std::vector<std::string>{a}));
    EXPECT_TRUE(live.saveArchive());
    std::uint64_t number = 0;
    bool complete = true;
    const auto index = live.publish(number, complete);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->fileCount, 1);
}

// A "finder" section that cannot be used (damaged, or written by another version) is rebuilt
// from the scan: the scan's files are stored, the stored facts build the same index, and the
// rebuilt file loads again.
TEST_F(ArchiveRead, AnUnusableSectionIsRebuiltFromTheScan) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"damaged", [](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << "not a section"; },
         "damaged"},
        {"another schema",
         [](const std::filesystem::path& file) { ASSERT_TRUE(ddd::archive::Section("finder", 2).save(file)); },
         "schema 2"},
    };
    const std::vector<std::string> paths{add("a.ddd", 1), add("x/b.ddd", 2), add("x/y/c.ddd", 3)};
    FinderWalkOptions options;
    options.saveSections = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DriverIndex before;
            ASSERT_TRUE(waitUntilSettled(root()));
            before.scanFolder(root(), {}, &archive_, options);
        }
        const std::filesystem::path file = archive_.sectionPath("finder");
        c.spoil(file);
        ddd::archive::FileArchive archive(store_.path() / "file_archive");
        DriverIndex index;
        index.scanFolder(root(), {}, &archive, options);
        EXPECT_TRUE(index.scanFacts.archiveUnreadable);
        EXPECT_NE(index.scanFacts.archiveProblem.find(c.problem), std::string::npos) << index.scanFacts.archiveProblem;
        EXPECT_EQ(index.scanFacts.filesRead, 3);
        EXPECT_EQ(index.fileCount, 3);
        EXPECT_EQ(index.trips.size(), 3u);
        DriverIndex rebuilt;
        EXPECT_EQ(rebuilt.rebuildFromLive(archive, paths, nullptr), 3);
        EXPECT_EQ(rebuilt.trips.size(), 3u);
        ddd::archive::FileArchive later(store_.path() / "file_archive");
        EXPECT_FALSE(finderSection(later)->loadFailed());
        EXPECT_EQ(finderSection(later)->size(), 3u);
        DriverIndex next;
        next.scanFolder(root(), {}, &later, options);
        EXPECT_FALSE(next.scanFacts.archiveUnreadable);
        EXPECT_EQ(next.scanFacts.filesFromArchive, 3);
    }
}

// Each scan takes the entries of deleted downloads out of the section, also when the walk as a
// whole is incomplete: under every folder it listed to the end. A folder it could not list keeps
// its entries, so they are not lost to a passing fault.
TEST_F(ArchiveRead, AScanRemovesDeletedDownloadsFromCompletelyListedFolders) {
    const std::string kept = add("a.ddd", 1);
    const std::string gone = add("fleet/b.ddd", 2);
    const std::string hidden = add("locked/c.ddd", 3);
    FinderWalkOptions options;
    options.saveSections = true;
    {
        DriverIndex first;
        ASSERT_TRUE(waitUntilSettled(root()));
        first.scanFolder(root(), {}, &archive_, options);
        ASSERT_EQ(section()->size(), 3u);
    }
    std::filesystem::remove(gone);
    std::filesystem::remove(hidden);
    const std::filesystem::path locked = files_.path() / "locked";
    ddd::walk::testing::Faults faults;
    faults.listFolder = [locked](const std::filesystem::path& folder) -> std::uint32_t {
        return folder == locked ? 5u : 0u;
    };
    const ddd::walk::testing::ScopedFaults scope(faults);
    DriverIndex second;
    second.scanFolder(root(), {}, &archive_, options);
    EXPECT_FALSE(second.scanFacts.walkComplete);
    EXPECT_EQ(second.scanFacts.archiveRemoved, 1);
    std::vector<std::string> keys = section()->keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{kept, hidden}));
    // The next start's first index no longer shows the deleted download.
    ddd::archive::FileArchive again(store_.path() / "file_archive");
    DriverIndex seed;
    EXPECT_EQ(seed.seedFromArchive(again, {root()}, {}, nullptr), 2);
}

// The upkeep the window's scans ask for: every file read also gets its corpus label and sort
// facts, and a file an earlier folder of the same scan already brought in is not taken twice.
TEST_F(ArchiveRead, TheUpkeepKeepsCorpusAndSortCurrentAndKnownFilesAreNotTakenTwice) {
    const std::string unit = add("fleet/a.ddd", 1);
    const std::string card = files_.write("fleet/card.ddd", text(cardFile("DX70000000000000", "Brandt", {}))).native();
    add("b.ddd", 2);
    FinderWalkOptions options;
    options.saveSections = true;
    options.maintainArchive = true;
    DriverIndex index;
    ASSERT_TRUE(waitUntilSettled(root()));
    index.scanFolder(root() + "/fleet", {}, &archive_, options);
    const std::size_t trips = index.trips.size();
    index.scanFolder(root(), {}, &archive_, options);
    EXPECT_EQ(index.scanFacts.filesRead, 1);
    EXPECT_EQ(index.fileCount, 3);
    EXPECT_EQ(index.trips.size(), trips + 1);

    ddd::archive::FileArchive later(store_.path() / "file_archive");
    const auto corpus = later.open("corpus", ddd::kCorpusSchema);
    const auto sort = later.open("sort", ddd::archive::kSortSchema);
    EXPECT_EQ(corpus->size(), 3u);
    EXPECT_EQ(sort->size(), 3u);
    const ddd::archive::Section::ReadLock sortLock(*sort);
    ddd::archive::SortFacts facts;
    ASSERT_NE(sortLock.find(unit), nullptr);
    ASSERT_TRUE(ddd::archive::decodeSortPayload(*sortLock.find(unit), sortLock, facts));
    EXPECT_TRUE(facts.vehicleUnit);
    EXPECT_EQ(facts.vin, "VIN1");
    ASSERT_NE(sortLock.find(card), nullptr);
    ASSERT_TRUE(ddd::archive::decodeSortPayload(*sortLock.find(card), sortLock, facts));
    EXPECT_TRUE(facts.driverCard);
    EXPECT_EQ(facts.surname, "Brandt");
    const ddd::archive::Section::ReadLock corpusLock(*corpus);
    ddd::archive::FileLabel label;
    ASSERT_NE(corpusLock.find(card), nullptr);
    ASSERT_TRUE(ddd::archive::decodeCorpusPayload(corpusLock.find(card)->bytes, label));
    EXPECT_TRUE(label.card);
}

// Enough files for several readers and several stored batches, with a partial one left at
// the end: every file read gets its entry in each section, with its own facts.
TEST_F(ArchiveRead, EveryFileReadOnSeveralThreadsIsStoredInEachSection) {
    constexpr int kFiles = 203;
    std::vector<std::string> paths;
    for (int n = 0; n < kFiles; ++n) paths.push_back(add("f" + std::to_string(n % 7) + "/d" + std::to_string(n) + ".ddd", n));
    FinderWalkOptions options;
    options.saveSections = true;
    options.maintainArchive = true;
    DriverIndex first;
    ASSERT_TRUE(waitUntilSettled(root()));
    first.scanFolder(root(), {}, &archive_, options);
    EXPECT_EQ(first.scanFacts.filesRead, kFiles);

    ddd::archive::FileArchive later(store_.path() / "file_archive");
    const auto finder = finderSection(later);
    const auto corpus = later.open("corpus", ddd::kCorpusSchema);
    const auto sort = later.open("sort", ddd::archive::kSortSchema);
    EXPECT_EQ(finder->size(), static_cast<std::uint64_t>(kFiles));
    EXPECT_EQ(corpus->size(), static_cast<std::uint64_t>(kFiles));
    EXPECT_EQ(sort->size(), static_cast<std::uint64_t>(kFiles));
    {
        const ddd::archive::Section::ReadLock finderLock(*finder);
        const ddd::archive::Section::ReadLock sortLock(*sort);
        for (int n = 0; n < kFiles; ++n) {
            const std::string& path = paths[static_cast<std::size_t>(n)];
            const auto stat = ddd::archive::statFile(path);
            ASSERT_TRUE(stat);
            StoredFacts stored;
            const auto* payload = finderLock.findFresh(path, *stat);
            ASSERT_NE(payload, nullptr) << path;
            ASSERT_TRUE(ddd::archive::expandFinderPayload(*payload, finderLock, stored));
            EXPECT_EQ(stored.vin, "VIN" + std::to_string(n));
            EXPECT_EQ(stored.plate, "P" + std::to_string(n));
            EXPECT_EQ(stored.cardInsertions.size(), 1u);
            ddd::archive::SortFacts facts;
            ASSERT_NE(sortLock.findFresh(path, *stat), nullptr) << path;
            ASSERT_TRUE(ddd::archive::decodeSortPayload(*sortLock.findFresh(path, *stat), sortLock, facts));
            EXPECT_EQ(facts.plate, "P" + std::to_string(n));
        }
    }
    DriverIndex second;
    second.scanFolder(root(), {}, &later, options);
    EXPECT_EQ(second.scanFacts.filesRead, 0);
    EXPECT_EQ(second.scanFacts.filesFromArchive, kFiles);
    ASSERT_EQ(second.trips.size(), first.trips.size());
    for (std::size_t i = 0; i < first.trips.size(); ++i) {
        EXPECT_EQ(second.trips[i].file, first.trips[i].file);
        EXPECT_EQ(second.trips[i].cardNumber, first.trips[i].cardNumber);
    }
}

// A scan stopped while it reads ends, on several threads and on one: every file it read is stored
// whole in each section (its finder facts the file's own), and the next scan takes those from the
// archive and reads the rest. More files than the readers read ahead (256), so some are left.
TEST(ArchiveReadStopped, AScanStoppedWhileReadingStoresWhatItReadWhole) {
    constexpr int kFiles = 600;
    TempDir files;
    for (int n = 0; n < kFiles; ++n)
        files.write("f" + std::to_string(n % 7) + "/d" + std::to_string(n) + ".ddd", text(download(n)));
    ASSERT_TRUE(waitUntilSettled(files.path().native()));
    DriverIndex direct;
    direct.scanFolder(files.path().native(), {}, FinderWalkOptions{});
    for (const std::optional<std::string>& threads : {std::optional<std::string>(), std::optional<std::string>("1")}) {
        SCOPED_TRACE("thread limit " + threads.value_or("none"));
        ScopedEnv env("DDD_MAX_THREADS", threads);
        TempDir store;
        ddd::archive::FileArchive archive(store.path() / "file_archive");
        FinderWalkOptions options;
        options.maintainArchive = true;
        // The first look counts one step a file, each file taken two more: stopped after 60 takes.
        const ReadProgress stopLater = [](std::int32_t done, std::int32_t) { return done < kFiles + 2 * 60; };
        DriverIndex stopped;
        stopped.scanFolder(files.path().native(), stopLater, &archive, options);
        EXPECT_TRUE(stopped.scanFacts.walkCancelled);
        const auto finder = finderSection(archive);
        const std::uint64_t stored = finder->size();
        EXPECT_GE(stored, 60u);
        EXPECT_LT(stored, static_cast<std::uint64_t>(kFiles));
        EXPECT_EQ(archive.open("corpus", ddd::kCorpusSchema)->size(), stored);
        EXPECT_EQ(archive.open("sort", ddd::archive::kSortSchema)->size(), stored);
        {
            const ddd::archive::Section::ReadLock lock(*finder);
            lock.forEach([&](const std::string& key, const ddd::archive::Section::Payload& payload) {
                StoredFacts facts;
                ASSERT_TRUE(ddd::archive::expandFinderPayload(payload, lock, facts)) << key;
                const std::string name = std::filesystem::path(key).stem().string();  // "d<n>"
                EXPECT_EQ(facts.vin, "VIN" + name.substr(1)) << key;
                EXPECT_EQ(facts.cardInsertions.size(), 1u) << key;
            });
        }
        DriverIndex next;
        next.scanFolder(files.path().native(), {}, &archive, options);
        EXPECT_EQ(next.scanFacts.filesFromArchive, static_cast<std::int32_t>(stored));
        EXPECT_EQ(next.scanFacts.filesRead, kFiles - static_cast<std::int32_t>(stored));
        EXPECT_EQ(next.files, direct.files);
        EXPECT_EQ(next.trips.size(), direct.trips.size());
    }
}

TEST_F(ArchiveRead, RealDownloadsTwice) {
    const auto corpus = corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    DriverIndex first;
    first.scanFolder(corpus->native(), {}, &archive_, FinderWalkOptions{});
    DriverIndex second;
    second.scanFolder(corpus->native(), {}, &archive_, FinderWalkOptions{});
    EXPECT_EQ(second.scanFacts.filesRead, 0);
    EXPECT_EQ(second.scanFacts.filesFromArchive, first.scanFacts.filesRead);
    ASSERT_EQ(second.trips.size(), first.trips.size());
    for (std::size_t i = 0; i < first.trips.size(); ++i) {
        EXPECT_EQ(second.trips[i].file, first.trips[i].file);
        EXPECT_EQ(second.trips[i].start, first.trips[i].start);
    }
}

}  // namespace
