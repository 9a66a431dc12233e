#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ddd/tacho/CardBatch.h"
#include "ddd/walk/Walk.h"

namespace ddd {

// Whether files that are no driver-card download are also tried as vehicle-unit downloads.
enum class ScanVehicles : std::uint32_t { no = 0, yes = 1 };

// The driver cards of a folder, all their downloads parsed, grouped by driver.
// Why a found file is not one of the scan's card downloads.
enum class SkipReason { unreadable, notACardDownload, noIdentification, cut, nameNotText };

struct SkippedScanFile {
    std::filesystem::path path;
    SkipReason reason = SkipReason::unreadable;
};

// What a scan counted, beside the cards it found.
struct CorpusTally {
    std::uint64_t tachoFiles = 0;
    // Unreadable, empty, foreign, without an identification, or a name that is no valid text.
    std::uint64_t filesSkipped = 0;
    std::vector<SkippedScanFile> skippedFiles;  // of filesSkipped (all, unless capped), in walk order
    std::uint64_t foldersUnreadable = 0;
    // The folders among foldersUnreadable whose names are no valid text, as far as the walk listed
    // them: not entered, so the downloads in them are not in the scan.
    std::vector<std::filesystem::path> foldersNotText;
    std::uint64_t activityMalformedStops = 0;
    std::uint64_t activitySkippedRecords = 0;
    std::uint64_t activityUnorderedDays = 0;
    std::uint64_t activityFailedBlocks = 0;
    std::uint8_t rootStatus = 0;  // the walked folder's RootStatus
    std::uint64_t foldersSkipped = 0;
    // Files the walk could not take (a name that is no valid text, a failed callback) beyond those
    // it listed: counted, not named; the listed ones are among skippedFiles.
    std::uint64_t filesUnreadable = 0;
    std::uint64_t vehicleUnitFiles = 0;
};

struct CorpusScan : CorpusTally {
    // By driver key (archiveKey of the issuing nation and the first 14 characters of the card
    // number); each entry in walk order.
    std::map<std::string, ParsedDriverFiles> drivers;
};

// The same scan keeping facts instead of bytes: each driver's card downloads by path.
struct CorpusFacts : CorpusTally {
    std::map<std::string, std::vector<std::filesystem::path>> drivers;  // by driver key, walk order
    // The drivers whose downloads are all set aside (cut, more than one download, bytes after
    // it), by driver key, walk order: not among `drivers`, their files listed as cut.
    std::map<std::string, std::vector<std::filesystem::path>> setAsideDrivers;
};

// The result of reading and parsing one found file.
struct CorpusSlot {
    std::vector<std::uint8_t> bytes;     // empty when the file could not be read
    std::optional<DriverCardFile> card;  // points into bytes
    bool vehicleUnit = false;            // a framed vehicle-unit download with a VIN or a plate
};

// Fills the slot from the file: read with the 128 MiB limit (a failed or too-large read
// leaves no bytes), parsed as a card download, else (when asked and not empty) as a
// vehicle-unit download.
void scanCorpusFile(const std::filesystem::path& path, CorpusSlot& slot, ScanVehicles vehicles);

// Walks the folder with the given rules (allExtensions and skipAppleDouble as `tachoDefaults`),
// reads and parses every download found on parallel workers and groups the cards by driver.
CorpusScan scanCorpus(const std::filesystem::path& folder, bool tachoDefaults, walk::Rules rules,
                      ScanVehicles vehicles);
// The same with rules none and no vehicle units.
CorpusScan scanCorpus(const std::filesystem::path& folder, bool tachoDefaults);

// The same walk and counts keeping no file's bytes beyond its worker, and listing only the first
// `skippedListed` unusable files (all are counted): the scan's memory grows only with the card
// downloads' paths. A card download cut inside a record whose records before the cut name the
// driver joins that driver, as in the corpus index (the analysis names it as cut); the scan
// with bytes, whose groups hold parsed downloads only, lists it as cut.
CorpusFacts scanCorpusFacts(const std::filesystem::path& folder, bool tachoDefaults,
                            walk::Rules rules, ScanVehicles vehicles, std::size_t skippedListed);

// The folders chosen by a user as the list that is walked: weakly canonical forms (for two or
// more entries), repeats and folders inside other listed folders left out, input order kept.
std::vector<std::filesystem::path> canonicalFolders(std::vector<std::filesystem::path> folders);

}  // namespace ddd
