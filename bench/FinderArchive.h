#pragma once

// A "finder" archive section of downloads as a large fleet's folders leave it: half vehicle units
// with 17 card insertions, half driver cards with 17 vehicle uses (each with its VIN, as a
// second-generation card records it), over 5,000 drivers and 500 vehicles; file i is
// "<prefix>/d<i % 5>/f<i>.ddd". Shared by the finder's benchmarks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/finder/StoredFacts.h"

namespace ddd::bench {

inline std::string fleetPlate(int vehicle) { return "B-QV " + std::to_string(1000 + vehicle); }
inline std::string fleetVin(int vehicle) { return "WDB00000000" + std::to_string(100000 + vehicle); }

// The head of a fleet driver's card download and of a fleet vehicle's unit download.
inline finder::StoredFacts fleetCard(int driver) {
    finder::StoredFacts facts;
    facts.card = 1;
    facts.identified = 1;
    facts.cardNumber = "DF" + std::to_string(10000000 + driver);
    facts.surname = "Fahrer" + std::to_string(driver);
    facts.firstNames = "Vorname";
    return facts;
}
inline finder::StoredFacts fleetUnit(int vehicle) {
    finder::StoredFacts facts;
    facts.vin = fleetVin(vehicle);
    facts.plate = fleetPlate(vehicle);
    facts.nationKnown = 1;
    facts.nation = 0x0D;
    return facts;
}

// Stores download i's facts as "<prefix>/d<i % 5>/f<i>.ddd" and adds its path.
inline void buildFleetEntry(archive::Section& section, int i, const finder::StoredFacts& facts,
                            const std::string& prefix, std::vector<std::string>& paths) {
    std::string path = prefix + "/d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".ddd";
    section.build(path, archive::FileStat{1000, i, 1, static_cast<std::uint64_t>(i)},
                  [&](archive::Section::Pools& pools) { return archive::encodeFileFactsPooled(facts, pools); });
    paths.push_back(std::move(path));
}

// Builds the entries into the archive's "finder" section (unsaved) and answers their paths, sorted.
inline std::vector<std::string> fillFinderSection(archive::FileArchive& archive, int files,
                                                  const std::string& prefix = {}) {
    constexpr std::int64_t kStart = 1546300800;  // 2019-01-01
    const auto section = finder::finderSection(archive);
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) {
        finder::StoredFacts facts;
        if (i % 2 == 0) {
            facts = fleetUnit(i % 500);
            for (int r = 0; r < 17; ++r) {
                const int driver = (i * 17 + r) % 5000;
                const std::int64_t start = kStart + (static_cast<std::int64_t>(i) * 17 + r) * 157;
                facts.cardInsertions.push_back({"Fahrer" + std::to_string(driver), "Vorname",
                                                "DF" + std::to_string(10000000 + driver), 0, start, start + 28800,
                                                1000, 1200});
            }
        } else {
            facts = fleetCard(i % 5000);
            for (int r = 0; r < 17; ++r) {
                const std::int64_t start = kStart + (static_cast<std::int64_t>(i) * 17 + r) * 157;
                facts.vehicleUses.push_back({fleetPlate((i + r) % 500), 0x0D, start, start + 28800, 1000, 1200,
                                              fleetVin((i + r) % 500)});
            }
        }
        buildFleetEntry(*section, i, facts, prefix, paths);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}


// A "finder" section as an office's years of regular downloads leave it, where each download
// repeats most of the one before: half driver cards, each download of a card (every 28 days)
// holding the card's newest 200 vehicle uses (one a day, each with its VIN as a
// second-generation card records it, the newest still open), half vehicle units, each download
// (every 28 days) holding the unit's card insertions of its last 84 days (two a day). 40
// downloads of each card and unit; file i is "<prefix>/d<i % 5>/f<i>.ddd". Answers the paths,
// sorted.
inline std::vector<std::string> fillDownloadHistorySection(archive::FileArchive& archive, int files,
                                                           const std::string& prefix = {}) {
    constexpr std::int64_t kStart = 1546300800;  // 2019-01-01
    constexpr std::int64_t kDay = 86400;
    constexpr int kDownloads = 40;
    constexpr int kUsesHeld = 200;
    constexpr int kDaysHeld = 84;
    const auto section = finder::finderSection(archive);
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) {
        const int owner = i / 2 / kDownloads;            // the card's driver or the unit's vehicle
        const int day = 200 + (i / 2 % kDownloads) * 28;  // the download's day since kStart
        finder::StoredFacts facts;
        if (i % 2 == 0) {
            const int vehicle = owner % 500;
            facts = fleetUnit(vehicle);
            for (int d = day - kDaysHeld; d < day; ++d) {
                for (int shift = 0; shift < 2; ++shift) {
                    const int driver = (vehicle * 3 + d + shift) % 5000;
                    const std::int64_t start = kStart + d * kDay + shift * 43200 + vehicle * 60;
                    const std::uint64_t odometer = 1000 + static_cast<std::uint64_t>(d) * 400;
                    facts.cardInsertions.push_back({"Fahrer" + std::to_string(driver), "Vorname",
                                                    "DF" + std::to_string(10000000 + driver), 0, start,
                                                    start + 36000, odometer, odometer + 350});
                }
            }
        } else {
            const int driver = owner % 5000;
            facts = fleetCard(driver);
            for (int d = day - kUsesHeld; d < day; ++d) {
                const int vehicle = (driver * 7 + d / 5) % 500;
                const std::int64_t start = kStart + d * kDay + driver * 60;
                const std::int64_t end = d + 1 == day ? 0 : start + 36000;  // the newest still open
                const std::int64_t odometer = 1000 + static_cast<std::int64_t>(d) * 400;
                facts.vehicleUses.push_back({fleetPlate(vehicle), 0x0D, start, end, odometer,
                                             end == 0 ? 0 : odometer + 350, fleetVin(vehicle)});
            }
        }
        buildFleetEntry(*section, i, facts, prefix, paths);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace ddd::bench
