// Reading downloads through the file archive: a second scan opens nothing, seeds take the files
// of the asked folders from the "finder" section alone, rebuilds find the known files, and an
// entry that does not decode is erased so the file is read again.
#include <gtest/gtest.h>

#include <filesystem>

#include "ddd/archive/Codec.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileStat.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/LiveIndex.h"
#include "ddd/finder/StoredFacts.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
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

TEST_F(ArchiveRead, SeedTakesTheAskedFoldersFromTheSectionAlone) {
    const std::string deep = add("fleet/2024/a.ddd", 1);
    const std::string flat = add("fleet/b.ddd", 2);
    add("Fleet/c.ddd", 3);
    DriverIndex scan;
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
    index.rescanChanged({a, "bad\xff.ddd"}, &archive_);
    EXPECT_EQ(index.scanFacts.filesUnreadable, 1);
    EXPECT_EQ(index.scanFacts.filesRead, 1);
    index.rescanChanged({a}, &archive_);
    EXPECT_EQ(index.scanFacts.filesFromArchive, 1);
    EXPECT_EQ(index.rebuildFromLive(archive_, {a}, nullptr), 1);
}

TEST_F(ArchiveRead, ADeletedDownloadLeavesArchiveAndLiveIndex) {
    const std::string a = add("in/a.ddd", 1);
    const std::string b = add("in/b.ddd", 2);
    ArchiveFacts store(archive_);
    LiveIndex live(store);
    live.setFolders(FolderLists{{root()}, {}, {}});
    const std::vector<FolderLook> flat{{root() + "/in", false, {}}};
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
