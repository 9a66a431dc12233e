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

void FactsBatch::reserve(std::size_t files, std::size_t records) {
    files_.reserve(files);
    trips_.reserve(records);
}

void FactsBatch::addUse(const VehicleUse& use) {
    const File& file = files_.back();
    Trip& trip = trips_.emplace_back();
    trip.surname = file.surname;
    trip.firstNames = file.firstNames;
    trip.cardNumber = file.cardNumber;
    trip.plate = use.registration;
    trip.nation = static_cast<std::int32_t>(use.nation);
    trip.start = use.firstUse;
    trip.end = use.lastUse;
    trip.odometerBegin = use.odometerBegin;
    trip.odometerEnd = use.odometerEnd;
    trip.source = 'C';
    trip.file = file.path;
}

void FactsBatch::addInsertion(const Insertion& record) {
    const File& file = files_.back();
    Trip& trip = trips_.emplace_back();
    trip.surname = record.surname;
    trip.firstNames = record.firstNames;
    trip.cardNumber = record.cardNumber;
    trip.vin = file.vin;
    trip.plate = file.plate;
    trip.slot = static_cast<std::int32_t>(record.slot);
    trip.start = record.insertion;
    trip.end = record.withdrawal;
    trip.odometerBegin = record.odometerAtInsertion;
    trip.odometerEnd = record.odometerAtWithdrawal;
    trip.source = 'V';
    trip.file = file.path;
}

void FactsBatch::add(SharedText path, const StoredFacts& facts) {
    File file;
    file.path = std::move(path);
    file.card = facts.card != 0;
    if (file.card) {
        file.surname = text(facts.surname);
        file.firstNames = text(facts.firstNames);
        file.cardNumber = text(facts.cardNumber);
    } else {
        file.vin = text(facts.vin);
        file.plate = text(facts.plate);
        file.nationKnown = facts.nationKnown != 0;
        file.nation = static_cast<std::int32_t>(facts.nation);
    }
    addFile(std::move(file));
    for (const StoredVehicleUse& use : facts.vehicleUses) {
        addUse(VehicleUse{text(use.registration), use.nation, use.firstUse, use.lastUse, use.odometerBegin,
                          use.odometerEnd});
    }
    for (const StoredInsertion& record : facts.cardInsertions) {
        addInsertion(Insertion{text(record.surname), text(record.firstNames), text(record.cardNumber), record.slot,
                               record.insertion, record.withdrawal,
                               static_cast<std::int64_t>(record.odometerAtInsertion),
                               static_cast<std::int64_t>(record.odometerAtWithdrawal)});
    }
}

namespace {

// A card insertion of a vehicle unit: card number, VIN, insertion and withdrawal. The texts of
// one batch compare by identity.
struct InsertionKey {
    const void* card = nullptr;
    const void* vin = nullptr;
    std::int64_t in = 0;
    std::int64_t out = 0;
    bool operator==(const InsertionKey&) const = default;
};

// A vehicle use of a card: card number, plate and first use.
struct UseKey {
    const void* card = nullptr;
    const void* plate = nullptr;
    std::int64_t start = 0;
    bool operator==(const UseKey&) const = default;
};

struct BatchKeyHash {
    static std::size_t mix(std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
    }
    static std::size_t of(const void* p) { return std::hash<const void*>()(p); }
    static std::size_t of(std::int64_t v) { return std::hash<std::int64_t>()(v); }
    std::size_t operator()(const InsertionKey& k) const {
        return mix(mix(mix(of(k.card), of(k.vin)), of(k.in)), of(k.out));
    }
    std::size_t operator()(const UseKey& k) const { return mix(mix(of(k.card), of(k.plate)), of(k.start)); }
};

// The rank of each text of the list in the order of the texts themselves, by identity: sorting
// by rank sorts by text without comparing texts again.
std::unordered_map<const void*, std::uint32_t> textRanks(std::vector<SharedText> texts) {
    std::sort(texts.begin(), texts.end(), [](const SharedText& a, const SharedText& b) {
        return a.identity() != b.identity() && a.str() < b.str();
    });
    std::unordered_map<const void*, std::uint32_t> ranks;
    ranks.reserve(texts.size());
    for (const SharedText& text : texts) ranks.try_emplace(text.identity(), static_cast<std::uint32_t>(ranks.size()));
    return ranks;
}

// The card trips kept, ordered by card number, plate and first use.
void sortCardTrips(const std::vector<Trip>& trips, std::vector<std::size_t>& kept) {
    std::vector<SharedText> cards;
    std::vector<SharedText> plates;
    std::unordered_set<const void*> seenCard;
    std::unordered_set<const void*> seenPlate;
    for (const std::size_t i : kept) {
        if (seenCard.insert(trips[i].cardNumber.identity()).second) cards.push_back(trips[i].cardNumber);
        if (seenPlate.insert(trips[i].plate.identity()).second) plates.push_back(trips[i].plate);
    }
    const auto cardRank = textRanks(std::move(cards));
    const auto plateRank = textRanks(std::move(plates));
    struct Ordered {
        std::uint32_t card;
        std::uint32_t plate;
        std::int64_t start;
        std::size_t trip;
    };
    std::vector<Ordered> order;
    order.reserve(kept.size());
    for (const std::size_t i : kept) {
        order.push_back(Ordered{cardRank.at(trips[i].cardNumber.identity()), plateRank.at(trips[i].plate.identity()),
                                trips[i].start, i});
    }
    std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
        return std::tie(a.card, a.plate, a.start) < std::tie(b.card, b.plate, b.start);
    });
    for (std::size_t k = 0; k < order.size(); ++k) kept[k] = order[k].trip;
}

}  // namespace

