#include "ddd/finder/StoredFacts.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

namespace {

// A card insertion of a vehicle unit: card number, VIN, insertion and withdrawal.
struct InsertionKey {
    std::string_view card;
    std::string_view vin;
    std::int64_t in = 0;
    std::int64_t out = 0;
    bool operator==(const InsertionKey&) const = default;
};

// A vehicle use of a card: card number, plate and first use.
struct UseKey {
    std::string_view card;
    std::string_view plate;
    std::int64_t start = 0;
    bool operator==(const UseKey&) const = default;
};

struct KeyHash {
    static std::size_t mix(std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
    }
    std::size_t operator()(const InsertionKey& k) const {
        const std::hash<std::string_view> text;
        return mix(mix(mix(text(k.card), text(k.vin)), std::hash<std::int64_t>()(k.in)), std::hash<std::int64_t>()(k.out));
    }
    std::size_t operator()(const UseKey& k) const {
        const std::hash<std::string_view> text;
        return mix(mix(text(k.card), text(k.plate)), std::hash<std::int64_t>()(k.start));
    }
};

// One vehicle use kept for a card trip, with the file it came from.
struct KeptUse {
    const StoredFacts* card = nullptr;
    const StoredVehicleUse* use = nullptr;
    std::size_t file = 0;
};

CardTripEdge edgeOf(const KeptUse& kept, const std::vector<std::string>& files) {
    return CardTripEdge{kept.use->lastUse, kept.use->odometerBegin, kept.use->odometerEnd,
                        static_cast<std::int32_t>(kept.use->nation), 0, files[kept.file]};
}

}  // namespace

void installFacts(DriverIndex& index, const std::vector<std::string>& files, const std::vector<StoredFacts>& facts) {
    std::unordered_map<std::string_view, std::int32_t> nations;
    std::unordered_set<InsertionKey, KeyHash> seen;
    std::unordered_map<UseKey, std::size_t, KeyHash> useAt;
    std::vector<KeptUse> uses;
    std::vector<Trip> vuTrips;
    std::vector<VehicleFile> vehicleFiles;
    std::size_t insertions = 0;
    std::size_t vehicleUses = 0;
    for (const StoredFacts& f : facts) {
        insertions += f.cardInsertions.size();
        vehicleUses += f.vehicleUses.size();
    }
    seen.reserve(insertions);
    // Room for the card trips too: the vehicle trips become the index's list, which would
    // otherwise move every trip once more when the card trips are added.
    vuTrips.reserve(insertions + vehicleUses);
    useAt.reserve(vehicleUses);
    uses.reserve(vehicleUses);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const StoredFacts& f = facts[i];
        if (f.card) {
            for (const StoredVehicleUse& use : f.vehicleUses) {
                const KeptUse incoming{&f, &use, i};
                const auto [at, added] = useAt.try_emplace(UseKey{f.cardNumber, use.registration, use.firstUse}, uses.size());
                if (added) {
                    uses.push_back(incoming);
                } else if (replacesCardTrip(edgeOf(uses[at->second], files), edgeOf(incoming, files))) {
                    uses[at->second] = incoming;
                }
            }
            continue;
        }
        vehicleFiles.push_back(VehicleFile{files[i], f.vin, f.plate});
        if (f.nationKnown) nations.try_emplace(f.vin, static_cast<std::int32_t>(f.nation));
        for (const StoredInsertion& record : f.cardInsertions) {
            if (!seen.insert(InsertionKey{record.cardNumber, f.vin, record.insertion, record.withdrawal}).second) continue;
            vuTrips.push_back(vehicleTrip(f, record, files[i]));
        }
    }
    for (Trip& trip : vuTrips) {
        const auto nation = nations.find(trip.vin);
        trip.nation = nation == nations.end() ? 0 : nation->second;
    }
    std::sort(uses.begin(), uses.end(), [](const KeptUse& a, const KeptUse& b) {
        return std::make_tuple(std::string_view(a.card->cardNumber), std::string_view(a.use->registration),
                               a.use->firstUse) <
               std::make_tuple(std::string_view(b.card->cardNumber), std::string_view(b.use->registration),
                               b.use->firstUse);
    });
    index.trips = std::move(vuTrips);
    for (const KeptUse& kept : uses) index.trips.push_back(cardTrip(*kept.card, *kept.use, files[kept.file]));
    index.files = files;
    index.fileCount = static_cast<std::int32_t>(files.size());
    index.appendVehicleFiles(vehicleFiles);
}

void appendFacts(DriverIndex& index, const std::vector<std::string>& files, const std::vector<StoredFacts>& facts) {
    DriverIndex part;
    installFacts(part, files, facts);
    for (Trip& trip : part.trips) index.trips.push_back(std::move(trip));
    for (std::string& file : part.files) index.files.push_back(std::move(file));
    index.fileCount += part.fileCount;
    index.appendVehicleFiles(part.vehicleFiles);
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
