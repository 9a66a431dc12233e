// Indexes built from stored facts alone: which stored files a seed takes, how repeated records
// of several downloads merge, and what an undecodable entry does.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "ddd/archive/FinderPayload.h"
#include "ddd/finder/Query.h"
#include "ddd/finder/StoredFacts.h"
#include "ddd/finder/TripMerge.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;

StoredFacts vehicleUnit(const std::string& vin, std::vector<StoredInsertion> insertions, bool nationKnown = false,
                        std::uint32_t nation = 0) {
    StoredFacts f;
    f.vin = vin;
    f.plate = "P-" + vin;
    f.nationKnown = nationKnown;
    f.nation = nation;
    f.cardInsertions = std::move(insertions);
    return f;
}

StoredFacts card(std::int64_t lastUse, std::int64_t odometerEnd = 200) {
    StoredFacts f;
    f.card = true;
    f.cardNumber = "DF0000012345";
    f.surname = "Muster";
    f.vehicleUses = {{"B X 1", 0x0D, 1000, lastUse, 100, odometerEnd, ""}};
    return f;
}

StoredInsertion insertion(std::int64_t in, std::int64_t out) { return {"Meyer", "Anna", "DX1", 0, in, out, 1, 2}; }

class Store {
  public:
    std::map<std::string, StoredFacts> facts;
    std::string broken;
    FactsLookup lookup() {
        return [this](const std::string& path, StoredFacts& out) {
            if (path == broken) return FactsFound::undecodable;
            const auto at = facts.find(path);
            if (at == facts.end()) return FactsFound::missing;
            out = at->second;
            return FactsFound::found;
        };
    }
};

TEST(StoredFacts, RebuildFromTheKnownFiles) {
    Store store;
    store.facts["/v/b.ddd"] = vehicleUnit("VIN1", {insertion(10, 20), insertion(30, 40)}, true, 0x0D);
    store.facts["/v/a.ddd"] = vehicleUnit("VIN1", {insertion(10, 20)}, true, 0x11);
    store.facts["/c/open.ddd"] = card(0);
    store.facts["/c/closed.ddd"] = card(5000);
    DriverIndex index;
    std::vector<std::string> missing;
    const std::vector<std::string> paths{"/v/b.ddd", "/v/a.ddd", "/gone.ddd", "/c/open.ddd", "/c/closed.ddd"};
    EXPECT_EQ(rebuildFromFacts(index, paths, store.lookup(), &missing), 4);
    EXPECT_EQ(missing, (std::vector<std::string>{"/gone.ddd"}));
    EXPECT_EQ(index.files, (std::vector<std::string>{"/v/b.ddd", "/v/a.ddd", "/c/open.ddd", "/c/closed.ddd"}));
    ASSERT_EQ(index.trips.size(), 3u);
    EXPECT_EQ(index.trips[0].file, "/v/b.ddd");
    EXPECT_EQ(index.trips[0].nation, 0x0D);  // the first nation of the VIN
    EXPECT_EQ(index.trips[1].start, 30);
    EXPECT_EQ(index.trips[2].source, 'C');
    EXPECT_EQ(index.trips[2].end, 5000);  // the closed record wins
    EXPECT_EQ(index.vehicleFiles.size(), 2u);

    DriverIndex again;
    EXPECT_EQ(rebuildFromFacts(again, paths, store.lookup(), nullptr), 4);
    ASSERT_EQ(again.trips.size(), index.trips.size());
    for (std::size_t i = 0; i < again.trips.size(); ++i) EXPECT_EQ(again.trips[i].file, index.trips[i].file);

    store.broken = "/c/open.ddd";
    EXPECT_EQ(rebuildFromFacts(again, paths, store.lookup(), nullptr), -1);
    EXPECT_TRUE(again.trips.empty());
    EXPECT_EQ(again.fileCount, 0);
    EXPECT_EQ(rebuildFromFacts(again, {}, store.lookup(), nullptr), 0);
}

