// The index a scan builds must be exactly the one its files' facts give added one by one, in
// the scan's file order, on a mixed synthetic folder and on the real downloads, read directly,
// through an empty archive that keeps its sections up, and again from the archive's entries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/StoredFacts.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Settled.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::int64_t kScanDay = 1718000000;  // 2024-06-10

// Every field of a trip.
std::string tripText(const Trip& t) {
    return t.surname.str() + "|" + t.firstNames.str() + "|" + t.cardNumber.str() + "|" + t.vin.str() + "|" +
           t.plate.str() + "|" + t.file.str() + "|" + std::to_string(t.start) + "|" + std::to_string(t.end) + "|" +
           std::to_string(t.odometerBegin) + "|" + std::to_string(t.odometerEnd) + "|" + std::to_string(t.nation) +
           "|" + std::to_string(t.slot) + "|" + t.source;
}

// The index of the files' facts, each file read and decoded apart and added one by one in the
// given order.
DriverIndex addedOneByOne(const std::vector<std::string>& files) {
    DriverIndex index;
    const FactsLookup lookup = [](const std::string& path, StoredFacts& facts) {
        facts = ddd::archive::readCardFacts(ddd::readFileOrEmpty(path), nullptr);
        return FactsFound::found;
    };
    rebuildFromFacts(index, files, lookup, nullptr);
    return index;
}

void expectSameIndex(const DriverIndex& scanned, const DriverIndex& expected) {
    EXPECT_EQ(scanned.files, expected.files);
    EXPECT_EQ(scanned.fileCount, expected.fileCount);
    ASSERT_EQ(scanned.vehicleFiles.size(), expected.vehicleFiles.size());
    for (std::size_t i = 0; i < scanned.vehicleFiles.size(); ++i) {
        const VehicleFile& a = scanned.vehicleFiles[i];
        const VehicleFile& b = expected.vehicleFiles[i];
        EXPECT_EQ(a.file + "|" + a.vin + "|" + a.plate, b.file + "|" + b.vin + "|" + b.plate);
    }
    ASSERT_EQ(scanned.trips.size(), expected.trips.size());
    for (std::size_t i = 0; i < scanned.trips.size(); ++i) {
        if (tripText(scanned.trips[i]) != tripText(expected.trips[i])) {
            ADD_FAILURE() << "trip " << i << ": " << tripText(scanned.trips[i]) << " where "
                          << tripText(expected.trips[i]);
            return;
        }
    }
}

// The scans of a folder against the facts of the files they took, added one by one: directly,
// through an empty archive keeping its sections up, and from that archive's entries.
void expectScansAsAddedOneByOne(const std::string& folder) {
    ASSERT_TRUE(waitUntilSettled(folder));
    DriverIndex direct;
    direct.scanFolder(folder, {}, FinderWalkOptions{});
    ASSERT_GT(direct.fileCount, 0);
    {
        SCOPED_TRACE("read directly");
        expectSameIndex(direct, addedOneByOne(direct.files));
    }
    // With a limit of one thread the archive's entries are stored after the reading, not beside it.
    for (const std::optional<std::string>& threads : {std::optional<std::string>(), std::optional<std::string>("1")}) {
        SCOPED_TRACE("thread limit " + threads.value_or("none"));
        ddd::testing::ScopedEnv env("DDD_MAX_THREADS", threads);
        TempDir store;
        ddd::archive::FileArchive archive(store.path() / "file_archive");
        FinderWalkOptions options;
        options.maintainArchive = true;
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(stored ? "taken from the archive" : "read through the archive");
            DriverIndex index;
            index.scanFolder(folder, {}, &archive, options);
            EXPECT_EQ(stored ? index.scanFacts.filesFromArchive : index.scanFacts.filesRead, direct.scanFacts.filesRead);
            EXPECT_EQ(index.files, direct.files);
            expectSameIndex(index, addedOneByOne(index.files));
        }
    }
}

// Download `download` of card `card`: 30 uses of 7 vehicles, each download four days on, so
// that each repeats most of the one before; the second generation's block records the VINs,
// the first's does not; the last use is still open.
Bytes cardDownload(int card, int download) {
    DriverCardSpec spec;
    spec.gen2 = true;
    spec.identification.cardNumber = "DF" + std::to_string(10000000000000 + card);
    spec.identification.surname = "Name" + std::to_string(card);
    spec.vehicles.clear();
    for (int day = download * 4; day < download * 4 + 30; ++day) {
        VehicleSpec use;
        use.firstUse = kDay2024 + day * 86400 + 3600;
        use.lastUse = day + 1 == download * 4 + 30 ? 0 : use.firstUse + 8 * 3600;
        use.odometerBegin = 10000 + 300 * static_cast<std::uint32_t>(day);
        use.odometerEnd = use.odometerBegin + 250;
        use.registration = "B V " + std::to_string((card + day) % 7);
        use.vin = "WDB" + std::to_string(10000000000000 + (card + day) % 7);
        spec.vehicles.push_back(use);
    }
    return driverCardDownload(spec);
}

// Download `download` of unit `unit`: two drivers a day over 20 days, each download a week on.
Bytes unitDownload(int unit, int download) {
    std::vector<VuCardIwSpec> insertions;
    for (int day = download * 7; day < download * 7 + 20; ++day) {
        const auto date = static_cast<std::uint32_t>(kScanDay + day * 86400);
        insertions.push_back(insertion("Meyer", "DX" + std::to_string(unit), date + 3600, date + 7200, 0));
        insertions.push_back(insertion("Olsen", "DX" + std::to_string(unit + 1), date + 3000, date + 9000, 1));
    }
    return vuFile("VIN" + std::to_string(unit), "P" + std::to_string(unit), 0x0D, insertions,
                  static_cast<std::uint32_t>(kScanDay + (download * 7 + 21) * 86400));
}

TEST(ScanIndex, AMixedFolderAsItsFactsAddedOneByOne) {
    TempDir dir;
    int n = 0;
    const auto add = [&](const Bytes& bytes) {
        dir.write("f" + std::to_string(n % 5) + "/d" + std::to_string(n) + ".ddd", text(bytes));
        ++n;
    };
    for (int download = 0; download < 8; ++download) {
        for (int card = 0; card < 4; ++card) add(cardDownload(card, download));
        for (int unit = 0; unit < 3; ++unit) add(unitDownload(unit, download));
    }
    // Copies under other names, a unit file of two vehicles' downloads and a file of no download.
    add(cardDownload(1, 3));
    add(unitDownload(2, 5));
    add(concat({unitDownload(0, 1), unitDownload(1, 1)}));
    add(Bytes{1, 2, 3});
    expectScansAsAddedOneByOne(dir.path().native());
}

TEST(ScanIndex, RealDownloadsAsTheirFactsAddedOneByOne) {
    const auto corpus = corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    expectScansAsAddedOneByOne(corpus->native());
}

}  // namespace
