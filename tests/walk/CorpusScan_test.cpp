/*
 * Checks how a folder tree of downloads is sorted into drivers' cards, vehicle units and skipped
 * files, by the full scan and by the facts scan, which keeps paths and counts. Most tests write a
 * small tree into a temporary folder, scan it and compare the counters, which must add up: a file
 * with a tacho extension is a card, a unit or skipped. Another test covers how a list of folders
 * is reduced to canonical ones without overlaps. The last one repeats the balance on real
 * downloads and is skipped when no corpus is configured.
 */
#include "ddd/walk/CorpusScan.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

namespace fs = std::filesystem;
using ddd::ScanVehicles;

// Copies by iterator range, so zero bytes inside a download are kept instead of ending the string.
std::string text(const ddd::testing::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Two cards made here differ in nothing but their number, so any grouping the scan does must come
// from that number.
ddd::testing::Bytes cardWithNumber(const std::string& number) {
    ddd::testing::DriverCardSpec spec;
    spec.identification.cardNumber = number;
    return ddd::testing::driverCardDownload(spec);
}

// Two drivers' cards (one renewed) and a vehicle unit.
void writeTwoDriversAndAUnit(ddd::testing::TempDir& dir) {
    // The first two numbers differ in their last character alone and must fall into one group; the
    // third differs earlier and forms its own.
    dir.write("a/first.ddd", text(cardWithNumber("DF00000123456700")));
    dir.write("b/renewed.ddd", text(cardWithNumber("DF00000123456701")));
    dir.write("other.ddd", text(cardWithNumber("DF00000999999900")));
    ddd::testing::VuSpec vu;
    vu.vin = "WDB12345678901234";
    dir.write("vu.ddd", text(ddd::testing::writeVuGen1(vu)));
}

TEST(CorpusScan, GroupsCardsByDriverAndCountsVehicleUnits) {
    ddd::testing::TempDir dir;
    writeTwoDriversAndAUnit(dir);
    dir.write("empty.ddd", "");
    dir.write("junk.ddd", "junk");

    // One worker and four must give the same result, so the counts and groups may not depend on
    // how files are shared out among threads.
    for (const char* threads : {"1", "4"}) {
        ddd::testing::ScopedEnv env("DDD_MAX_THREADS", std::string(threads));
        const ddd::CorpusScan scan =
            ddd::scanCorpus(dir.path(), true, ddd::walk::Rules::none, ScanVehicles::yes);
        ASSERT_EQ(scan.drivers.size(), 2u);
        // Expects the driver with two cards to come first; that number also sorts before the other
        // one.
        const auto& entry = scan.drivers.begin()->second;
        // The size must be exactly 2 before paths[0] and paths[1] are read. Both cards lie in
        // one-letter folders, a and b, which tells them from other.ddd directly in the temporary
        // folder.
        ASSERT_EQ(entry.files.size(), 2u);
        // One driver's first and renewed card; the others are a second driver.
        EXPECT_EQ(entry.paths[0].parent_path().filename().native().size(), 1u);
        EXPECT_NE(entry.paths[0], entry.paths[1]);
        EXPECT_EQ(entry.buffers.size(), 2u);
        // Six files are three cards, one unit and the two unusable ones; empty.ddd and junk.ddd
        // count as tacho files by their name although nothing can be read from them.
        EXPECT_EQ(scan.tachoFiles, 6u);
        EXPECT_EQ(scan.vehicleUnitFiles, 1u);
        EXPECT_EQ(scan.filesSkipped, 2u);
        EXPECT_EQ(scan.rootStatus, 0);
    }
    // Without ScanVehicles::yes the unit is not recognised as one but counted as skipped, so the
    // skipped files rise from 2 to 3.
    const ddd::CorpusScan plain = ddd::scanCorpus(dir.path(), true);
    EXPECT_EQ(plain.vehicleUnitFiles, 0u);
    EXPECT_EQ(plain.filesSkipped, 3u);

    // A missing root is reported through rootStatus with an empty result, not by an exception.
    const ddd::CorpusScan missing = ddd::scanCorpus(dir.path() / "none", true);
    EXPECT_TRUE(missing.drivers.empty());
    EXPECT_EQ(missing.rootStatus, 2);
}

// A framed unit download counts as one when it names its vehicle or carries a unit's data
// blocks; a framed overview alone without a name, or bytes that do not frame, do not.
TEST(CorpusScan, UnitDownloadsWithoutAReadableIdentificationAreUnitDownloads) {
    using ddd::testing::Bytes;
    ddd::testing::VuDaySpec day;
    // Midnight UTC on 1 January 2024, in seconds since 1970.
    day.date = 1704067200;
    ddd::testing::VuSpec blank;  // no VIN, no plate
    ddd::testing::VuSpec blankWithDay = blank;
    blankWithDay.days = {day};
    Bytes cut = ddd::testing::writeVuGen2(blankWithDay);
    // One byte less leaves the last block too short, so the download no longer frames, although
    // its day is still in there.
    cut.pop_back();
    // The activities block of a download whose arrays carry their position as their type.
    Bytes positional = ddd::testing::vuGen2Block(0x31, {ddd::testing::vuArray(1, 17, {Bytes(17, '*')})});
    ddd::testing::appendBytes(
        positional, ddd::testing::vuGen2Block(0x32, {ddd::testing::vuArray(1, 4, {Bytes{0x65, 0x92, 0x00, 0x00}}),
                                                     ddd::testing::vuArray(2, 3, {Bytes{0, 1, 2}})}));
    const struct {
        const char* name;
        Bytes bytes;
        bool unit;
    } cases[] = {
        {"gen1", ddd::testing::writeVuGen1(blankWithDay), true},
        {"gen2", ddd::testing::writeVuGen2(blankWithDay), true},
        {"positional", positional, true},
        {"overviewOnly", ddd::testing::writeVuGen2(blank), false},
        {"cut", cut, false},
    };
    // Each case gets a fresh folder with a single file, so the two counters are 1 and 0 or the
    // reverse: a file refused as a unit must turn up as skipped and not vanish.
    for (const auto& c : cases) {
        ddd::testing::TempDir dir;
        dir.write("vu.ddd", text(c.bytes));
        const ddd::CorpusFacts facts =
            ddd::scanCorpusFacts(dir.path(), true, ddd::walk::Rules::none, ScanVehicles::yes, 10);
        EXPECT_EQ(facts.vehicleUnitFiles, c.unit ? 1u : 0u) << c.name;
        EXPECT_EQ(facts.filesSkipped, c.unit ? 0u : 1u) << c.name;
    }
}

// The facts scan counts as the full scan does and keeps each driver's paths in walk order, with
// only the first unusable files listed.
TEST(CorpusScan, FactsScanKeepsPathsAndCountsLikeTheFullScan) {
    ddd::testing::TempDir dir;
    writeTwoDriversAndAUnit(dir);
    for (int i = 0; i < 5; ++i) dir.write("junk" + std::to_string(i) + ".ddd", "junk");
    const ddd::CorpusScan full = ddd::scanCorpus(dir.path(), true, ddd::walk::Rules::none, ScanVehicles::yes);
    // The last argument caps the list of skipped files at 2; the count of skipped files still
    // reaches 5.
    const ddd::CorpusFacts facts =
        ddd::scanCorpusFacts(dir.path(), true, ddd::walk::Rules::none, ScanVehicles::yes, 2);
    ASSERT_EQ(facts.drivers.size(), full.drivers.size());
    // The paths are compared as sequences, so their order counts too. A driver absent from the
    // facts makes at() throw, which fails the test.
    for (const auto& [key, group] : full.drivers) EXPECT_EQ(facts.drivers.at(key), group.paths) << key;
    EXPECT_EQ(facts.tachoFiles, full.tachoFiles);
    EXPECT_EQ(facts.vehicleUnitFiles, 1u);
    EXPECT_EQ(facts.filesSkipped, 5u);
    EXPECT_EQ(full.skippedFiles.size(), 5u);
    ASSERT_EQ(facts.skippedFiles.size(), 2u);
    EXPECT_EQ(facts.skippedFiles[0].path, full.skippedFiles[0].path);
    EXPECT_EQ(facts.skippedFiles[1].path, full.skippedFiles[1].path);
}

TEST(CorpusScan, CanonicalFolders) {
    ddd::testing::TempDir dir;
    fs::create_directories(dir.path() / "data/sub");
    fs::create_directory_symlink(dir.path() / "data", dir.path() / "link");
    // The expected paths are built from the canonical form, so the test also holds where the
    // temporary folder is itself reached through a link.
    const fs::path data = fs::canonical(dir.path() / "data");
    using List = std::vector<fs::path>;
    // The folder x does not exist, and the path comes back as it was written.
    EXPECT_EQ(ddd::canonicalFolders({dir.path() / "x/../none"}), List{dir.path() / "x/../none"});
    // A folder inside another one of the list is dropped, since the outer one covers it.
    EXPECT_EQ(ddd::canonicalFolders({dir.path() / "data", dir.path() / "data/sub"}), List{data});
    // The link and its target are one folder, trailing slash or not, so a single entry is left.
    EXPECT_EQ(ddd::canonicalFolders({dir.path() / "link/", dir.path() / "data"}), List{data});
    // For folders still to be created, the existing part is resolved and the missing rest is
    // appended.
    EXPECT_EQ(ddd::canonicalFolders({dir.path() / "data/new/x", dir.path() / "other"}),
              (List{data / "new/x", fs::canonical(dir.path()) / "other"}));
    EXPECT_EQ(ddd::canonicalFolders({}), List{});
}

TEST(CorpusScan, RealDownloadsGroupByDriver) {
    const auto corpus = ddd::testing::corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const ddd::CorpusScan scan =
        ddd::scanCorpus(*corpus, true, ddd::walk::Rules::none, ScanVehicles::yes);
    std::uint64_t cards = 0;
    for (const auto& [key, entry] : scan.drivers) {
        EXPECT_EQ(key.size(), 16u);
        EXPECT_EQ(entry.files.size(), entry.paths.size());
        cards += entry.files.size();
    }
    EXPECT_GT(scan.drivers.size(), 0u);
    EXPECT_GT(scan.vehicleUnitFiles, 0u);
    // The balance: cards, units and skipped files together make up the tacho files, so none is
    // lost or counted twice. The two checks above need a corpus with at least one card and one
    // unit.
    EXPECT_EQ(cards + scan.vehicleUnitFiles + scan.filesSkipped, scan.tachoFiles);
    std::cout << "drivers " << scan.drivers.size() << ", card files " << cards
              << ", vehicle-unit files " << scan.vehicleUnitFiles << ", skipped "
              << scan.filesSkipped << "\n";
}

}  // namespace