// Odometers are 3-byte fields; a stored value no field can give (only a damaged store holds one)
// is no reading in the index, never the kilometres left after cutting it to a trip's width.
TEST(StoredFacts, AStoredOdometerNoFieldCanGiveIsNoReading) {
    Store store;
    StoredInsertion wide = insertion(10, 20);
    wide.odometerAtInsertion = (std::uint64_t{1} << 32) + 5;
    wide.odometerAtWithdrawal = (std::uint64_t{1} << 33) + 7;
    store.facts["/v/wide.ddd"] = vehicleUnit("VIN1", {wide});
    store.facts["/v/plain.ddd"] = vehicleUnit("VIN2", {insertion(10, 20)});
    store.facts["/c/wide.ddd"] = card(5000, (std::int64_t{1} << 40) + 9);
    store.facts["/c/wide.ddd"].vehicleUses[0].odometerBegin = -4;
    DriverIndex index;
    ASSERT_EQ(rebuildFromFacts(index, {"/v/wide.ddd", "/v/plain.ddd", "/c/wide.ddd"}, store.lookup(), nullptr), 3);
    ASSERT_EQ(index.trips.size(), 3u);
    EXPECT_EQ(tripKm(index.trips[0]), std::nullopt);
    EXPECT_EQ(tripKm(index.trips[1]), 1u);
    EXPECT_EQ(tripKm(index.trips[2]), std::nullopt);
}

TEST(StoredFacts, EqualCardRecordsKeepTheFirstFileText) {
    Store store;
    store.facts["/b.ddd"] = card(5000);
    store.facts["/a.ddd"] = card(5000);
    store.facts["/a.ddd"].vehicleUses[0].odometerEnd = 200;
    store.facts["/c.ddd"] = card(5000, 999);  // another odometer: the kept record stays
    DriverIndex index;
    rebuildFromFacts(index, {"/b.ddd", "/c.ddd"}, store.lookup(), nullptr);
    ASSERT_EQ(index.trips.size(), 1u);
    EXPECT_EQ(index.trips[0].file, "/b.ddd");
    rebuildFromFacts(index, {"/b.ddd", "/a.ddd"}, store.lookup(), nullptr);
    EXPECT_EQ(index.trips[0].file, "/a.ddd");
}

