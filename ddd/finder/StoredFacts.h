#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/finder/DriverIndex.h"

// Building an index from the stored facts of downloads, without reading a download: the seed
// of a finder window from the file archive and the rebuild of the live state. The archive's
// "finder" section decodes each entry into these facts.
namespace ddd::finder {

// The finder facts of one download as the archive's "finder" section keeps them: a driver
// card's holder and vehicles used, or a vehicle unit's identity and its card insertions.
using StoredFacts = archive::FileFacts;
using StoredVehicleUse = archive::CardVehicleUse;
using StoredInsertion = archive::VuCardInsertion;

// The trip of one vehicle use of a card, and of one card insertion of a vehicle unit.
Trip cardTrip(const StoredFacts& card, const StoredVehicleUse& use, const std::string& file);
Trip vehicleTrip(const StoredFacts& unit, const StoredInsertion& record, const std::string& file);

// The archive's "finder" section (archive::kFinderSchema).
std::shared_ptr<archive::Section> finderSection(archive::FileArchive& archive);

enum class FactsFound : std::uint8_t { found, missing, undecodable };
// Looks up the stored facts of a path text.
using FactsLookup = std::function<FactsFound(const std::string& path, StoredFacts& facts)>;

// Fills a cleared index from the facts of the files, in order: one vehicle-unit trip per card
// insertion (the first of equal card, VIN, insertion and withdrawal), vehicle files and nations
// (the first nation of a VIN), then the card trips merged by card, plate and first use.
void installFacts(DriverIndex& index, const std::vector<std::string>& files,
                  const std::vector<StoredFacts>& facts);

// Adds the trips, files and vehicle files of these files' facts to an index that may hold some.
void appendFacts(DriverIndex& index, const std::vector<std::string>& files, const std::vector<StoredFacts>& facts);

// The index of the known files from their stored facts: the number of files found, 0 for no
// paths, -1 (and an empty index) when stored facts cannot be decoded; files without facts go
// to missing (when given).
std::int32_t rebuildFromFacts(DriverIndex& index, const std::vector<std::string>& paths,
                              const FactsLookup& lookup, std::vector<std::string>* missing);

// The stored keys that lie in the folders (with subfolders) or directly in the flat folders,
// sorted; byte-exact folder tests.
std::vector<std::string> seedKeys(const std::vector<std::string>& keys,
                                  const std::vector<std::string>& folders,
                                  const std::vector<std::string>& flatFolders);

}  // namespace ddd::finder
