/*
 * Works out when driver cards and vehicle units are next due for download, and writes the result
 * as JSON or CSV. The public deadline functions choose the kind and the time to count from, and
 * rowWithWindow turns these into due date, days left and status. buildDeadlineReport hands those
 * functions and the sort order to buildFleetRows, passing the same "now" for cards and units so
 * that their rows compare. The writers work from the finished report and take the status as it
 * stands in the row.
 */
#include "ddd/report/fleet/Deadlines.h"

#include <algorithm>

#include "ddd/common/CsvSeparator.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNoTime = 0xFFFFFFFF;

FleetDeadline rowWithWindow(std::int32_t kind, std::optional<std::int64_t> time,
                            std::int64_t now, RuleSet ruleSet) {
    const auto [windowDays, leadDays] = deadlineWindow(kind, ruleSet);
    FleetDeadline row;
    row.kind = kind;
    row.windowDays = windowDays;
    // Without a download time the row keeps its defaults, status nichtBewertbar and zero for due
    // date and days. The window is filled in already, because the JSON writer puts it out for such
    // rows too.
    if (!time) return row;
    row.lastDownload = time;
    row.due = *time + windowDays * kDay;
    const std::int64_t remaining = row.due - now;
    // Rounds down, not towards zero: one second past the due time gives -1 day, while 86399
    // seconds before it gives 0. An overdue row therefore has a negative count.
    row.daysRemaining = floorDays(remaining);
    if (remaining < 0) {
        row.status = DeadlineStatus::overdue;
    } else if (remaining <= leadDays * kDay) {
        row.status = DeadlineStatus::dueSoon;
    } else {
        row.status = DeadlineStatus::ok;
    }
    return row;
}

std::uint32_t statusRank(std::int32_t status) {
    // Indexed by status value, so overdue (2) gets rank 0 and ok (0) gets rank 2. A negative
    // status turns into a large unsigned number and falls into the last rank with the other
    // unknown values.
    static constexpr std::uint32_t ranks[] = {2, 1, 0, 3};
    const auto s = static_cast<std::uint32_t>(status);
    return s < 4 ? ranks[s] : 4;
}


}  // namespace

std::pair<std::int32_t, std::int32_t> deadlineWindow(std::int32_t kind, RuleSet ruleSet) {
    // Only the card window depends on the rule set. An unknown kind gets a window of 0 days, so a
    // row with a time is due at the moment of its last download.
    if (kind == 0) {
        return ruleSet == RuleSet::arv1 || ruleSet == RuleSet::arv2 ? std::pair{7, 2}
                                                                     : std::pair{28, 7};
    }
    if (kind == 1) return {90, 14};
    return {0, 0};
}

FleetDeadline cardDeadline(std::optional<std::int64_t> lastDownload, std::int64_t now,
                           RuleSet ruleSet) {
    return rowWithWindow(0, lastDownload, now, ruleSet);
}

FleetDeadline unitDeadline(std::int64_t lastDownload, std::int64_t currentTime, std::int64_t now) {
    std::optional<std::int64_t> time;
    for (const std::int64_t t : {lastDownload, currentTime}) {
        // Takes the later of the two times and passes over 0 and kNoTime, which count as no time
        // here. Without the second test, 0xFFFFFFFF would win as the latest time and push the due
        // date far ahead.
        if (t != 0 && t != kNoTime && (!time || t > *time)) time = t;
    }
    // If a negative time is the best there is, the unit counts as having no time and its row
    // becomes not assessable.
    if (time && *time <= 0) time.reset();
    // The rule set has no effect for kind 1; eu just fills the parameter.
    return rowWithWindow(1, time, now, RuleSet::eu);
}

FleetDeadline deadlineRowByKind(std::int32_t kind, std::optional<std::int64_t> lastDownload,
                                std::int64_t now, RuleSet ruleSet) {
    return rowWithWindow(kind, lastDownload, now, ruleSet);
}

std::string deadlineCaveat(RuleSet ruleSet) {
    return ruleSet == RuleSet::arv1 || ruleSet == RuleSet::arv2 ? sentence::kDeadlineCaveatArv
                                                                  : sentence::kDeadlineCaveatEu;
}

std::string deadlineKindLabel(std::int32_t kind) {
    if (kind == 0) return translate("Fahrerkarte");
    if (kind == 1) return translate("Fahrzeugeinheit");
    return translate("Unbekannt");
}

std::string deadlineStatusLabel(std::int32_t status) {
    switch (status) {
        case DeadlineStatus::ok: return translate("Fristgerecht");
        case DeadlineStatus::dueSoon: return translate("Bald fällig");
        case DeadlineStatus::overdue: return translate("Überfällig");
        default: return translate("Nicht bewertbar");
    }
}

bool deadlineSortBefore(const FleetDeadline& a, const FleetDeadline& b) {
    const std::uint32_t ra = statusRank(a.status);
    const std::uint32_t rb = statusRank(b.status);
    if (ra != rb) return ra < rb;
    // Fewer days left come first, so within the overdue rows the longest overdue leads. Rows
    // without a time have 0 days and are ordered by name.
    if (a.daysRemaining != b.daysRemaining) return a.daysRemaining < b.daysRemaining;
    return nameBefore(a.name, b.name);
}

