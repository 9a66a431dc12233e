#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/fleet/FleetScan.h"

// What the deadline and the retention overview share: the scan block, the folder line, the
// display name of a card, whole days and the pieces of their JSON and CSV texts.
namespace ddd::report {

// The nine counters of the two scans and whether either scan missed something.
struct FleetScanTotals {
    std::uint32_t cardFilesScanned = 0;
    std::uint32_t cardFilesUnreadable = 0;
    std::uint32_t cardFoldersUnreadable = 0;
    std::uint32_t vuFilesScanned = 0;
    std::uint32_t vuFilesUnreadable = 0;
    std::uint32_t vuFilesSkipped = 0;
    std::uint32_t vuFoldersUnreadable = 0;
    std::uint32_t cardRootsUnreadable = 0;
    std::uint32_t vuRootsUnreadable = 0;
    bool incomplete = false;
};

void addCardScan(FleetScanTotals& totals, const FleetCardScan& scan);
void addUnitScan(FleetScanTotals& totals, const FleetUnitScan& scan);

// The non-empty folders joined by "  ·  ".
std::string joinRootsText(const std::vector<std::string>& roots);
// First names, a blank, surname; either alone when the other is empty.
std::string cardHolderName(const FleetCard& card);
// floor(seconds / 86400).
std::int64_t floorDays(std::int64_t seconds);
// Byte-wise name order of the rows (unsigned bytes, a prefix first).
bool nameBefore(std::string_view a, std::string_view b);

// ,"scan":{...} with the nine counters and "incomplete".
void appendScanJson(std::string& out, const FleetScanTotals& totals);
// ,"name":S — one string member.
void appendJsonMember(std::string& out, std::string_view name, std::string_view value);

// The byte order mark and the header line of a fleet CSV: the column words translated, the
// clock suffix behind the two date columns (indices 2 and 3), each quoted.
std::string fleetCsvHeader(const std::vector<std::string_view>& words, char separator);

// The seven fields of one fleet CSV row; the placeholder "-" and the day count quoted too, since
// "-" may be the separator.
void appendFleetCsvRow(std::string& out, char separator, std::string_view lineEnd,
                       std::string_view name, std::string_view kind,
                       const std::string* lastDate, const std::string* untilDate,
                       std::string_view status, const std::int64_t* days,
                       std::string_view identifier);

}  // namespace ddd::report
