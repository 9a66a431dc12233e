/*
 * Scans folders of download files, groups the driver cards by driver and checks how the scan uses
 * its archive. Results of files already known come from the archive, so a second scan of an
 * unchanged folder reads nothing. The tests write made-up cards and a vehicle unit, scan several
 * times with the same or a reopened archive and compare the counters. The last test does the same
 * with real files if a corpus folder is set.
 */
#include "ddd/archive/CorpusIndex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"
#include "tests/support/Settled.h"

namespace ddd {
namespace {

std::string text(const testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// All other fields keep the defaults of the spec, so the cards differ only in their number.
std::string card(const std::string& number) {
    testing::DriverCardSpec spec;
    spec.identification.cardNumber = number;
    return text(testing::driverCardDownload(spec));
}

// Two downloads of one driver (a renewal), one of another driver, a vehicle unit and a stray
// file with a download's name.
void writeDownloads(const testing::TempDir& dir) {
    // These two numbers differ only in the last two characters, which the index leaves out of its
    // key, so both count for one driver.
    dir.write("in/a/first.ddd", card("DF00000012345601"));
    dir.write("in/b/renewed.DDD", card("DF00000012345602"));
    dir.write("in/other.ddd", card("DF00000099999901"));
    testing::VuSpec vu;
    vu.vin = "WDB00000000000001";
    vu.plate = "B CD 1";
    dir.write("in/vu.ddd", text(testing::writeVuGen1(vu)));
    dir.write("in/note.ddd", "not a download");
}

TEST(CorpusIndexScan, SecondRunReadsNothingAndPrunesARenamedFile) {
    testing::TempDir dir;
    writeDownloads(dir);
    // Has to come before the first scan, because the second one is expected to reuse everything
    // the first one stored.
    ASSERT_TRUE(testing::waitUntilSettled(dir.path() / "in"));
    archive::FileArchive store(dir.path() / "file_archive");
    const auto root = dir.path() / "in";

    const CorpusIndex first = scanCorpusIndex(root, &store, true);
    EXPECT_EQ(first.filesScanned, 5u);
    EXPECT_EQ(first.filesRead, 5u);
    // The vehicle unit and the note. They count as scanned and read, but add no driver.
    EXPECT_EQ(first.filesNotCard, 2u);
    ASSERT_EQ(first.drivers.size(), 2u);
    // Two leading bytes, then the first 14 of the 16 characters of the card number. The length is
    // passed because the second byte is zero and would end the string.
    const std::string key = std::string("\x0D\x00", 2) + "DF000000123456";
    ASSERT_EQ(first.drivers.count(key), 1u);
    EXPECT_EQ(first.drivers.at(key).size(), 2u);

    const CorpusIndex second = scanCorpusIndex(root, &store, true);
    EXPECT_EQ(second.filesRead, 0u);
    // Files that are no cards are remembered too, otherwise these two would be read again in every
    // scan.
    EXPECT_EQ(second.cacheHits, second.filesScanned);
    EXPECT_EQ(second.filesNotCard, 2u);
    EXPECT_EQ(second.drivers, first.drivers);

    // A fresh archive object reads the saved section: still nothing to read.
    archive::FileArchive reopened(dir.path() / "file_archive");
    EXPECT_EQ(scanCorpusIndex(root, &reopened, true).filesRead, 0u);

    std::filesystem::rename(root / "other.ddd", root / "moved.ddd");
    ASSERT_TRUE(testing::waitUntilSettled(root));  // a rename changes the file's change time
    const CorpusIndex third = scanCorpusIndex(root, &reopened, true);
    // Entries belong to a path: the new name is unknown and is read, and the entry of the old name
    // is removed.
    EXPECT_EQ(third.filesRead, 1u);
    EXPECT_EQ(third.archiveRemoved, 1u);
    // The removal was stored, so the next scan finds nothing left to remove.
    EXPECT_EQ(scanCorpusIndex(root, &reopened, true).archiveRemoved, 0u);

    // A changed file is read again; without an archive everything is read.
    dir.write("in/note.ddd", "still not a download");
    EXPECT_EQ(scanCorpusIndex(root, &reopened, true).filesRead, 1u);
    const CorpusIndex bare = scanCorpusIndex(root, nullptr, true);
    EXPECT_EQ(bare.filesRead, 5u);
    EXPECT_EQ(bare.drivers.size(), 2u);
    EXPECT_EQ(bare.cacheHits, 0u);
}

TEST(CorpusIndexScan, OverlappingRootsCountEachFileOnce) {
    testing::TempDir dir;
    writeDownloads(dir);
    archive::FileArchive store(dir.path() / "file_archive");
    // The second root lies inside the first. Without a check for repeats, first.ddd would be
    // counted twice and the total would be 6.
    const CorpusIndex index = scanCorpusIndex(
        {walk::Root{dir.path() / "in"}, walk::Root{dir.path() / "in" / "a"}}, &store, {}, true);
    EXPECT_EQ(index.filesScanned, 5u);
    EXPECT_EQ(index.drivers.size(), 2u);
    // ".ddd" alone: the upper-case extension still counts, as the walk compares it.
    const CorpusIndex dddOnly = scanCorpusIndex(dir.path() / "in", nullptr, false);
    EXPECT_EQ(dddOnly.filesScanned, index.filesScanned);
}

TEST(CorpusIndexScan, CancelledWalkPrunesNothing) {
    testing::TempDir dir;
    writeDownloads(dir);
    ASSERT_TRUE(testing::waitUntilSettled(dir.path() / "in"));
    archive::FileArchive store(dir.path() / "file_archive");
    scanCorpusIndex(dir.path() / "in", &store, true);
    // Leaves an entry without a file, which a complete walk would remove.
    std::filesystem::remove(dir.path() / "in" / "other.ddd");
    // A progress callback that returns false stops the walk.
    const CorpusIndex cancelled = scanCorpusIndex(
        {walk::Root{dir.path() / "in"}}, &store, [](const walk::Progress&) { return false; }, true);
    EXPECT_TRUE(cancelled.walkIncomplete);
    EXPECT_EQ(cancelled.archiveRemoved, 0u);
    // A stopped walk cannot tell a deleted file from one it has not reached, so all five entries
    // must stay, including the one for other.ddd.
    EXPECT_EQ(store.open("corpus", kCorpusSchema)->size(), 5u);
}

TEST(CorpusIndexScan, RealDownloadsTwice) {
    const auto corpus = testing::corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    testing::TempDir dir;
    archive::FileArchive store(dir.path() / "file_archive");
    // The corpus is scanned in place, so it must not change between the two scans. Only the
    // archive lies in the temporary folder.
    const CorpusIndex first = scanCorpusIndex(*corpus, &store, true);
    const CorpusIndex second = scanCorpusIndex(*corpus, &store, true);
    EXPECT_GT(first.filesScanned, 0u);
    // Every scanned file ends up in exactly one of these four counters.
    EXPECT_EQ(first.filesScanned,
              first.cacheHits + first.filesRead + first.filesUnreadable + first.filesNotDownloaded);
    EXPECT_EQ(second.filesRead, 0u);
    EXPECT_EQ(second.cacheHits, second.filesScanned);
    EXPECT_EQ(second.drivers, first.drivers);
    EXPECT_EQ(second.archiveRemoved, 0u);
    std::cout << "corpus: " << first.filesScanned << " files, " << first.drivers.size()
              << " drivers, " << first.filesNotCard << " not cards\n";
}

}  // namespace
}  // namespace ddd