DeadlineReport buildDeadlineReport(const std::vector<std::string>& cardRoots,
                                   const std::vector<std::string>& vuRoots, RuleSet ruleSet,
                                   std::int64_t now, archive::FileArchive* archive) {
    DeadlineReport report;
    report.ruleSet = ruleSet;
    report.title = ruleSetLabel(ruleSet);
    report.caveat = deadlineCaveat(ruleSet);
    report.cardRootText = joinRootsText(cardRoots);
    report.vuRootText = joinRootsText(vuRoots);
    report.cardWindowDays = deadlineWindow(0, ruleSet).first;
    report.vuWindowDays = deadlineWindow(1, ruleSet).first;

    buildFleetRows(
        cardRoots, vuRoots, archive, report.scan, report.drivers, report.units,
        [&](std::optional<std::int64_t> last) { return cardDeadline(last, now, ruleSet); },
        [&](std::int64_t last, std::int64_t current) { return unitDeadline(last, current, now); },
        deadlineSortBefore);
    return report;
}

void writeDeadlineRowJson(std::string& out, const FleetDeadline& row) {
    static constexpr const char* keys[] = {"ok", "dueSoon", "overdue"};
    // The cast sends negative values past the end of the table too, so a status outside 0 to 2
    // gets the key "nichtBewertbar" instead of reading outside keys.
    const auto s = static_cast<std::uint32_t>(row.status);
    const std::string kind = deadlineKindLabel(row.kind);
    const std::string status = deadlineStatusLabel(row.status);
    appendFleetRowJson(out, {row.name, row.identifier, kind, status,
                             s < 3 ? keys[s] : "nichtBewertbar", "windowDays", row.windowDays,
                             row.status != DeadlineStatus::nichtBewertbar, row.lastDownload, "due",
                             row.due, row.daysRemaining});
}

std::string deadlineJson(const DeadlineReport& report) {
    // The first member is written here, since the pieces appended below begin with a comma.
    std::string out = "{\"ok\":true";
    appendJsonMember(out, "ruleSet", report.title);
    appendJsonMember(out, "caveat", report.caveat);
    appendJsonMember(out, "cardRoot", report.cardRootText);
    appendJsonMember(out, "vuRoot", report.vuRootText);
    out += ",\"cardWindowDays\":" + std::to_string(report.cardWindowDays);
    out += ",\"vuWindowDays\":" + std::to_string(report.vuWindowDays);
    appendScanJson(out, report.scan);
    appendRowsJson(out, "drivers", report.drivers, writeDeadlineRowJson);
    appendRowsJson(out, "units", report.units, writeDeadlineRowJson);
    std::uint32_t overdue = 0;
    std::uint32_t dueSoon = 0;
    for (const auto* rows : {&report.drivers, &report.units}) {
        for (const FleetDeadline& row : *rows) {
            // Counted from the rows and not kept in the report, so the numbers match the rows
            // written above. Rows that are ok or not assessable show up only in the two list
            // sizes.
            if (row.status == DeadlineStatus::overdue) ++overdue;
            if (row.status == DeadlineStatus::dueSoon) ++dueSoon;
        }
    }
    out += ",\"counts\":{\"drivers\":" + std::to_string(report.drivers.size()) +
           ",\"units\":" + std::to_string(report.units.size()) +
           ",\"overdue\":" + std::to_string(overdue) + ",\"dueSoon\":" + std::to_string(dueSoon) +
           "}}";
    return out;
}

void writeDeadlineCsvRow(std::string& out, char separator, std::string_view lineEnd,
                         const FleetDeadline& row) {
    const bool assessable = row.status != DeadlineStatus::nichtBewertbar;
    std::string last;
    std::string due;
    if (assessable && row.lastDownload) last = formatDate(*row.lastDownload);
    // Depends on the status alone: an assessable row without a download time still shows its due
    // date, next to a "-" for the last download.
    if (assessable) due = formatDate(row.due);
    appendFleetCsvRow(out, separator, lineEnd, row.name, deadlineKindLabel(row.kind),
                      assessable && row.lastDownload ? &last : nullptr,
                      assessable ? &due : nullptr, deadlineStatusLabel(row.status),
                      assessable ? &row.daysRemaining : nullptr, row.identifier);
}

std::string deadlineCsv(const DeadlineReport& report, char separator) {
    // An unsuitable separator is replaced before the header is written, so that header and rows
    // use the same one.
    if (!isCsvSeparatorChar(separator)) separator = ';';
    std::string out = fleetCsvHeader({"Bezeichnung", "Typ", "LetzterDownload", "FaelligAm",
                                      "Status", "VerbleibendeTage", "Kennung"},
                                     separator);
    for (const auto* rows : {&report.drivers, &report.units}) {
        for (const FleetDeadline& row : *rows) writeDeadlineCsvRow(out, separator, "\r\n", row);
    }
    return out;
}

}  // namespace ddd::report
