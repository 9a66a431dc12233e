// Indexes built from stored facts alone: which stored files a seed takes, how repeated records
// of several downloads merge, and what an undecodable entry does.
#include <gtest/gtest.h>

#include <map>

#include "ddd/finder/StoredFacts.h"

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
    f.vehicleUses = {{"B X 1", 0x0D, 1000, lastUse, 100, odometerEnd}};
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
    const std::vector<std::string> keys{"/fleet/2024/a.ddd", "/fleet/a.ddd", "/Fleet/b.ddd", "/fleetx/c.ddd", "/fleet"};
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

}  // namespace
