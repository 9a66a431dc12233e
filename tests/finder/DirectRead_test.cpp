// Reading downloads straight into the driver index: which trips each kind of download gives,
// how repeated records of several downloads merge, the read progress and the day coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>

#include "ddd/archive/FileFacts.h"
#include "ddd/tacho/CardKind.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/Query.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"

namespace {

using ddd::finder::DriverIndex;
using ddd::finder::Trip;
using namespace ddd::testing;

constexpr std::uint32_t kDirectReadT = 1718000000;  // 2024-06-10

std::string write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    return dir.write(name, text(bytes)).native();
}

TEST(DirectRead, ProgressCountsThreeStepsPerFileAndUnreadableFilesAreCounted) {
    TempDir dir;
    const std::string card = write(dir, "card.ddd", cardFile("DF00000123456789", "Muster", {VehicleSpec{}}));
    const std::string vu =
        write(dir, "vu.ddd",
              vuFile("VIN1", "B AB 1", 0x0D,
                     {insertion("Meyer", "DX1", kDirectReadT, kDirectReadT + 3600)},
                     kDirectReadT + 86400));
    std::vector<std::pair<int, int>> steps;
    DriverIndex index;
    ddd::finder::setReportUnreadable(false);
    index.scanPaths({card, dir.path().native() + "/missing.ddd", vu, dir.path().native()}, {},
                    [&](std::int32_t done, std::int32_t total) {
                        steps.emplace_back(done, total);
                        return true;
                    });
    ddd::finder::setReportUnreadable(true);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(12, 12));
    EXPECT_EQ(index.scanFacts.filesUnreadable, 2);
    EXPECT_EQ(index.scanFacts.filesRead, 2);
    EXPECT_EQ(index.fileCount, 2);
    ASSERT_EQ(index.trips.size(), 2u);
    EXPECT_EQ(index.trips[0].source, 'V');
    EXPECT_EQ(index.trips[0].nation, 0x0D);
    EXPECT_EQ(index.trips[1].source, 'C');
    EXPECT_EQ(index.trips[1].cardNumber, "DF000001234567");
    ASSERT_EQ(index.vehicleFiles.size(), 1u);
    EXPECT_EQ(index.vehicleFiles[0].plate, "B AB 1");
}

TEST(DirectRead, VehicleUnitRecordsWithoutAWithdrawalStayOpenAndRepeatsMergeAcrossDownloads) {
    TempDir dir;
    const std::string first =
        write(dir, "a.ddd",
              vuFile("VIN1", "B AB 1", 0x0D,
                     {insertion("Meyer", "DX1", kDirectReadT, kDirectReadT + 3600),
                      insertion("Open", "DX2", kDirectReadT + 100, 0),
                      insertion("Never", "DX3", kDirectReadT + 200, 0xFFFFFFFF),
                      insertion("Zero", "DX4", 0, kDirectReadT + 500)},
                     kDirectReadT + 86400));
    const std::string second =
        write(dir, "b.ddd",
              vuFile("VIN1", "B AB 1", 0x11,
                     {insertion("Meyer", "DX1", kDirectReadT, kDirectReadT + 3600)},
                     kDirectReadT + 90000));
    DriverIndex index;
    index.scanPaths({first, second}, {}, {});
    // An insertion time of 0 still gives a trip; the day of it comes first in the download. A
    // card still inserted at the download (no withdrawal, 0 or all ones) gives an open trip.
    ASSERT_EQ(index.trips.size(), 4u);
    EXPECT_EQ(index.trips[0].surname, "Zero");
    EXPECT_EQ(index.trips[1].surname, "Meyer");
    EXPECT_EQ(index.trips[1].file, first);
    EXPECT_EQ(index.trips[2].surname, "Open");
    EXPECT_EQ(index.trips[2].end, 0);
    EXPECT_EQ(index.trips[3].surname, "Never");
    EXPECT_EQ(index.trips[3].end, 0);
    // The first download that names the nation wins, as when the facts come from the archive.
    EXPECT_EQ(index.trips[1].nation, 0x0D);
    // The second download gave no trip but is still a vehicle file.
    EXPECT_EQ(index.vehicleFiles.size(), 2u);
}

