// Walking folders for the index: flat and recursive walks, further roots inside a broad root,
// the walk facts, and a scan of the real downloads named by DDD_TEST_CORPUS.
#include <gtest/gtest.h>

#include <set>

#include "ddd/finder/DriverIndex.h"
#include "ddd/walk/Testing.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/HtmlCheck.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::uint32_t kFolderScanT = 1718000000;

// The number goes into the VIN and the other texts alike: 1 gives "VIN1", "P1" and "DX1". A VIN
// found in the index therefore tells which of a test's files was read.
Bytes folderScanDownload(int n) {
    return vuFile("VIN" + std::to_string(n), "P" + std::to_string(n), 0,
                  {insertion("M", "DX" + std::to_string(n), kFolderScanT, kFolderScanT + 60)},
                  kFolderScanT + 86400);
}

// A set drops the order of the trips and repeated vehicles, so these checks say which files came
// in, not how often.
std::set<std::string> vins(const DriverIndex& index) {
    std::set<std::string> out;
    for (const Trip& trip : index.trips) out.insert(trip.vin);
    return out;
}

TEST(FolderScan, FlatAndRecursiveWalks) {
    TempDir dir;
    dir.write("a.ddd", text(folderScanDownload(1)));
    dir.write("sub/b.DDD", text(folderScanDownload(2)));
    dir.write("sub/notes.txt", "x");
    FinderWalkOptions flat;
    flat.recursive = false;
    DriverIndex index;
    std::int32_t total = 0;
    // The callback copies its second number into total and returns true for any value from 0 up,
    // so an ordinary count never makes it answer false.
    index.scanFolder(dir.path().native(), [&](std::int32_t, std::int32_t all) { return (total = all) >= 0; }, flat);
    EXPECT_EQ(vins(index), (std::set<std::string>{"VIN1"}));
    EXPECT_EQ(total, 3);
    EXPECT_TRUE(index.scanFacts.walkComplete);
    EXPECT_EQ(index.scanFacts.rootOutcomes.size(), 1u);
    // The same index is scanned again, now with subfolders: VIN1 stays from the flat walk and VIN2
    // joins it.
    index.scanFolder(dir.path().native(), {}, FinderWalkOptions{});
    EXPECT_EQ(vins(index), (std::set<std::string>{"VIN1", "VIN2"}));
    // The two are a.ddd and sub/b.DDD: the upper-case ending counts, notes.txt does not. The facts
    // describe the latest scan, as a running sum with the flat walk's one file would give 3.
    EXPECT_EQ(index.scanFacts.filesFound, 2);
    EXPECT_EQ(index.scanFacts.filesRead, 1);  // the first file is in the index already

    FinderWalkOptions cancelled;
    // Answering false stops the walk. The index then stays without trips, although a.ddd lies
    // directly in the folder.
    cancelled.walkProgress = [](const ddd::walk::Progress&) { return false; };
    DriverIndex none;
    none.scanFolder(dir.path().native(), {}, cancelled);
    EXPECT_TRUE(none.scanFacts.walkCancelled);
    EXPECT_TRUE(none.trips.empty());
}

TEST(FolderScan, FurtherRootsInsideABroadRoot) {
    TempDir dir;
    const std::string broad = dir.path().native();
    // Has to stand before the scan and stay in scope during it: the policy that hides node_modules
    // applies because the temporary folder now counts as a broad root.
    const ddd::walk::testing::ScopedBroadRootOverride override(dir.path());
    dir.write("node_modules/kept/a.ddd", text(folderScanDownload(1)));  // hidden by the policy ...
    dir.write("node_modules/other/b.ddd", text(folderScanDownload(2)));
    dir.write("plain/c.ddd", text(folderScanDownload(3)));
    FinderWalkOptions options;
    // Of these seven, "kept" alone opens something hidden. "kep" is a mere text prefix of "kept",
    // and broad + "x/y" starts with the root's text but lies outside it, so paths must be compared
    // by whole parts. The rest are a file the walk reaches anyway, a missing folder, the root
    // itself and an empty path.
    options.otherRoots = {broad + "/node_modules/kept", broad + "/node_modules/kep", broad + "/plain/c.ddd",
                          broad + "/missing", broad, broad + "x/y", ""};
    DriverIndex index;
    index.scanFolder(broad, {}, options);
    // ... unless a further root names it.
    EXPECT_EQ(vins(index), (std::set<std::string>{"VIN1", "VIN3"}));
    // Eight paths went in, the root and seven further ones, and two outcomes remain, the root's
    // own being last. The assert stops the test before back() could be called on an empty list.
    ASSERT_EQ(index.scanFacts.rootOutcomes.size(), 2u);
    EXPECT_EQ(index.scanFacts.rootOutcomes.back().path, dir.path());
}

