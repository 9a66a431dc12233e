#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/fleet/FleetScan.h"

// What the deadline and the retention overview share: the scan block, the folder line, the
// display name of a card, whole days and the pieces of their JSON and CSV texts.
namespace ddd::report {

// A file set aside by either scan, by path, and why: "multiple" (more than one download in it),
// "trailing" (bytes of no record after the download) or "tampered" (its signature check fails
// beside a download of its card or unit whose check does not).
struct FleetSetAsideFile {
    std::string path;
    std::string reason;
};

// The counters of the two scans and whether either scan missed something.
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
    // Files that give no card and no vehicle because they are not one download; not unreadable.
    std::uint32_t cardFilesSetAside = 0;
    std::uint32_t vuFilesSetAside = 0;
    bool incomplete = false;
    // The files neither scan could use, by path, at most kNamedUnreadableFiles of them.
    std::vector<std::string> unreadableFiles{};
    // The files set aside, with their reason, at most kNamedUnreadableFiles of them.
    std::vector<FleetSetAsideFile> setAsideFiles{};
};

inline constexpr std::size_t kNamedUnreadableFiles = 20;

void addCardScan(FleetScanTotals& totals, const FleetCardScan& scan);
void addUnitScan(FleetScanTotals& totals, const FleetUnitScan& scan);
// After both: a file both scans walked (a folder that is a card and a unit folder) counts once,
// as what the scan that used it made of it, else once as set aside, unreadable or skipped; an
// unreadable folder both walked counts once. Names the unreadable and the set-aside files.
void countEachFileOnce(FleetScanTotals& totals, const FleetCardScan& cards, const FleetUnitScan& units);

// The non-empty folders joined by "  ·  ".
std::string joinRootsText(const std::vector<std::string>& roots);
// First names, a blank, surname; either alone when the other is empty.
std::string cardHolderName(const FleetCard& card);
// floor(seconds / 86400).
std::int64_t floorDays(std::int64_t seconds);
// Byte-wise name order of the rows (unsigned bytes, a prefix first).
bool nameBefore(std::string_view a, std::string_view b);

// ,"scan":{...} with the counters, "incomplete", the named "unreadableFiles" and the
// "setAsideFiles" ({"path","reason"} each).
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

// One row object of the overview JSON: name, kennung, typ, status, statusKey, the number
// member (windowDays or retentionMonths), assessable, then the times when assessed with a
// download (lastUtc, last, <until>Utc, <until>, daysRemaining), else last and <until> empty.
struct FleetRowJson {
    std::string_view name;
    std::string_view identifier;
    std::string_view kind;
    std::string_view status;
    std::string_view statusKey;
    std::string_view numberKey;
    std::int32_t number = 0;
    bool assessable = false;
    std::optional<std::int64_t> last;
    std::string_view untilKey;
    std::int64_t until = 0;
    std::int64_t days = 0;
};
void appendFleetRowJson(std::string& out, const FleetRowJson& row);

// ,"name":[row,row,...] with each row written by writeRow(out, row).
template <class Row, class WriteRow>
void appendRowsJson(std::string& out, std::string_view name, const std::vector<Row>& rows,
                    WriteRow writeRow) {
    out += ",\"";
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != 0) out += ',';
        writeRow(out, rows[i]);
    }
    out += ']';
}

// Both scans into the totals and one row per card and per unit, named as the overviews name
// them (card: its number and holder; unit: VIN else plate, plate else VIN), each list sorted.
template <class Row, class CardRow, class UnitRow, class Less>
void buildFleetRows(const std::vector<std::string>& cardRoots,
                    const std::vector<std::string>& vuRoots, archive::FileArchive* archive,
                    FleetScanTotals& totals, std::vector<Row>& drivers, std::vector<Row>& units,
                    CardRow cardRow, UnitRow unitRow, Less less) {
    const FleetCardScan cards = scanFleetCards(cardRoots, archive);
    addCardScan(totals, cards);
    for (const auto& entry : cards.cards) {
        const FleetCard& card = entry.second;
        Row row = cardRow(card.lastDownload);
        row.identifier = card.cardNumber;
        row.name = cardHolderName(card);
        if (row.name.empty()) row.name = row.identifier;
        drivers.push_back(std::move(row));
    }
    const FleetUnitScan found = scanFleetUnits(vuRoots);
    addUnitScan(totals, found);
    countEachFileOnce(totals, cards, found);
    for (const auto& entry : found.units) {
        const FleetUnit& unit = entry.second;
        Row row = unitRow(unit.lastDownload, unit.currentTime);
        row.identifier = unit.vin.empty() ? unit.plate : unit.vin;
        row.name = unit.plate.empty() ? unit.vin : unit.plate;
        units.push_back(std::move(row));
    }
    std::sort(drivers.begin(), drivers.end(), less);
    std::sort(units.begin(), units.end(), less);
}

}  // namespace ddd::report
