/*
 * Holds what the fleet overviews share: the merging of scan totals, name and day helpers, and the
 * writers of JSON and CSV rows. addCardScan and addUnitScan first copy the counters of the two
 * scans; countEachFileOnce then lowers them for files that both scans met and rebuilds the lists
 * of named files. It must therefore run after those two, and once, because a second run would
 * subtract again. The JSON pieces are appended to an object the caller has opened, and the CSV
 * header and row functions depend on the same column order.
 */
#include "ddd/report/fleet/FleetCommon.h"

#include <algorithm>
#include <unordered_set>

#include "ddd/common/JsonString.h"
#include "ddd/common/Text.h"
#include "ddd/report/export/Csv.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/tacho/GroupVerdicts.h"

namespace ddd::report {

void addCardScan(FleetScanTotals& totals, const FleetCardScan& scan) {
    totals.cardFilesScanned = scan.filesScanned;
    totals.cardFilesUnreadable = scan.filesUnreadable;
    totals.cardFilesSetAside = scan.filesSetAside;
    totals.cardFoldersUnreadable = scan.foldersUnreadable;
    totals.cardRootsUnreadable = scan.rootsUnreadable;
    // The counters are overwritten, but this flag is shared by both scans and must stay set once
    // either of them was incomplete.
    totals.incomplete = totals.incomplete || scan.incomplete;
}

void addUnitScan(FleetScanTotals& totals, const FleetUnitScan& scan) {
    totals.vuFilesScanned = scan.filesScanned;
    totals.vuFilesUnreadable = scan.filesUnreadable;
    totals.vuFilesSkipped = scan.filesSkipped;
    totals.vuFilesSetAside = scan.filesSetAside;
    totals.vuFoldersUnreadable = scan.foldersUnreadable;
    totals.vuRootsUnreadable = scan.rootsUnreadable;
    totals.incomplete = totals.incomplete || scan.incomplete;
}

namespace {

using PathSet = std::unordered_set<std::string>;

PathSet pathSet(std::initializer_list<const std::vector<std::string>*> lists) {
    PathSet set;
    for (const std::vector<std::string>* list : lists) set.insert(list->begin(), list->end());
    return set;
}

// How many of `paths` the set holds.
std::uint32_t countIn(const std::vector<std::string>& paths, const PathSet& set) {
    return static_cast<std::uint32_t>(
        std::count_if(paths.begin(), paths.end(), [&set](const std::string& path) { return set.contains(path); }));
}

// Stops at 0, because the counters are unsigned: taking 3 from 2 gives 0 and not a number near
// four billion.
void lessBy(std::uint32_t& counter, std::uint32_t taken) { counter = counter > taken ? counter - taken : 0; }

void nameUnreadable(std::vector<std::string>& named, PathSet& seen, const std::vector<std::string>& paths,
                    const PathSet& usedElsewhere) {
    for (const std::string& path : paths) {
        // The limit covers the whole list and not one call, since the caller passes the same list
        // for cards and units. Card files come first and can use up the room.
        if (named.size() >= kNamedUnreadableFiles) return;
        // The set holds the raw path, while the list gets the cleaned one. Comparing cleaned paths
        // could merge two files whose names differ just in invalid bytes.
        if (usedElsewhere.contains(path) || !seen.insert(path).second) continue;
        named.push_back(validUtf8(path));
    }
}

void nameSetAside(std::vector<FleetSetAsideFile>& named, PathSet& seen, const std::vector<std::string>& paths,
                  const char* reason) {
    for (const std::string& path : paths) {
        if (named.size() >= kNamedUnreadableFiles) return;
        // The first reason given for a path stays, so the order of the calls in countEachFileOnce
        // decides which one is shown.
        if (seen.insert(path).second) named.push_back({validUtf8(path), reason});
    }
}

}  // namespace

void countEachFileOnce(FleetScanTotals& totals, const FleetCardScan& cards, const FleetUnitScan& units) {
    const FleetScanFiles& c = cards.files;
    const FleetScanFiles& u = units.files;
    const PathSet takenByUnits = pathSet({&u.used, &u.skipped, &u.several, &u.trailing, &u.tampered});
    // Includes unreadable files, whereas takenByUnits leaves them out, so a file neither scan
    // could read stays counted on the card side alone. With 3 unreadable card files and 2
    // unreadable unit files, one of them shared, the totals become 3 and 1.
    const PathSet seenByCards = pathSet({&c.used, &c.unreadable, &c.several, &c.trailing, &c.stray, &c.tampered});
    // A card's download the card scan used or set aside for its check.
    const PathSet usedAsCard = pathSet({&c.used, &c.tampered});
    // Leaves out c.used: a file the card scan used but the unit scan set aside stays in the unit
    // count, because the card side did not count it as set aside.
    const PathSet setAsideByCards = pathSet({&c.several, &c.trailing, &c.stray, &c.tampered});
    // A card folder's file that the unit scan read as a unit download (or set aside as two
    // vehicles' downloads) is no unreadable card file.
    lessBy(totals.cardFilesUnreadable, countIn(c.unreadable, takenByUnits));
    // A unit folder's file that the card scan used, set aside or counted as unreadable already.
    lessBy(totals.vuFilesUnreadable, countIn(u.unreadable, seenByCards));
    // A card's download lying in a unit folder is no skipped file, as the card scan has already
    // dealt with it.
    lessBy(totals.vuFilesSkipped, countIn(u.skipped, usedAsCard));
    lessBy(totals.vuFilesSetAside, countIn(u.several, setAsideByCards) + countIn(u.trailing, setAsideByCards) +
                                       countIn(u.tampered, setAsideByCards));
    // A folder that neither scan could read is counted for the cards, and so dropped from the unit
    // count.
    lessBy(totals.vuFoldersUnreadable, countIn(u.unreadableFolders, pathSet({&c.unreadableFolders})));
    totals.unreadableFiles.clear();
    PathSet named;
    nameUnreadable(totals.unreadableFiles, named, c.unreadable, takenByUnits);
    // Filters by usedAsCard and not by seenByCards, because files unreadable in both scans are
    // already held back by the shared set "named".
    nameUnreadable(totals.unreadableFiles, named, u.unreadable, usedAsCard);
    totals.setAsideFiles.clear();
    PathSet setAside;
    // Card reasons go in before unit reasons: a path the card scan lists under several and the
    // unit scan under trailing is named once, as "multiple".
    nameSetAside(totals.setAsideFiles, setAside, c.several, "multiple");
    nameSetAside(totals.setAsideFiles, setAside, c.trailing, "trailing");
    nameSetAside(totals.setAsideFiles, setAside, c.stray, "stray");
    nameSetAside(totals.setAsideFiles, setAside, c.tampered, sign::kFailedCheckKey);
    nameSetAside(totals.setAsideFiles, setAside, u.several, "multiple");
    nameSetAside(totals.setAsideFiles, setAside, u.trailing, "trailing");
    nameSetAside(totals.setAsideFiles, setAside, u.tampered, sign::kFailedCheckKey);
}

std::string joinRootsText(const std::vector<std::string>& roots) {
    std::string out;
    for (const std::string& root : roots) {
        if (root.empty()) continue;
        // The separator is tested against the output and not the index, so skipped empty roots
        // leave no stray dot: "", "a", "b" gives a and b with one middle dot between them.
        if (!out.empty()) out += "  \xC2\xB7  ";
        out += root;
    }
    return out;
}

std::string cardHolderName(const FleetCard& card) { return joinNames(card.firstNames, card.surname); }

std::int64_t floorDays(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    // Division cuts towards zero, so a negative value with a remainder needs one day less: -1
    // gives -1, -86400 stays -1 and -86401 gives -2.
    if (seconds % 86400 != 0 && seconds < 0) --days;
    return days;
}

bool nameBefore(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Where char is signed, the bytes of UTF-8 letters beyond ASCII would be negative and
            // sort before "A". As unsigned bytes they come after "z" on every platform.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
}

void appendJsonMember(std::string& out, std::string_view name, std::string_view value) {
    // Begins with a comma, so the object must already hold a member. The name goes out unescaped
    // and has to be a plain key; the value is escaped.
    out += ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, value);
}

