#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ddd/archive/FleetCardPayload.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/VuDownload.h"

namespace ddd::archive {
class FileArchive;
}

// The two scans behind the fleet overviews: every driver-card download of the card folders
// (facts kept in the archive section "fleetcard" while a file is unchanged) and every
// vehicle-unit download of the unit folders (read every time). Files are read with the limit for
// outside input; a larger file counts as unreadable.
namespace ddd::report {

// What one card file says about its card; `card` is the recognised flag, `driverKey` the
// identity (nation byte, zero byte, first 14 card-number bytes).
using FleetCardFacts = archive::FleetCardFacts;

struct FleetCard {
    std::string cardNumber;
    std::string surname;
    std::string firstNames;
    // The card's last download: over all its files, the later of the time the card stores and
    // the newest activity a download records.
    std::optional<std::int64_t> lastDownload;
};

// A folder may be a card and a unit folder at once, so both scans walk its files: what each
// scan made of a file, by the path it walked (the folders in canonical form, so that both walks
// name a file alike), lets the overviews count every file once.
struct FleetScanFiles {
    std::vector<std::string> used{};               // gave a card or a unit
    std::vector<std::string> unreadable{};         // gave neither; with the walk's listed failed files
    std::vector<std::string> skipped{};            // a unit download that names no vehicle and no time
    std::vector<std::string> several{};            // more than one download (or two vehicles' downloads)
    std::vector<std::string> trailing{};           // a download followed by bytes of no record
    std::vector<std::string> stray{};              // a card download with bytes of no record among them
    // A download whose signature check fails beside one of its card or unit whose check does not
    // (set aside as an analysis of the group sets it aside).
    std::vector<std::string> tampered{};
    std::vector<std::string> unreadableFolders{};  // the walk's listed unreadable folders
};

struct FleetCardScan {
    std::map<std::string, FleetCard> cards;  // by identity
    std::uint32_t filesScanned = 0;
    std::uint32_t filesUnreadable = 0;
    // Several downloads, bytes of no record, or a failed check beside the card's genuine downloads:
    // no card counted, not unreadable.
    std::uint32_t filesSetAside = 0;
    std::uint32_t foldersUnreadable = 0;
    std::uint32_t rootsUnreadable = 0;
    bool incomplete = false;
    FleetScanFiles files{};
};

// What one unit file says: status 0 nothing read, 1 the parse failed, 2 parsed; a file set
// aside (two vehicles' downloads, a card file of several downloads or with bytes of no record
// after it) says why in `setAside`.
struct FleetUnitFacts {
    std::uint8_t status = 0;
    CardFileFault setAside = CardFileFault::none;
    std::string vin;
    std::string plate;
    std::int64_t lastDownload = 0;
    std::int64_t currentTime = 0;
    bool checkFails = false;  // its signature check fails (sign::checkFails)
};

struct FleetUnit {
    std::int64_t lastDownload = 0;
    std::int64_t currentTime = 0;
    std::string plate;
    std::string vin;
};

struct FleetUnitScan {
    std::map<std::string, FleetUnit> units;  // by VIN, else by plate
    std::uint32_t filesScanned = 0;
    std::uint32_t filesUnreadable = 0;
    std::uint32_t filesSkipped = 0;
    std::uint32_t filesSetAside = 0;
    std::uint32_t foldersUnreadable = 0;
    std::uint32_t rootsUnreadable = 0;
    bool incomplete = false;
    FleetScanFiles files{};
};

// The facts of a parsed card and of a file's whole content (a parse failure gives the
// unrecognised facts).
FleetCardFacts scanFleetFile(const DriverCardFile& card);
FleetCardFacts readFleetCardFacts(const std::uint8_t* data, std::size_t size);
std::optional<std::int64_t> lastCardDownload(const DriverCardFile& card);

// Each folder walked alone, in canonical form, as an ordinary folder (all download extensions, AppleDouble
// companions skipped); with an archive, unchanged files are answered from "fleetcard", new and
// changed ones stored, entries of vanished files pruned, and the section saved once.
FleetCardScan scanFleetCards(const std::vector<std::string>& roots, archive::FileArchive* archive);

// The four values a parsed unit download gives: VIN, plate, recorded last download, current time.
FleetUnitFacts fleetUnitFactsOf(const VuDownload& download);
// All folders in one walk, in canonical form (every download extension the folder walk takes,
// broad roots under the folder policy).
FleetUnitScan scanFleetUnits(const std::vector<std::string>& roots);

// How many card files the card scans have opened for reading so far (a test seam).
std::uint64_t fleetCardFilesRead();

}  // namespace ddd::report
