/*
 * Groups the facts of examined downloads into four ordered maps and turns those maps into sorted
 * JSON lists. addFileToDirectory sends a card download to the driver and card-vehicle maps, and a
 * unit download to the vehicle and unit-driver maps. visitDirectoryRows then reconciles the two
 * sides: it folds plate rows into VIN rows and leaves out what the other kind of download already
 * covers. It does not change the maps, so rows can be counted while files are still being added.
 * Set-aside rows have to be named before directoryListJson, which copies the rows it prints.
 */
#include "ddd/app/search/DirectoryRows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardFields.h"

namespace ddd::app {

namespace {

// An empty row.key marks a row that operator[] has just made, so its key fields are filled once.
// The identification is the key without its first two characters, and it is what
// visitDirectoryRows compares with the card numbers of unit downloads; a key of 16 characters
// leaves 14.
DirectoryDriverRow& driverRow(DirectoryMaps& maps, const std::string& key) {
    DirectoryDriverRow& row = maps.drivers[key];
    if (row.key.empty()) {
        row.key = key;
        row.cardIdentification = key.size() > 2 ? key.substr(2) : std::string();
    }
    return row;
}

}  // namespace

void addFileToDirectory(DirectoryMaps& maps, const std::string& path, const archive::FileLabel& corpus,
                        const archive::SortFacts& label, const archive::FileFacts& finder) {
    if (corpus.card && (label.driverCard || corpus.cut)) {
        DirectoryDriverRow& row = driverRow(maps, corpus.key);
        row.files += 1;
        if (!label.driverCard) {
            // A cut download is the driver's, as in every scan, and incomplete; it names no one,
            // so a whole download gives the row its name, card and path when there is one. A
            // file of several cards' downloads counts so in each of their drivers' rows.
            const auto incomplete = [&path](DirectoryDriverRow& r) {
                r.incomplete += 1;
                if (r.path.empty()) r.path = path;
            };
            incomplete(row);
            for (const std::string& key : corpus.otherKeys) {
                DirectoryDriverRow& other = driverRow(maps, key);
                other.files += 1;
                incomplete(other);
            }
            return;
        }
        const std::int64_t t = label.cardTime;
        // files already counts this download, so the equality holds when all earlier ones were
        // incomplete: after two cut files the first whole one gives 3 == 2 + 1, the next gives 4
        // against 3. Without it a whole download with time 0 could lose to the path a cut file
        // left in the row.
        const bool firstWhole = row.files == row.incomplete + 1;
        if (firstWhole || t > row.newest || (t == row.newest && path > row.path)) {
            row.newest = t;
            row.path = path;
            row.name = joinNames(label.firstNames, label.surname);
            row.card = label.cardNumber;
        }
        if (finder.card != 0) {
            for (const archive::CardVehicleUse& use : finder.vehicleUses) {
                const std::string plateKey = identKey(use.registration);
                if (plateKey.empty()) continue;
                DirectoryCardVehicle& vehicle = maps.cardVehicles[plateKey + "|" + std::to_string(use.nation)];
                // This test has to run before the path is inserted and newest is raised, since
                // both are its input. The spelling changes only for a use that starts after
                // everything seen so far: with newest 500, a use from 400 to 600 keeps the plate
                // text and then raises newest to 600.
                if (vehicle.paths.empty() || use.firstUse > vehicle.newest) vehicle.plate = use.registration;
                vehicle.nation = use.nation;
                // A set, because one card file can list several uses of the same vehicle and the
                // set's size becomes the row's file count.
                vehicle.paths.insert(path);
                vehicle.newest = std::max({vehicle.newest, use.firstUse, use.lastUse});
            }
        }
        return;
    }
    // A unit file of two vehicles' downloads is no one vehicle's and names no driver of either.
    if (label.driverCard || !label.vehicleUnit || label.setAside != CardFileFault::none) return;
    const bool vinUsable = !label.vinConflict && hasAlnum(label.vin);
    const bool plateUsable = !label.plateConflict && hasAlnum(label.plate);
    const std::uint32_t nation = finder.nationKnown != 0 ? finder.nation : 0;
    if (vinUsable || plateUsable) {
        // The prefixes keep both kinds of key in one map and are what visitDirectoryRows tells
        // them apart by. A plate key includes the nation, with 0 for an unknown one, so equal
        // plates of two nations start as separate rows.
        const std::string key = vinUsable ? "vin:" + label.vin
                                          : "plate:" + identKey(label.plate) + "|" + std::to_string(nation);
        DirectoryVehicleRow& row = maps.vehicles[key];
        row.files += 1;
        if (!label.framed) row.incomplete += 1;
        const std::int64_t t = std::max(label.currentTime, label.lastDownload);
        if (plateUsable) row.plates.insert(identKey(label.plate));
        // files was raised just above, so 1 means a new row, whose default newest of 0 must not be
        // compared with. A newer file without a usable plate leaves the older plate standing.
        if (row.files == 1 || t > row.newest || (t == row.newest && path > row.newestPath)) {
            row.newest = t;
            row.newestPath = path;
            if (plateUsable) row.plate = label.plate;
            row.vin = vinUsable ? label.vin : std::string();
        }
        // Kept apart from newestPath because the list opens completePath: a newer unframed file
        // moves newest forward but leaves the file to open at the latest framed one.
        if (label.framed &&
            (row.completePath.empty() || t > row.completeTime || (t == row.completeTime && path > row.completePath))) {
            row.completeTime = t;
            row.completePath = path;
        }
        if (row.plate.empty() && plateUsable) row.plate = label.plate;
        if (nation != 0) row.nation = nation;
    }
    // A unit file can hold several insertions of one card; the set makes the file count once per
    // card while each insertion still competes for the newest name.
    std::set<std::string> counted;
    for (const archive::VuCardInsertion& insertion : finder.cardInsertions) {
        if (insertion.cardNumber.empty()) continue;
        DirectoryVuDriver& driver = maps.vuDrivers[insertion.cardNumber];
        if (counted.insert(insertion.cardNumber).second) {
            driver.files += 1;
            if (!label.framed) driver.incomplete += 1;
        }
        // The comparison admits equality so that a withdrawal time of 0 still names a fresh entry,
        // whose newest starts at 0; among equal times the later record wins.
        if (insertion.withdrawal >= driver.newest) {
            driver.newest = insertion.withdrawal;
            driver.name = joinNames(insertion.firstNames, insertion.surname);
            driver.card = insertion.cardNumber;
        }
    }
}

namespace {

void nameRow(DirectoryDriverRow& row, const DriverIdentity& identity) {
    row.name = joinNames(identity.firstNames.text, identity.surname.text);
    row.card = cardNumberText(identity.cardNumber);
}

}  // namespace

void nameSetAsideRow(DirectoryMaps& maps, const std::string& key, const DriverIdentity& identity) {
    const auto row = maps.drivers.find(key);
    if (row != maps.drivers.end() && row->second.name.empty() && row->second.card.empty()) nameRow(row->second, identity);
}

void nameSetAsideRows(DirectoryMaps& maps) {
    for (auto& [key, row] : maps.drivers) {
        // A row without a path has no file to read. The other blank rows cost one identityOfKey
        // call each.
        if (!row.name.empty() || !row.card.empty() || row.path.empty()) continue;
        const std::optional<DriverIdentity> identity = archive::identityOfKey(std::filesystem::path(row.path), key);
        if (identity) nameRow(row, *identity);
    }
}

namespace {

// What the plate-only rows of a vehicle add to the VIN row that carries their plate.
struct FoldedPlateRows {
    std::uint64_t files = 0;
    std::uint64_t incomplete = 0;
    std::int64_t newest = 0;
    std::uint32_t nation = 0;  // the first nation of a folded row that has one
};

// Walks the rows the maps make, in list order, without copying them: each driver row of a card
// download, each driver seen only in vehicle-unit downloads, each vehicle row (with what the
// plate-only rows folded into it add, or null) and each vehicle seen only on cards. Both the
// counting after every chunk and the final lists go through here, so they cannot disagree.
template <class OnDriver, class OnVuDriver, class OnVehicle, class OnCardVehicle>
void visitDirectoryRows(const DirectoryMaps& maps, OnDriver onDriver, OnVuDriver onVuDriver, OnVehicle onVehicle,
                        OnCardVehicle onCardVehicle) {
    const auto isVin = [](const std::string& key) { return key.compare(0, 4, "vin:") == 0; };
    const auto isPlate = [](const std::string& key) { return key.compare(0, 6, "plate:") == 0; };

    // A plate carried by a VIN row belongs to the first such row in key order; rows known by
    // that plate alone are folded into it.
    std::unordered_map<std::string_view, const std::string*> owners;
    // The map is ordered and emplace keeps an existing entry, which is what makes the first VIN
    // row in key order the owner. The views and pointers refer to strings inside maps, so maps
    // must not change during the visit.
    for (const auto& [key, row] : maps.vehicles) {
        if (!isVin(key)) continue;
        for (const std::string& plate : row.plates) owners.emplace(plate, &key);
    }
    std::unordered_map<const std::string*, FoldedPlateRows> folded;
    std::unordered_set<const std::string*> foldedKeys;
    for (const auto& [key, row] : maps.vehicles) {
        if (!isPlate(key)) continue;
        // Position 6 is just past the prefix: for plate:AB123|13 the bar is at 11, so ident is the
        // 5 characters AB123. The nation is not part of the match.
        const std::size_t bar = key.find('|', 6);
        const std::string_view ident =
            std::string_view(key).substr(6, bar == std::string::npos ? std::string::npos : bar - 6);
        const auto owner = owners.find(ident);
        if (owner == owners.end()) continue;
        const auto [at, first] = folded.try_emplace(owner->second);
        FoldedPlateRows& into = at->second;
        into.files += row.files;
        into.incomplete += row.incomplete;
        // The first folded row sets newest outright, so the default 0 does not take part in the
        // maximum.
        into.newest = first ? row.newest : std::max(into.newest, row.newest);
        if (into.nation == 0) into.nation = row.nation;
        foldedKeys.insert(&key);
    }

    std::unordered_set<std::string_view> cardIds;
    cardIds.reserve(maps.drivers.size());
    for (const auto& [key, row] : maps.drivers) {
        onDriver(row);
        cardIds.insert(row.cardIdentification);
    }
    for (const auto& [key, driver] : maps.vuDrivers) {
        // A driver with a card row is left out here, and the unit files' counts are not added to
        // that card row.
        if (cardIds.count(key) == 0) onVuDriver(driver);
    }

    // A vehicle seen on cards only gets a row when no vehicle row carries its plate.
    std::unordered_set<std::string_view> knownPlates;
    for (const auto& [key, row] : maps.vehicles) {
        // Skipping a folded row loses no plate, because its owner carries the same one and adds it
        // to knownPlates.
        if (foldedKeys.count(&key) != 0) continue;
        const auto f = folded.find(&key);
        onVehicle(row, f == folded.end() ? nullptr : &f->second);
        for (const std::string& plate : row.plates) knownPlates.insert(plate);
    }
    for (const auto& [key, vehicle] : maps.cardVehicles) {
        // Only the part before the bar is compared, so AB123|13 is covered by a vehicle row with
        // plate AB123 of whatever nation.
        if (knownPlates.count(std::string_view(key).substr(0, key.find('|'))) == 0) onCardVehicle(vehicle);
    }
}

}  // namespace

DirectoryRowCounts countDirectoryRows(const DirectoryMaps& maps) {
    DirectoryRowCounts counts;
    const auto driver = [&](const auto&) { ++counts.drivers; };
    visitDirectoryRows(maps, driver, driver, [&](const DirectoryVehicleRow&, const FoldedPlateRows*) { ++counts.vehicles; },
                       [&](const DirectoryCardVehicle&) { ++counts.vehicles; });
    return counts;
}

void buildDirectoryRows(const DirectoryMaps& maps, std::vector<DirectoryDriverRow>& drivers,
                        std::vector<DirectoryVehicleRow>& vehicles) {
    drivers.clear();
    vehicles.clear();
    drivers.reserve(maps.drivers.size() + maps.vuDrivers.size());
    vehicles.reserve(maps.vehicles.size() + maps.cardVehicles.size());
    visitDirectoryRows(
        maps, [&](const DirectoryDriverRow& row) { drivers.push_back(row); },
        [&](const DirectoryVuDriver& driver) {
            // path and key stay empty, because a driver known from units alone has no card
            // download to open.
            DirectoryDriverRow row;
            row.name = driver.name;
            row.card = driver.card;
            row.files = driver.files;
            row.incomplete = driver.incomplete;
            row.newest = driver.newest;
            row.onlyVehicleData = true;
            drivers.push_back(std::move(row));
        },
        [&](const DirectoryVehicleRow& source, const FoldedPlateRows* plateRows) {
            // The folding is applied to the copy; writing it into the map would add the same files
            // again at the next visit.
            DirectoryVehicleRow& row = vehicles.emplace_back(source);
            if (plateRows == nullptr) return;
            row.files += plateRows->files;
            row.incomplete += plateRows->incomplete;
            row.newest = std::max(row.newest, plateRows->newest);
            if (row.nation == 0) row.nation = plateRows->nation;
        },
        [&](const DirectoryCardVehicle& vehicle) {
            DirectoryVehicleRow row;
            row.plate = vehicle.plate;
            row.nation = vehicle.nation;
            row.files = vehicle.paths.size();
            row.newest = vehicle.newest;
            row.onlyCardData = true;
            vehicles.push_back(std::move(row));
        });
}

// The text starts with a comma and has no outer braces, so it has to be appended behind other
// members of an object that is already open.
std::string directoryListJson(const DirectoryMaps& maps) {
    std::vector<DirectoryDriverRow> drivers;
    std::vector<DirectoryVehicleRow> vehicles;
    buildDirectoryRows(maps, drivers, vehicles);
    // Rows equal in both texts keep a fixed order by their path.
    std::sort(drivers.begin(), drivers.end(), [](const DirectoryDriverRow& a, const DirectoryDriverRow& b) {
        if (lessByNameThenCard(a.name, a.card, b.name, b.card)) return true;
        // Testing the reverse order separates greater from equal. Without it a greater row could
        // still win by its path, and std::sort needs a consistent strict ordering.
        if (lessByNameThenCard(b.name, b.card, a.name, a.card)) return false;
        return a.path < b.path;
    });
    std::sort(vehicles.begin(), vehicles.end(), [](const DirectoryVehicleRow& a, const DirectoryVehicleRow& b) {
        if (lessByNameThenCard(a.plate, a.vin, b.plate, b.vin)) return true;
        if (lessByNameThenCard(b.plate, b.vin, a.plate, a.vin)) return false;
        return a.completePath < b.completePath;
    });
    std::string out = ",\"drivers\":[";
    bool first = true;
    for (const DirectoryDriverRow& row : drivers) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":" + jsonString(row.name) + ",\"card\":" + jsonString(row.card) +
               ",\"files\":" + std::to_string(row.files) + ",\"incomplete\":" + std::to_string(row.incomplete) +
               ",\"newest\":" + std::to_string(row.newest) + ",\"path\":" + jsonString(row.path) +
               ",\"cardKey\":" + jsonString(hexLower(row.key.data(), row.key.size())) +
               ",\"onlyVehicleData\":" + (row.onlyVehicleData ? "true" : "false") + "}";
    }
    out += "],\"vehicles\":[";
    first = true;
    for (const DirectoryVehicleRow& row : vehicles) {
        if (!first) out += ',';
        first = false;
        out += "{\"plate\":" + jsonString(row.plate) + ",\"vin\":" + jsonString(row.vin) +
               ",\"nation\":" + std::to_string(static_cast<std::int32_t>(row.nation)) +
               ",\"country\":" + jsonString(nationSign(row.nation)) + ",\"files\":" + std::to_string(row.files) +
               ",\"incomplete\":" + std::to_string(row.incomplete) + ",\"newest\":" + std::to_string(row.newest) +
               ",\"onlyCardData\":" + (row.onlyCardData ? "true" : "false") +
               ",\"path\":" + jsonString(row.onlyCardData ? std::string() : row.completePath) + "}";
    }
    out += "]";
    return out;
}

}  // namespace ddd::app