void appendScanJson(std::string& out, const FleetScanTotals& t) {
    const std::pair<const char*, std::uint32_t> counters[] = {
        {"cardFilesScanned", t.cardFilesScanned},   {"cardFilesUnreadable", t.cardFilesUnreadable},
        {"cardFoldersUnreadable", t.cardFoldersUnreadable}, {"vuFilesScanned", t.vuFilesScanned},
        {"vuFilesUnreadable", t.vuFilesUnreadable}, {"vuFilesSkipped", t.vuFilesSkipped},
        {"vuFoldersUnreadable", t.vuFoldersUnreadable},
        {"cardRootsUnreadable", t.cardRootsUnreadable}, {"vuRootsUnreadable", t.vuRootsUnreadable},
        {"cardFilesSetAside", t.cardFilesSetAside}, {"vuFilesSetAside", t.vuFilesSetAside},
    };
    // Begins with a comma like appendJsonMember, so it cannot be the first member of the object.
    // The braces it opens are closed again at the end.
    out += ",\"scan\":{";
    bool first = true;
    for (const auto& [name, value] : counters) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
        out += std::to_string(value);
    }
    out += ",\"incomplete\":";
    out += t.incomplete ? "true" : "false";
    out += ",\"unreadableFiles\":[";
    for (std::size_t i = 0; i < t.unreadableFiles.size(); ++i) {
        if (i != 0) out += ',';
        appendJsonString(out, t.unreadableFiles[i]);
    }
    out += "],\"setAsideFiles\":[";
    for (std::size_t i = 0; i < t.setAsideFiles.size(); ++i) {
        if (i != 0) out += ',';
        out += "{\"path\":";
        appendJsonString(out, t.setAsideFiles[i].path);
        out += ",\"reason\":";
        appendJsonString(out, t.setAsideFiles[i].reason);
        out += '}';
    }
    out += "]}";
}