TEST(StoredFacts, SeedTakesTheFilesOfTheAskedFolders) {
    // Files stored before they were thrown away are no downloads any more.
    const std::vector<std::string> keys{"/fleet/2024/a.ddd", "/fleet/a.ddd", "/Fleet/b.ddd", "/fleetx/c.ddd", "/fleet",
                                        "/fleet/.local/share/Trash/files/t.ddd", "/fleet/.Trash-1000/files/u.ddd"};
    struct Case {
        std::vector<std::string> folders, flat;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {{"/fleet"}, {}, {"/fleet/2024/a.ddd", "/fleet/a.ddd"}},
        {{}, {"/fleet"}, {"/fleet/a.ddd"}},
        {{}, {"/fleet/"}, {"/fleet/a.ddd"}},
        {{"/fleet"}, {"/fleet"}, {"/fleet/2024/a.ddd", "/fleet/a.ddd"}},
        {{"/Fleet"}, {}, {"/Fleet/b.ddd"}},
        {{"", "/"}, {}, {"/Fleet/b.ddd", "/fleet", "/fleet/2024/a.ddd", "/fleet/a.ddd", "/fleetx/c.ddd"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(seedKeys(keys, c.folders, c.flat), c.taken);

    std::vector<std::string> many;
    for (int i = 0; i < 500; ++i) many.push_back((i % 25 == 0 ? "/in/" : "/out/") + std::to_string(i) + ".ddd");
    EXPECT_EQ(seedKeys(many, {"/in"}, {}).size(), 20u);
}

// Every field of a trip, for comparing indexes.
std::string described(const Trip& t) {
    return t.surname.str() + "|" + t.firstNames.str() + "|" + t.cardNumber.str() + "|" + t.vin.str() + "|" +
           t.plate.str() + "|" + std::to_string(t.nation) + "|" + std::to_string(t.slot) + "|" +
           std::to_string(t.start) + "|" + std::to_string(t.end) + "|" + std::to_string(t.odometerBegin) + "|" +
           std::to_string(t.odometerEnd) + "|" + t.source + "|" + t.file.str();
}

// The trips of the files merged one by one, in file order (path and facts, a map's or a list's
// order): the first of equal card, VIN, insertion and withdrawal with its VIN's first known
// nation, then the card trips through CardTripMerge.
template <class Files>
std::vector<std::string> mergedOneByOne(const Files& files) {
    std::map<std::string, std::int32_t> nations;
    for (const auto& [path, f] : files) {
        if (f.card == 0 && f.nationKnown != 0) nations.try_emplace(f.vin, static_cast<std::int32_t>(f.nation));
    }
    std::vector<std::string> out;
    std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> seen;
    CardTripMerge cards;
    for (const auto& [path, f] : files) {
        for (const StoredInsertion& r : f.cardInsertions) {
            if (!seen.emplace(r.cardNumber, f.vin, r.insertion, r.withdrawal).second) continue;
            Trip t{.surname = r.surname,
                   .firstNames = r.firstNames,
                   .cardNumber = r.cardNumber,
                   .vin = f.vin,
                   .plate = f.plate,
                   .file = path,
                   .start = r.insertion,
                   .end = r.withdrawal,
                   .odometerBegin = static_cast<std::int32_t>(r.odometerAtInsertion),
                   .odometerEnd = static_cast<std::int32_t>(r.odometerAtWithdrawal),
                   .nation = nations.count(f.vin) != 0 ? nations[f.vin] : 0,
                   .slot = static_cast<std::int16_t>(r.slot),
                   .source = 'V'};
            out.push_back(described(t));
        }
        for (const StoredVehicleUse& u : f.vehicleUses) {
            cards.add(Trip{.surname = f.surname,
                           .firstNames = f.firstNames,
                           .cardNumber = f.cardNumber,
                           .vin = u.vin,
                           .plate = u.registration,
                           .file = path,
                           .start = u.firstUse,
                           .end = u.lastUse,
                           .odometerBegin = static_cast<std::int32_t>(u.odometerBegin),
                           .odometerEnd = static_cast<std::int32_t>(u.odometerEnd),
                           .nation = static_cast<std::int32_t>(u.nation),
                           .slot = 0,
                           .source = 'C'});
        }
    }
    for (const Trip& t : cards.take()) out.push_back(described(t));
    return out;
}

// The trips of the index against the expected ones, naming the first that differs.
void expectTrips(const DriverIndex& index, const std::vector<std::string>& expected) {
    EXPECT_EQ(index.trips.size(), expected.size());
    for (std::size_t i = 0; i < index.trips.size() && i < expected.size(); ++i) {
        if (described(index.trips[i]) != expected[i]) {
            ADD_FAILURE() << "trip " << i << ": " << described(index.trips[i]) << " where " << expected[i];
            return;
        }
    }
}

// Stores each file's facts in the archive's "finder" section.
void storeFinderFacts(ddd::archive::FileArchive& archive, const std::map<std::string, StoredFacts>& files) {
    for (const auto& entry : files) {
        finderSection(archive)->build(entry.first, ddd::archive::FileStat{1, 1, 1, 1},
                                      [&](ddd::archive::Section::Pools& pools) {
                                          return ddd::archive::encodeFileFactsPooled(entry.second, pools);
                                      });
    }
}

// The seed of the folder from an archive holding the files' facts takes every file and holds exactly
// what merging them one by one in key order gives.
void expectSeedAsMergedOneByOne(const std::map<std::string, StoredFacts>& files, const std::string& folder) {
    ddd::testing::TempDir dir;
    ddd::archive::FileArchive archive(dir.path() / "file_archive");
    storeFinderFacts(archive, files);
    DriverIndex seeded;
    ASSERT_EQ(seeded.seedFromArchive(archive, {folder}, {}, nullptr), static_cast<std::int32_t>(files.size()));
    expectTrips(seeded, mergedOneByOne(files));
}

// Many downloads of three cards and three vehicles that repeat and contradict each other's
// records, `records` in each.
Store overlappingDownloads(int records) {
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::int64_t>((state >> 16) % below);
    };
    Store store;
    for (int i = 0; i < 400; ++i) {
        StoredFacts& f = store.facts["/f/" + std::to_string(next(1000)) + "-" + std::to_string(i) + ".ddd"];
        if (i % 2 == 0) {
            f = vehicleUnit("VIN" + std::to_string(next(3)), {}, next(2) == 0, static_cast<std::uint32_t>(next(4)));
            for (int r = 0; r < records; ++r) {
                f.cardInsertions.push_back({"S" + std::to_string(next(2)), "F", "DX" + std::to_string(next(4)),
                                            static_cast<std::uint32_t>(next(2)), 1000 * next(5),
                                            1000 * next(5) + 500 * next(2), static_cast<std::uint64_t>(next(3)), 9});
            }
        } else {
            f.card = 1;
            f.cardNumber = "DF" + std::to_string(next(3));
            f.surname = "Name" + f.cardNumber;
            for (int r = 0; r < records; ++r) {
                f.vehicleUses.push_back({"P" + std::to_string(next(3)), static_cast<std::uint32_t>(next(2)),
                                         1000 * next(4), next(3) == 0 ? 0 : 1000 * next(6), next(2), next(2),
                                         next(2) == 0 ? "" : "V" + std::to_string(next(3))});
            }
        }
    }
    return store;
}

// The index, rebuilt or seeded from a section of the same facts, holds exactly what merging them
// one by one gives, in the same order: with few records a file, and with more of them than a batch
// looks up ahead and than fill its arrays' first room.
TEST(StoredFacts, ManyOverlappingDownloadsMergeAsOneByOne) {
    for (const int records : {6, 40}) {
        SCOPED_TRACE(records);
        Store store = overlappingDownloads(records);
        std::vector<std::string> paths;
        for (const auto& entry : store.facts) paths.push_back(entry.first);
        const std::vector<std::string> expected = mergedOneByOne(store.facts);
        ASSERT_GT(expected.size(), 50u);
        ASSERT_LT(expected.size(), 400u * static_cast<std::size_t>(records));  // records did repeat

        DriverIndex rebuilt;
        ASSERT_EQ(rebuildFromFacts(rebuilt, paths, store.lookup(), nullptr), 400);
        expectTrips(rebuilt, expected);

        ddd::testing::TempDir dir;
        ddd::archive::FileArchive archive(dir.path() / "file_archive");
        storeFinderFacts(archive, store.facts);
        DriverIndex seeded;
        ASSERT_EQ(seeded.seedFromArchive(archive, {"/f"}, {}, nullptr), 400);
        expectTrips(seeded, expected);
    }
}

// Downloads as an office keeps them: each download of a card or unit repeats the records of the
// one before, some copies lie under names that sort before their originals, a later download
// closes the record an earlier one left open, one copy lacks the VINs, and two cards and two
// units share records byte for byte. The seed, which leaves out what it met before, holds
// exactly what merging the files one by one gives.
TEST(StoredFacts, RepeatedDownloadsSeedAsMergedOneByOne) {
    const auto cardOf = [](const std::string& number, int days, bool vins) {
        StoredFacts f;
        f.card = 1;
        f.identified = 1;
        f.cardNumber = number;
        f.surname = "Name" + number;
        for (int d = 0; d < days; ++d) {
            const std::int64_t start = 86400 * d;
            const std::int64_t end = d + 1 == days ? 0 : start + 3600;
            f.vehicleUses.push_back({"P" + std::to_string(d % 3), 0x0D, start, end, 10 * d, end == 0 ? 0 : 10 * d + 5,
                                     vins ? "V" + std::to_string(d % 3) : ""});
        }
        return f;
    };
    const auto unitOf = [](const std::string& vin, int days) {
        StoredFacts f = vehicleUnit(vin, {}, true, 0x0D);
        for (int d = 0; d < days; ++d) f.cardInsertions.push_back(insertion(86400 * d, d + 1 == days ? 0 : 86400 * d + 60));
        return f;
    };
    struct Case {
        const char* name;
        std::map<std::string, StoredFacts> files;
    };
    const Case cases[] = {
        {"each download one day longer", {{"/f/a1", cardOf("DF1", 3, true)}, {"/f/a2", cardOf("DF1", 4, true)},
                                          {"/f/a3", cardOf("DF1", 5, true)}}},
        {"a copy sorting before its original", {{"/f/b", cardOf("DF1", 4, true)}, {"/f/a", cardOf("DF1", 4, true)},
                                                {"/f/c", cardOf("DF1", 5, true)}}},
        {"a copy without the VINs", {{"/f/a", cardOf("DF1", 4, false)}, {"/f/b", cardOf("DF1", 4, true)},
                                     {"/f/c", cardOf("DF1", 3, false)}}},
        {"two cards sharing records", {{"/f/a", cardOf("DF1", 4, true)}, {"/f/b", cardOf("DF2", 4, true)},
                                       {"/f/c", cardOf("DF1", 5, true)}, {"/f/d", cardOf("DF2", 5, true)},
                                       {"/f/e", cardOf("DF1", 4, true)}}},
        {"units repeating insertions", {{"/f/a", unitOf("W1", 3)}, {"/f/b", unitOf("W1", 4)},
                                        {"/f/c", unitOf("W2", 4)}, {"/f/d", unitOf("W1", 4)},
                                        {"/f/e", cardOf("DF1", 2, true)}}},
        {"a file repeating its own record", {{"/f/a", [&] {
                                                  StoredFacts f = cardOf("DF1", 3, true);
                                                  f.vehicleUses.push_back(f.vehicleUses[0]);
                                                  return f;
                                              }()},
                                             {"/f/b", cardOf("DF1", 3, true)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSeedAsMergedOneByOne(c.files, "/f");
    }
}

// A card's vehicle use: plate, first and last use, odometers, VIN ("" as the first generation
// records it).
StoredVehicleUse use(const std::string& plate, std::int64_t first, std::int64_t last, std::int64_t odometerBegin = 100,
                     std::int64_t odometerEnd = 200, const std::string& vin = "") {
    return {plate, 0x0D, first, last, odometerBegin, odometerEnd, vin};
}

StoredFacts cardDownload(const std::string& number, std::vector<StoredVehicleUse> uses) {
    StoredFacts f;
    f.card = 1;
    f.identified = 1;
    f.cardNumber = number;
    f.surname = "Name" + number;
    f.vehicleUses = std::move(uses);
    return f;
}

// A batch keeps one use of each card, plate and first use as the uses come, dropping a use the
// merge would not keep over the copy before it: the index holds what merging all copies gives,
// whichever order the downloads come in, with each copy named by the file the merge picks.
TEST(StoredFacts, RepeatedUsesKeepTheMergedCopyInEveryOrder) {
    // The rings of both generations: the second's records carry the VIN, the first's do not, and
    // each download repeats most of the one before.
    const auto ring = [](int from, int to, bool vins, int openLast) {
        std::vector<StoredVehicleUse> uses;
        for (int d = from; d < to; ++d) {
            const std::int64_t start = 86400 * d;
            const std::int64_t end = d + 1 == to && openLast != 0 ? 0 : start + 3600;
            uses.push_back(use("P" + std::to_string(d % 3), start, end, 10 * d, end == 0 ? 0 : 10 * d + 5,
                               vins ? "V" + std::to_string(d % 3) : ""));
        }
        return uses;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, StoredFacts>> files;
    };
    const Case cases[] = {
        {"the same use in two downloads",
         {{"/c/a", cardDownload("DF1", {use("B 1", 1000, 2000), use("B 2", 3000, 4000)})},
          {"/c/b", cardDownload("DF1", {use("B 1", 1000, 2000), use("B 2", 3000, 4000), use("B 1", 5000, 6000)})}}},
        {"a use changed from download to download",
         {{"/c/a", cardDownload("DF1", {use("B 1", 1000, 0, 100, 0)})},
          {"/c/b", cardDownload("DF1", {use("B 1", 1000, 2000)})},
          {"/c/c", cardDownload("DF1", {use("B 1", 1000, 2500, 100, 260)})},
          {"/c/d", cardDownload("DF1", {use("B 1", 1000, 2000, 100, 200, "VIN1")})}}},
        {"equal ends, other odometers or nations",
         {{"/c/b", cardDownload("DF1", {use("B 1", 1000, 2000, 100, 200)})},
          {"/c/a", cardDownload("DF1", {use("B 1", 1000, 2000, 100, 999)})},
          {"/c/c", cardDownload("DF1", {{"B 1", 0x11, 1000, 2000, 100, 200, ""}})}}},
        {"a copy whose file sorts first",
         {{"/c/m", cardDownload("DF1", {use("B 1", 1000, 2000), use("B 1", 3000, 0)})},
          {"/c/a", cardDownload("DF1", {use("B 1", 1000, 2000), use("B 1", 3000, 0)})},
          {"/c/z", cardDownload("DF1", {use("B 1", 1000, 2000)})},
          {"/c/b", cardDownload("DF1", {use("B 1", 1000, 2000), use("B 1", 3000, 0)})}}},
        {"overlapping rings of both generations",
         {{"/c/1", cardDownload("DF1", ring(0, 40, false, 1))},
          {"/c/2", cardDownload("DF1", ring(20, 70, true, 1))},
          {"/c/3", cardDownload("DF1", ring(40, 90, false, 0))},
          {"/c/0", cardDownload("DF1", ring(10, 80, true, 0))}}},
        {"one key under two cards, plates and starts",
         {{"/c/a", cardDownload("DF1", {use("B 1", 1000, 2000), use("B 2", 1000, 2000)})},
          {"/c/b", cardDownload("DF2", {use("B 1", 1000, 2500), use("B 1", 1001, 2000)})},
          {"/c/c", cardDownload("DF1", {use("B 1", 1000, 2500), use("B 2", 1000, 0)})}}},
        {"uses decades apart, before 1970, and four on one day",
         {{"/c/a", cardDownload("DF1", {use("B 1", -86400LL * 30000, -86400LL * 30000 + 100), use("B 1", 1000, 2000),
                                        use("B 2", 1000, 2000), use("B 3", 1000, 0), use("B 1", 86400LL * 9000, 0)})},
          {"/c/b", cardDownload("DF1", {use("B 3", 1000, 3000), use("B 1", 86400LL * 9000, 86400LL * 9000 + 50),
                                        use("B 2", 86400LL * 20000, 86400LL * 20000 + 9),
                                        use("B 1", -86400LL * 30000, -86400LL * 30000 + 100)})},
          {"/c/c", cardDownload("DF1", {use("B 2", 1000, 2000, 100, 300), use("B 1", -1, 5), use("B 4", 1000, 2000),
                                        use("B 2", 86400LL * 20000, 86400LL * 20000 + 9, 7, 9)})}}},
        {"a download repeating its own use",
         {{"/c/a", cardDownload("DF1", {use("B 1", 1000, 0), use("B 1", 1000, 2000), use("B 1", 1000, 0)})},
          {"/c/b", cardDownload("DF1", {use("B 1", 1000, 2000, 100, 300)})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> order(c.files.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        Store store;
        for (const auto& [path, facts] : c.files) store.facts[path] = facts;
        do {
            std::vector<std::pair<std::string, StoredFacts>> files;
            std::vector<std::string> paths;
            for (const std::size_t i : order) {
                files.push_back(c.files[i]);
                paths.push_back(c.files[i].first);
            }
            DriverIndex rebuilt;
            ASSERT_EQ(rebuildFromFacts(rebuilt, paths, store.lookup(), nullptr), static_cast<std::int32_t>(paths.size()));
            expectTrips(rebuilt, mergedOneByOne(files));
        } while (std::next_permutation(order.begin(), order.end()));
        // The seed, in the order of the keys.
        expectSeedAsMergedOneByOne(store.facts, "/c");
    }
}

// A batch with room for far more records than it gets (its fresh memory made ready on other
// threads while it is filled) holds exactly what it was given.
TEST(StoredFacts, ABatchWithRoomToSpareHoldsWhatItGot) {
    const Store store = overlappingDownloads(6);
    FactsBatch batch;
    batch.reserve(store.facts.size(), 300000, 300000);
    for (const auto& [path, facts] : store.facts) batch.add(path, facts);
    DriverIndex index;
    installFacts(index, std::move(batch));
    expectTrips(index, mergedOneByOne(store.facts));

    FactsBatch unused;  // let go unfilled while its memory is being made ready
    unused.reserve(10, 300000, 300000);
}

}  // namespace
