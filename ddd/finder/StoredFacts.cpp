#include "ddd/finder/StoredFacts.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>
#include <unordered_map>

#include "ddd/finder/TripMerge.h"
#include "ddd/walk/PathText.h"

namespace ddd::finder {

namespace {

// The folder text as the seed compares it: trailing separators cut ("/" stays).
std::string folderText(const std::string& text) { return walk::trimmedPath(std::filesystem::path(text)).native(); }

bool isUnderFolder(const std::string& key, const std::string& folder) {
    return key.size() > folder.size() && walk::keyIsSameOrInside(folder, key);
}

bool isDirectlyUnder(const std::string& key, const std::string& folder) {
    if (!isUnderFolder(key, folder)) return false;
    std::size_t pos = folder.size();
    while (pos < key.size() && key[pos] == '/') ++pos;
    return pos < key.size() && key.find('/', pos) == std::string::npos;
}

}  // namespace

Trip cardTrip(const StoredFacts& card, const StoredVehicleUse& use, const std::string& file) {
    Trip trip;
    trip.surname = card.surname;
    trip.firstNames = card.firstNames;
    trip.cardNumber = card.cardNumber;
    trip.plate = use.registration;
    trip.nation = static_cast<std::int32_t>(use.nation);
    trip.start = use.firstUse;
    trip.end = use.lastUse;
    trip.odometerBegin = use.odometerBegin;
    trip.odometerEnd = use.odometerEnd;
    trip.source = 'C';
    trip.file = file;
    return trip;
}

Trip vehicleTrip(const StoredFacts& unit, const StoredInsertion& record, const std::string& file) {
    Trip trip;
    trip.surname = record.surname;
    trip.firstNames = record.firstNames;
    trip.cardNumber = record.cardNumber;
    trip.vin = unit.vin;
    trip.plate = unit.plate;
    trip.slot = static_cast<std::int32_t>(record.slot);
    trip.start = record.insertion;
    trip.end = record.withdrawal;
    trip.odometerBegin = static_cast<std::int64_t>(record.odometerAtInsertion);
    trip.odometerEnd = static_cast<std::int64_t>(record.odometerAtWithdrawal);
    trip.source = 'V';
    trip.file = file;
    return trip;
}

void installFacts(DriverIndex& index, const std::vector<std::string>& files, const std::vector<StoredFacts>& facts) {
    std::unordered_map<std::string, std::int32_t> nations;
    std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> seen;
    std::vector<Trip> vuTrips;
    std::vector<VehicleFile> vehicleFiles;
    CardTripMerge cards;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const StoredFacts& f = facts[i];
        if (f.card) {
            for (const StoredVehicleUse& use : f.vehicleUses) cards.add(cardTrip(f, use, files[i]));
            continue;
        }
        vehicleFiles.push_back(VehicleFile{files[i], f.vin, f.plate});
        if (f.nationKnown) nations.try_emplace(f.vin, static_cast<std::int32_t>(f.nation));
        for (const StoredInsertion& record : f.cardInsertions) {
            if (!seen.emplace(record.cardNumber, f.vin, record.insertion, record.withdrawal).second) continue;
            vuTrips.push_back(vehicleTrip(f, record, files[i]));
        }
    }
    for (Trip& trip : vuTrips) {
        const auto nation = nations.find(trip.vin);
        trip.nation = nation == nations.end() ? 0 : nation->second;
    }
    index.trips = std::move(vuTrips);
    for (Trip& trip : cards.take()) index.trips.push_back(std::move(trip));
    index.files = files;
    index.fileCount = static_cast<std::int32_t>(files.size());
    index.appendVehicleFiles(vehicleFiles);
}

std::int32_t rebuildFromFacts(DriverIndex& index, const std::vector<std::string>& paths, const FactsLookup& lookup,
                              std::vector<std::string>* missing) {
    index.clear();
    if (paths.empty()) return 0;
    std::vector<std::string> found;
    std::vector<StoredFacts> facts;
    for (const std::string& path : paths) {
        StoredFacts one;
        switch (lookup(path, one)) {
            case FactsFound::found:
                found.push_back(path);
                facts.push_back(std::move(one));
                break;
            case FactsFound::missing:
                if (missing != nullptr) missing->push_back(path);
                break;
            case FactsFound::undecodable:
                index.clear();
                return -1;
        }
    }
    installFacts(index, found, facts);
    return index.fileCount;
}

std::vector<std::string> seedKeys(const std::vector<std::string>& keys, const std::vector<std::string>& folders,
                                  const std::vector<std::string>& flatFolders) {
    std::vector<std::string> deep;
    std::vector<std::string> flat;
    for (const std::string& folder : folders) {
        if (!folder.empty()) deep.push_back(folderText(folder));
    }
    for (const std::string& folder : flatFolders) {
        if (!folder.empty()) flat.push_back(folderText(folder));
    }
    std::vector<std::string> taken;
    for (const std::string& key : keys) {
        const bool inFolder = std::any_of(deep.begin(), deep.end(), [&](const std::string& f) { return isUnderFolder(key, f); }) ||
                              std::any_of(flat.begin(), flat.end(), [&](const std::string& f) { return isDirectlyUnder(key, f); });
        if (inFolder) taken.push_back(key);
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

}  // namespace ddd::finder