TEST(FolderScan, WalkFactsOfAnUnreadableRoot) {
    TempDir dir;
    DriverIndex index;
    // A missing root is told through the facts: the walk is not complete and its last root was
    // unreadable.
    index.scanFolder(dir.path().native() + "/missing", {}, FinderWalkOptions{});
    EXPECT_TRUE(index.scanFacts.lastRootUnreadable);
    EXPECT_FALSE(index.scanFacts.walkComplete);
    detail::WalkedFiles none;
    ScanFacts facts;
    // Set to true beforehand so that the check proves takeWalk() overwrites it. A walk result
    // without content is not complete, yet reports no unreadable root either.
    facts.walkComplete = true;
    facts.takeWalk(none);
    EXPECT_FALSE(facts.walkComplete);
    EXPECT_FALSE(facts.lastRootUnreadable);
}

TEST(FolderScan, RescanningListedFiles) {
    TempDir dir;
    const std::string a = dir.write("a.ddd", text(folderScanDownload(1))).native();
    DriverIndex index;
    // The byte \xff can not occur in valid UTF-8, and no such file was written. It is counted as
    // unreadable and does not keep the good file beside it from being read.
    index.rescanChanged({a, "bad\xff.ddd"});
    EXPECT_EQ(index.scanFacts.filesUnreadable, 1);
    EXPECT_EQ(vins(index), (std::set<std::string>{"VIN1"}));
    index.rescanChanged({});
    EXPECT_EQ(index.scanFacts.filesFound, 0);
}

TEST(FolderScan, RealDownloadsAndAQueryByTheirPlate) {
    const auto corpus = corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    DriverIndex first;
    first.scanFolder(corpus->native(), {}, FinderWalkOptions{});
    // Without this, an empty folder would let the comparison below pass with nothing compared.
    ASSERT_GT(first.fileCount, 0);
    DriverIndex second;
    second.scanFolder(corpus->native(), {}, FinderWalkOptions{});
    // Must be an assert: the loop uses the first index's size to reach into the second. Comparing
    // position by position also demands that two scans of the same folder give the trips in the
    // same order.
    ASSERT_EQ(first.trips.size(), second.trips.size());
    for (std::size_t i = 0; i < first.trips.size(); ++i) {
        EXPECT_EQ(first.trips[i].file, second.trips[i].file);
        EXPECT_EQ(first.trips[i].start, second.trips[i].start);
    }
    // A plate read from a vehicle-unit download finds trips taken from vehicle units.
    const auto withPlate = std::find_if(first.vehicleFiles.begin(), first.vehicleFiles.end(), [&](const VehicleFile& f) {
        // A plate alone is not enough: without a trip of source 'V' from the same file, the query
        // below might rightly match nothing.
        return !f.plate.empty() && std::any_of(first.trips.begin(), first.trips.end(), [&](const Trip& t) {
            return t.source == 'V' && t.file == f.file;
        });
    });
    if (withPlate == first.vehicleFiles.end()) GTEST_SKIP() << "no vehicle-unit download with trips";
    FinderQuery query;
    query.plate = withPlate->plate;
    const QueryMatches matches = first.matchQuery(query);
    ASSERT_FALSE(matches.matches.empty());
    EXPECT_TRUE(matches.hasVehicleTrip);
    EXPECT_EQ(matches.vehicleTrip.source, 'V');
    EXPECT_EQ(ddd::testing::htmlProblem(first.identificationReport(query, {query.plate, ""})), "");
}

}  // namespace