void installFacts(DriverIndex& index, FactsBatch&& batch) {
    std::unordered_map<const void*, std::int32_t> nations;
    std::vector<VehicleFile> vehicleFiles;
    index.files.clear();
    index.files.reserve(batch.files_.size());
    for (const FactsBatch::File& file : batch.files_) {
        index.files.push_back(file.path.str());
        if (file.card) continue;
        vehicleFiles.push_back(VehicleFile{file.path.str(), file.vin.str(), file.plate.str()});
        if (file.nationKnown) nations.try_emplace(file.vin.identity(), file.nation);
    }
    // The trips are sorted in place: vehicle-unit trips kept where they are, card trips merged
    // and moved behind them, so that a large seed holds its trips once.
    std::vector<Trip>& trips = batch.trips_;
    const std::size_t cardTrips =
        static_cast<std::size_t>(std::count_if(trips.begin(), trips.end(), [](const Trip& t) { return t.source == 'C'; }));
    std::unordered_set<InsertionKey, BatchKeyHash> seen;
    std::unordered_map<UseKey, std::size_t, BatchKeyHash> useAt;
    std::vector<std::size_t> kept;
    std::vector<std::uint8_t> keepHere(trips.size(), 0);
    seen.reserve(trips.size() - cardTrips);
    useAt.reserve(cardTrips);
    kept.reserve(cardTrips);
    for (std::size_t i = 0; i < trips.size(); ++i) {
        Trip& trip = trips[i];
        if (trip.source == 'C') {
            const auto [at, added] =
                useAt.try_emplace(UseKey{trip.cardNumber.identity(), trip.plate.identity(), trip.start}, kept.size());
            if (added) {
                kept.push_back(i);
            } else if (replacesCardTrip(trips[kept[at->second]], trip)) {
                kept[at->second] = i;
            }
            continue;
        }
        if (!seen.insert(InsertionKey{trip.cardNumber.identity(), trip.vin.identity(), trip.start, trip.end}).second)
            continue;
        const auto nation = nations.find(trip.vin.identity());
        trip.nation = nation == nations.end() ? 0 : nation->second;
        keepHere[i] = 1;
    }
    sortCardTrips(trips, kept);
    std::vector<Trip> merged;
    merged.reserve(kept.size());
    for (const std::size_t i : kept) merged.push_back(std::move(trips[i]));
    std::size_t placed = 0;
    for (std::size_t i = 0; i < trips.size(); ++i) {
        if (keepHere[i] == 0) continue;
        if (i != placed) trips[placed] = std::move(trips[i]);
        ++placed;
    }
    trips.resize(placed);
    for (Trip& trip : merged) trips.push_back(std::move(trip));
    index.trips = std::move(trips);
    index.fileCount = static_cast<std::int32_t>(batch.files_.size());
    index.appendVehicleFiles(vehicleFiles);
}

void appendFacts(DriverIndex& index, FactsBatch&& batch) {
    DriverIndex part;
    installFacts(part, std::move(batch));
    for (Trip& trip : part.trips) index.trips.push_back(std::move(trip));
    for (std::string& file : part.files) index.files.push_back(std::move(file));
    index.fileCount += part.fileCount;
    index.appendVehicleFiles(part.vehicleFiles);
}

std::int32_t rebuildFromFacts(DriverIndex& index, const std::vector<std::string>& paths, const FactsLookup& lookup,
                              std::vector<std::string>* missing) {
    index.clear();
    if (paths.empty()) return 0;
    FactsBatch batch;
    for (const std::string& path : paths) {
        StoredFacts one;
        switch (lookup(path, one)) {
            case FactsFound::found:
                batch.add(path, one);
                break;
            case FactsFound::missing:
                if (missing != nullptr) missing->push_back(path);
                break;
            case FactsFound::undecodable:
                index.clear();
                return -1;
        }
    }
    installFacts(index, std::move(batch));
    return index.fileCount;
}

SeedFolders::SeedFolders(const std::vector<std::string>& folders, const std::vector<std::string>& flatFolders) {
    for (const std::string& folder : folders) {
        if (!folder.empty()) deep_.push_back(folderText(folder));
    }
    for (const std::string& folder : flatFolders) {
        if (!folder.empty()) flat_.push_back(folderText(folder));
    }
}

bool SeedFolders::takes(const std::string& key) const {
    return std::any_of(deep_.begin(), deep_.end(), [&](const std::string& f) { return isUnderFolder(key, f); }) ||
           std::any_of(flat_.begin(), flat_.end(), [&](const std::string& f) { return isDirectlyUnder(key, f); });
}

std::vector<std::string> seedKeys(const std::vector<std::string>& keys, const std::vector<std::string>& folders,
                                  const std::vector<std::string>& flatFolders) {
    const SeedFolders seed(folders, flatFolders);
    std::vector<std::string> taken;
    for (const std::string& key : keys) {
        if (seed.takes(key)) taken.push_back(key);
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

}  // namespace ddd::finder
