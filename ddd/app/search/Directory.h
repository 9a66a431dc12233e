#pragma once

// The dashboard's directory: every driver and every vehicle that the downloads under the
// configured folders know of, with file counts, the newest time and a file to open. One run
// walks the folders, examines the files in chunks on several threads (taking each file's facts
// from the archive while the file is unchanged and storing what it had to read), groups the
// facts into rows, prunes the archive entries of files that are gone and answers one JSON text.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ddd/app/settings/ScanRoots.h"

namespace ddd::archive {
class FileArchive;
}

namespace ddd::app {

struct DirectoryOptions {
    std::optional<ScanRoots> roots;             // none: the configured folders
    archive::FileArchive* archive = nullptr;    // none: the process's archive
    std::int32_t threads = 0;                   // 0: no limit of its own
    std::uint64_t chunk = 256;                  // files per chunk; 0 counts as 1
    std::function<void(std::uint64_t)> onFile;  // each file's walk index, first in its step
};

struct DirectoryProgress {
    enum Phase : std::uint8_t { walk = 0, read = 1, save = 2 };
    std::uint8_t phase = walk;
    std::uint64_t foldersWalked = 0;
    std::uint64_t filesSeen = 0;
    std::uint64_t filesFound = 0;
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0;
    std::uint64_t drivers = 0;
    std::uint64_t vehicles = 0;
};

struct DirectoryDriverRow {
    std::string name;
    std::string card;
    std::string path;
    std::string cardIdentification;
    std::string key;  // the driver key of a row of card downloads; empty for one of unit data only
    std::uint64_t files = 0;
    std::uint64_t incomplete = 0;
    std::int64_t newest = 0;
    bool onlyVehicleData = false;
};

struct DirectoryVehicleRow {
    std::string plate;
    std::string vin;
    std::uint32_t nation = 0;
    std::uint64_t files = 0;
    std::uint64_t incomplete = 0;
    std::int64_t newest = 0;
    bool onlyCardData = false;
    std::set<std::string> plates;
    std::string newestPath;
    std::int64_t completeTime = 0;
    std::string completePath;
};

// The run; the callback (may be empty) answering false stops it during the walk or before a
// chunk. Exceptions from outside the per-file steps pass to the caller.
std::string directoryJson(const std::function<bool(const DirectoryProgress&)>& progress,
                          const DirectoryOptions& options);

// The distinguishing sign of a registration nation (1 "A" ... 51 "YU"); empty otherwise.
const char* nationSign(std::uint32_t nation);

}  // namespace ddd::app