TEST(DirectRead, CardTripsMergeByCardPlateAndStart) {
    TempDir dir;
    VehicleSpec open;
    open.firstUse = kDirectReadT;
    open.lastUse = 0xFFFFFFFF;
    VehicleSpec closed = open;
    closed.lastUse = kDirectReadT + 7200;
    VehicleSpec never = open;
    never.firstUse = 0xFFFFFFFF;
    never.registration = "X 1";
    const std::string b = write(dir, "b.ddd", cardFile("DF00000123456789", "Muster", {open, never}));
    const std::string a = write(dir, "a.ddd", cardFile("DF00000123456789", "Muster", {closed}));
    const std::string c = write(dir, "c.ddd", cardFile("DF00000123456789", "Muster", {closed}));
    DriverIndex index;
    index.scanPaths({b, c, a}, {}, {});
    ASSERT_EQ(index.trips.size(), 1u);
    EXPECT_EQ(index.trips[0].end, kDirectReadT + 7200);
    // Equal records: the file text that sorts first stays.
    EXPECT_EQ(index.trips[0].file, a);
    EXPECT_EQ(index.trips[0].vin, "");
}

// A card's vehicle record without an end (the withdrawal was not recorded) that later records
// follow ends where the next of them begins; only the card's newest record lasts until its
// download. So a timed query of the vehicle left months ago no longer names the driver.
TEST(DirectRead, ACardsOpenRecordEndsWhereItsNextRecordBegins) {
    constexpr std::int64_t kDay = 86400;
    const auto use = [](const std::string& plate, std::int64_t first, std::int64_t last) {
        VehicleSpec v;
        v.registration = plate;
        v.firstUse = kDirectReadT + first;
        v.lastUse = last == 0 ? 0 : kDirectReadT + last;
        return v;
    };
    const VehicleSpec left = use("OLD 1", 0, 0);                       // no withdrawal recorded
    const VehicleSpec next = use("NEW 2", 10 * kDay, 11 * kDay);
    const VehicleSpec newest = use("NEW 3", 20 * kDay, 0);              // still in the vehicle
    const VehicleSpec leftAlso = use("OLD 4", 0, 0);                    // open, same start
    struct Case {
        const char* what;
        std::vector<std::vector<std::vector<VehicleSpec>>> scans;  // per scan, per download
        std::vector<std::pair<std::string, std::int64_t>> ends;     // plate, end after kDirectReadT; -1 open
    };
    const Case cases[] = {
        {"one download", {{{left, next, newest}}}, {{"NEW 2", 11 * kDay}, {"NEW 3", -1}, {"OLD 1", 10 * kDay}}},
        {"the next record in a newer download", {{{left}, {left, next}}}, {{"NEW 2", 11 * kDay}, {"OLD 1", 10 * kDay}}},
        {"the next record met by a later scan", {{{left}}, {{next}}}, {{"OLD 1", 10 * kDay}, {"NEW 2", 11 * kDay}}},
        {"the newest records stay open", {{{left, leftAlso}}}, {{"OLD 1", -1}, {"OLD 4", -1}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        TempDir dir;
        DriverIndex index;
        for (const auto& scan : c.scans) {
            std::vector<std::string> paths;
            for (const auto& vehicles : scan) {
                paths.push_back(write(dir, "c" + std::to_string(++round) + ".ddd",
                                      cardFile("DF00000123456789", "Muster", vehicles)));
            }
            index.scanPaths(paths, {}, {});
        }
        std::vector<std::pair<std::string, std::int64_t>> ends;
        for (const Trip& trip : index.trips) {
            ends.emplace_back(trip.plate.str(), trip.end == 0 ? -1 : trip.end - kDirectReadT);
        }
        std::sort(ends.begin(), ends.end());
        auto expected = c.ends;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ends, expected) << c.what;
    }

    // The finder asked for the old vehicle on a day after the driver moved on: no one.
    TempDir dir;
    DriverIndex index;
    index.scanPaths({write(dir, "card.ddd", cardFile("DF00000123456789", "Muster", {left, next, newest}))}, {}, {});
    const auto downloaded = [](const Trip&) -> std::int64_t { return kDirectReadT + 30 * kDay; };
    for (const auto& [plate, at, named] : {std::tuple{"OLD 1", 5 * kDay, true}, std::tuple{"OLD 1", 15 * kDay, false},
                                           std::tuple{"NEW 3", 25 * kDay, true}}) {
        ddd::finder::FinderQuery query;
        query.plate = plate;
        query.hasTime = true;
        query.from = kDirectReadT + at;
        query.to = query.from + 3600;
        EXPECT_EQ(!ddd::finder::matchTrips(index.trips, query, downloaded).empty(), named) << plate << " " << at / kDay;
    }
}

TEST(DirectRead, NotDownloadedFilesAreSkippedAndKnownFilesNotReadAgain) {
    TempDir dir;
    const std::string vu =
        write(dir, "vu.ddd",
              vuFile("VIN1", "P", 0, {insertion("M", "DX1", kDirectReadT, kDirectReadT + 60)},
                     kDirectReadT + 86400));
    const std::string other =
        write(dir, "w.ddd",
              vuFile("VIN2", "Q", 0, {insertion("N", "DX2", kDirectReadT, kDirectReadT + 60)},
                     kDirectReadT + 86400));
    DriverIndex index;
    index.scanPaths({vu, other}, {1}, {});
    EXPECT_EQ(index.scanFacts.filesNotDownloaded, 1);
    EXPECT_EQ(index.trips.size(), 1u);
    index.scanPathsAfresh({vu, other}, {});
    EXPECT_EQ(index.scanFacts.filesRead, 1);
    EXPECT_EQ(index.trips.size(), 2u);
}

TEST(DirectRead, CancelStopsTheReadingAndMarksTheScan) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(write(
            dir, "v" + std::to_string(i) + ".ddd",
            vuFile("VIN" + std::to_string(i), "P", 0,
                   {insertion("M", "DX", kDirectReadT, kDirectReadT + 60)}, kDirectReadT + 86400)));
    }
    DriverIndex index;
    index.scanPaths(paths, {}, [](std::int32_t done, std::int32_t) { return done < 2; });
    EXPECT_TRUE(index.scanFacts.walkCancelled);
    // The files are read after the listing, which the cancel stopped: nothing was read.
    EXPECT_EQ(index.scanFacts.filesRead, 0);
    EXPECT_EQ(index.fileCount, 0);
    EXPECT_TRUE(index.trips.empty());
}