void appendFleetRowJson(std::string& out, const FleetRowJson& row) {
    out += "{\"name\":";
    appendJsonString(out, row.name);
    appendJsonMember(out, "kennung", row.identifier);
    appendJsonMember(out, "typ", row.kind);
    appendJsonMember(out, "status", row.status);
    appendJsonMember(out, "statusKey", row.statusKey);
    out += ",\"";
    out += row.numberKey;
    out += "\":" + std::to_string(row.number);
    out += row.assessable ? ",\"assessable\":true" : ",\"assessable\":false";
    const std::string untilKey(row.untilKey);
    // Both conditions are needed, since the branch reads *row.last. Otherwise the two date texts
    // are written empty, and the "Utc" members and daysRemaining are left out, so a reader must
    // expect them to be missing.
    if (row.assessable && row.last) {
        out += ",\"lastUtc\":" + std::to_string(*row.last);
        appendJsonMember(out, "last", formatDate(*row.last));
        // The key is built from untilKey: "due" gives "dueUtc" for the number and "due" for the
        // formatted date.
        out += ",\"" + untilKey + "Utc\":" + std::to_string(row.until);
        appendJsonMember(out, untilKey, formatDate(row.until));
        out += ",\"daysRemaining\":" + std::to_string(row.days);
    } else {
        out += ",\"last\":\"\",\"" + untilKey + "\":\"\"";
    }
    out += '}';
}

std::string fleetCsvHeader(const std::vector<std::string_view>& words, char separator) {
    // The byte order mark lets spreadsheet programs recognise the text as UTF-8; parseCsv and
    // detectCsvSeparator skip it when the text is read back.
    std::string out = "\xEF\xBB\xBF";
    const std::string suffix = clockSuffix();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) out += separator;
        std::string cell = translate(words[i]);
        // Columns 2 and 3 hold the dates that appendFleetCsvRow writes in third and fourth place.
        // The suffix is added after the translation, so the lookup sees the bare word.
        if (i == 2 || i == 3) cell += suffix;
        out += csvQuote(cell, separator);
    }
    out += "\r\n";
    return out;
}

void appendFleetCsvRow(std::string& out, char separator, std::string_view lineEnd,
                       std::string_view name, std::string_view kind, const std::string* lastDate,
                       const std::string* untilDate, std::string_view status,
                       const std::int64_t* days, std::string_view identifier) {
    // A null date or day count becomes "-" instead of being left out, which keeps the later
    // columns under their headings.
    const std::string placeholder = csvQuote("-", separator);
    out += guardedCsvField(name, separator);
    out += separator;
    out += guardedCsvField(kind, separator);
    out += separator;
    out += lastDate != nullptr ? guardedCsvField(*lastDate, separator) : placeholder;
    out += separator;
    out += untilDate != nullptr ? guardedCsvField(*untilDate, separator) : placeholder;
    out += separator;
    out += guardedCsvField(status, separator);
    out += separator;
    // A null pointer, not 0, stands for no day count, because 0 is a real value: less than one day
    // left.
    out += days != nullptr ? csvQuote(std::to_string(*days), separator) : placeholder;
    out += separator;
    out += guardedCsvField(identifier, separator);
    out += lineEnd;
}

}  // namespace ddd::report
