#pragma once

// The directory's grouping: each examined download folded into maps of drivers and vehicles,
// and the row lists (and their JSON) made from those maps. After every chunk the run needs only
// the number of rows for its progress, which is counted without building the lists.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ddd/app/search/Directory.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/SortFacts.h"

namespace ddd::app {

struct DirectoryVuDriver {
    std::string name;
    std::string card;
    std::uint64_t files = 0;
    std::uint64_t incomplete = 0;
    std::int64_t newest = 0;
};

struct DirectoryCardVehicle {
    std::string plate;
    std::uint32_t nation = 0;
    std::set<std::string> paths;
    std::int64_t newest = 0;
};

struct DirectoryMaps {
    std::map<std::string, DirectoryDriverRow> drivers;
    std::map<std::string, DirectoryVehicleRow> vehicles;
    std::map<std::string, DirectoryVuDriver> vuDrivers;
    std::map<std::string, DirectoryCardVehicle> cardVehicles;
};

// Folds one download (its corpus label, sort facts and finder facts) into the maps.
void addFileToDirectory(DirectoryMaps& maps, const std::string& path, const archive::FileLabel& corpus,
                        const archive::SortFacts& label, const archive::FileFacts& finder);

// Gives the driver row of `key`, while it has no name, the name and card number of `identity`:
// what a set-aside file's own records say of that card.
void nameSetAsideRow(DirectoryMaps& maps, const std::string& key, const DriverIdentity& identity);

// Gives each driver row of set-aside files alone (cut, several downloads, bytes after it) that the
// scan did not name from the bytes it read the name and card number its own records in the row's
// file name, read from that file: never those of another card of a file of several downloads. A
// row whose file names none keeps its blanks.
void nameSetAsideRows(DirectoryMaps& maps);

struct DirectoryRowCounts {
    std::uint64_t drivers = 0;
    std::uint64_t vehicles = 0;
};

// The sizes of the lists buildDirectoryRows would make.
DirectoryRowCounts countDirectoryRows(const DirectoryMaps& maps);

// The driver and vehicle rows of the maps, unsorted: vehicles known by plate only join the VIN
// row that carries the plate; drivers and vehicles seen only on the other kind of download get
// rows of their own.
void buildDirectoryRows(const DirectoryMaps& maps, std::vector<DirectoryDriverRow>& drivers,
                        std::vector<DirectoryVehicleRow>& vehicles);

// ,"drivers":[…],"vehicles":[…] of the maps, in the reply's order.
std::string directoryListJson(const DirectoryMaps& maps);

}  // namespace ddd::app