TEST(DirectRead, DayCoverageRunsOfConsecutiveDays) {
    ddd::VuDownload download;
    for (const std::int64_t day : {100, 101, 101, 103}) {
        ddd::VuDayRecord record;
        record.day = day * 86400 + 5;
        download.days.push_back(record);
    }
    download.currentTime = 999;
    download.speedBlocks = 1;
    const auto coverage = ddd::finder::dayCoverageOf(download);
    using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(coverage.dayRuns, (Runs{{100, 101}, {103, 103}}));
    EXPECT_EQ(coverage.lastDay, 103);
    EXPECT_EQ(coverage.downloadTime, 999);
    EXPECT_TRUE(coverage.hasSpeed);
}

TEST(DriverIndex, VehicleFilesKeepTheFirstRecordOfAFileAndClearingGivesANewCache) {
    DriverIndex index;
    index.appendVehicleFiles({{"a", "V1", "P1"}, {"a", "V2", "P2"}, {"b", "", ""}});
    index.appendVehicleFiles({{"b", "X", "Y"}});
    ASSERT_EQ(index.vehicleFiles.size(), 2u);
    EXPECT_EQ(index.vehicleFiles[0].vin, "V1");
    const auto held = index.dayCache;
    held->coverage["x"].ok = true;
    index.clear();
    EXPECT_NE(index.dayCache, held);
    EXPECT_TRUE(index.dayCache->coverage.empty());
    EXPECT_EQ(held->coverage.size(), 1u);
    EXPECT_EQ(index.totals().sessions, 0u);
}

TEST(DriverIndex, ReadWholeFileTellsMissingFromEmpty) {
    TempDir dir;
    bool opened = true;
    EXPECT_TRUE(ddd::finder::readWholeFile(dir.path().native() + "/none", opened).empty());
    EXPECT_FALSE(opened);
    const std::string empty = dir.write("empty.ddd", "").native();
    EXPECT_TRUE(ddd::finder::readWholeFile(empty, opened).empty());
    EXPECT_TRUE(opened);
    // A folder is no regular file.
    EXPECT_TRUE(ddd::finder::readWholeFile(dir.path().native(), opened).empty());
    EXPECT_FALSE(opened);
}

}  // namespace

namespace {

ddd::finder::FinderQuery at(std::int64_t from, std::int64_t to) {
    ddd::finder::FinderQuery query;
    query.hasTime = true;
    query.from = from;
    query.to = to;
    return query;
}

// A card download holding only the second-generation application is a driver card to the
// finder (its trips come from its vehicles used, it is no vehicle file) and to the archive.
TEST(DirectRead, ACardWithOnlyTheSecondGenerationIsACard) {
    TempDir dir;
    DriverCardSpec spec;
    spec.gen1 = false;
    spec.gen2 = true;
    spec.identification.cardNumber = "DF00000123456789";
    spec.identification.surname = "Zweite";
    const Bytes bytes = driverCardDownload(spec);
    const std::string card = write(dir, "card.ddd", bytes);
    DriverIndex index;
    index.scanPathsAfresh({card}, {});
    EXPECT_EQ(index.fileCount, 1);
    EXPECT_TRUE(index.vehicleFiles.empty());
    ASSERT_EQ(index.trips.size(), 1u);
    EXPECT_EQ(index.trips[0].source, 'C');
    EXPECT_EQ(index.trips[0].surname, "Zweite");
    EXPECT_EQ(index.trips[0].plate, "B AB 123");
    const ddd::archive::FileFacts facts = ddd::archive::readCardFacts(bytes, nullptr);
    EXPECT_EQ(facts.card, 1);
    EXPECT_EQ(facts.identified, 1);
    EXPECT_EQ(facts.cardNumber, "DF000001234567");
}

// A card still in the slot when the download was made: its trip has no end, and the timed
// queries count it as lasting until that download's time, for vehicle units and cards alike.
TEST(DirectRead, ATripWithoutAnEndLastsUntilItsDownload) {
    TempDir dir;
    const std::uint32_t downloaded = kDirectReadT + 86400;
    write(dir, "vu.ddd",
          vuFile("VIN1", "B AB 1", 0x0D, {insertion("Meyer", "DX1", kDirectReadT, 0)}, downloaded));
    VehicleSpec stillIn;
    stillIn.firstUse = kDay2024 + 3600;
    stillIn.lastUse = 0;
    DriverCardSpec spec;
    spec.identification.cardNumber = "DF00000123456789";
    spec.identification.surname = "Muster";
    spec.vehicles = {stillIn};
    write(dir, "card.ddd", driverCardDownload(spec));
    DriverIndex index;
    index.scanFolder(dir.path().native(), {}, ddd::finder::FinderWalkOptions{});
    ASSERT_EQ(index.trips.size(), 2u);
    struct Case {
        const char* what;
        std::int64_t from;
        std::size_t found;
        bool exact;
    };
    const Case cases[] = {
        {"the unit's trip before its download", kDirectReadT + 3600, 1, true},
        {"the unit's trip after its download", downloaded + 3600, 0, false},
        {"the card's trip before its last download", stillIn.firstUse + 86400, 1, true},
        {"the card's trip after its last download", spec.lastDownload + 3600, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto matches = index.findTrips(at(c.from, c.from + 3600));
        ASSERT_EQ(matches.size(), c.found);
        if (c.found != 0) {
            EXPECT_EQ(matches[0].timeExact, c.exact);
            EXPECT_EQ(matches[0].trip.end, 0);
        }
    }
}

}  // namespace
