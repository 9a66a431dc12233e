/*
 * Works out until when the latest download of each driver card and vehicle unit has to be kept,
 * and writes the result as JSON or CSV. buildRetentionReport gives buildFleetRows two callbacks
 * and a sort order; the callbacks turn a download time into a row through retentionEntry, which
 * gets its end date from addMonths. The finished report is then only read by retentionJson and
 * retentionCsv. Times are seconds since 1970 in UTC, and month arithmetic is done on UTC calendar
 * days, not in the display clock.
 */
#include "ddd/report/fleet/Retention.h"

#include <algorithm>

#include "ddd/common/CsvSeparator.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

constexpr std::int64_t kRetentionDay = 86400;

// Rounds towards negative infinity, where the built-in division rounds towards zero: -1 / 86400
// gives 0, but this gives -1, so an instant before 1970 belongs to the day it lies in. The divisor
// must not be zero.
std::int64_t retentionFloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, because it indexes the table without a check; addMonths brings it
// into that range first.
std::int64_t monthLength(std::int64_t year, std::int64_t month) {
    static constexpr std::int64_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day is the last day of its year.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = retentionFloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // March is month 0: April gives (153 * 1 + 2) / 5 = 31 days before it, January, as month 10,
    // gives 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
    z += 719468;
    const std::int64_t era = retentionFloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of
    // the 400 years: 146096 - 100 + 4 - 1 = 145999 gives year 399, without it the result would be
    // 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March: day 0 of 1970-01-01 arrives with doy 306, so mp is 10, d is 1, m
    // is 1, and the year is raised by one again below.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Sort rank, not the status value: erfuellt comes before pflichtig. A negative status becomes a
// large unsigned number and so shares rank 3 with the other unknown values.
std::uint32_t retentionStatusRank(std::int32_t status) {
    static constexpr std::uint32_t ranks[] = {1, 0, 2};
    const auto s = static_cast<std::uint32_t>(status);
    return s < 3 ? ranks[s] : 3;
}

// Whole years are given in years, the rest in months: 12 is "1 Jahr", 36 is "3 Jahre", 18 stays
// "18 Monate".
std::string periodText(std::int32_t months) {
    if (months <= 0) return "0 Monate";
    if (months % 12 != 0) return std::to_string(months) + (months == 1 ? " Monat" : " Monate");
    const std::int32_t years = months / 12;
    return std::to_string(years) + (years == 1 ? " Jahr" : " Jahre");
}

}  // namespace

// Keeps the time of day and moves only the date: 31 January 2024 plus one month is 29 February
// 2024 at the same second of the day.
std::int64_t addMonths(std::int64_t utc, std::int32_t months) {
    if (months == 0) return utc;
    const std::int64_t day = retentionFloorDiv(utc, kRetentionDay);
    const std::int64_t second = utc - day * kRetentionDay;
    std::int64_t y = 0;
    std::int64_t m = 0;
    std::int64_t d = 0;
    civilFromDays(day, y, m, d);
    // Months are counted from 0 so that floor division carries the year in both directions: March
    // minus 6 gives total -4, years -1 and newMonth -4 + 12 + 1 = 9, September of the year before.
    const std::int64_t total = (m - 1) + months;
    const std::int64_t years = retentionFloorDiv(total, 12);
    const std::int64_t newYear = y + years;
    const std::int64_t newMonth = total - 12 * years + 1;
    const std::int64_t newDay = std::min(d, monthLength(newYear, newMonth));
    return daysFromCivil(newYear, newMonth, newDay) * kRetentionDay + second;
}

// Without a download the row keeps its defaults, status nichtBewertbar with keepUntil and
// daysRemaining 0, so readers must check the status before using those two. Name and identifier
// are not set here.
RetentionEntry retentionEntry(std::int32_t kind, std::optional<std::int64_t> lastDownload,
                              std::int32_t months, std::int64_t now) {
    RetentionEntry row;
    row.kind = kind;
    row.retentionMonths = months;
    if (!lastDownload) return row;
    row.lastDownload = lastDownload;
    row.keepUntil = addMonths(*lastDownload, months);
    const std::int64_t remaining = row.keepUntil - now;
    row.daysRemaining = floorDays(remaining);
    // The period counts as over at the very second it ends, when remaining is 0.
    row.status = remaining <= 0 ? RetentionStatus::erfuellt : RetentionStatus::pflichtig;
    return row;
}

std::string retentionCaveat(std::int32_t months) {
    return fillFirstPlaceholders(sentence::kRetentionCaveat, periodText(months), {});
}

std::string retentionStatusLabel(std::int32_t status) {
    if (status == RetentionStatus::pflichtig) return "Aufbewahrungspflichtig";
    if (status == RetentionStatus::erfuellt) return "Frist erfüllt";
    return "Nicht bewertbar";
}

std::string fleetKindLabel(std::int32_t kind) {
    return kind == 0 ? "Fahrerkarte" : "Fahrzeugeinheit";
}

// Within one status the fewest remaining days come first. Rows that can't be assessed have 0 days
// from retentionEntry, so the name alone orders them.
bool retentionSortBefore(const RetentionEntry& a, const RetentionEntry& b) {
    const std::uint32_t ra = retentionStatusRank(a.status);
    const std::uint32_t rb = retentionStatusRank(b.status);
    if (ra != rb) return ra < rb;
    if (a.daysRemaining != b.daysRemaining) return a.daysRemaining < b.daysRemaining;
    return nameBefore(a.name, b.name);
}

RetentionReport buildRetentionReport(const std::vector<std::string>& cardRoots,
                                     const std::vector<std::string>& vuRoots,
                                     std::int32_t months, std::int64_t now,
                                     archive::FileArchive* archive) {
    RetentionReport report;
    report.retentionMonths = months;
    report.caveat = retentionCaveat(months);
    report.cardRootText = joinRootsText(cardRoots);
    report.vuRootText = joinRootsText(vuRoots);

    buildFleetRows(
        cardRoots, vuRoots, archive, report.scan, report.drivers, report.units,
        [&](std::optional<std::int64_t> last) { return retentionEntry(0, last, months, now); },
        [&](std::int64_t last, std::int64_t current) {
            // A unit brings two times and the later one counts; if neither is above 0 there is no
            // download and the row can't be assessed.
            const std::int64_t time = std::max(last, current);
            return retentionEntry(1, time > 0 ? std::optional{time} : std::nullopt, months, now);
        },
        retentionSortBefore);
    return report;
}

void writeRetentionRowJson(std::string& out, const RetentionEntry& row) {
    static constexpr const char* keys[] = {"pflichtig", "erfuellt"};
    const auto s = static_cast<std::uint32_t>(row.status);
    const std::string kind = fleetKindLabel(row.kind);
    const std::string status = retentionStatusLabel(row.status);
    appendFleetRowJson(out, {row.name, row.identifier, kind, status,
                             s < 2 ? keys[s] : "nichtBewertbar", "retentionMonths",
                             row.retentionMonths, row.status != RetentionStatus::nichtBewertbar,
                             row.lastDownload, "keepUntil", row.keepUntil, row.daysRemaining});
}

std::string retentionJson(const RetentionReport& report) {
    std::string out = "{\"ok\":true,\"retentionMonths\":" + std::to_string(report.retentionMonths);
    appendJsonMember(out, "caveat", report.caveat);
    appendJsonMember(out, "cardRoot", report.cardRootText);
    appendJsonMember(out, "vuRoot", report.vuRootText);
    appendScanJson(out, report.scan);
    // Rows that can't be assessed are in neither count, so the two may add up to less than drivers
    // plus units.
    std::uint32_t pflichtig = 0;
    std::uint32_t erfuellt = 0;
    appendRowsJson(out, "drivers", report.drivers, writeRetentionRowJson);
    appendRowsJson(out, "units", report.units, writeRetentionRowJson);
    for (const auto* rows : {&report.drivers, &report.units}) {
        for (const RetentionEntry& row : *rows) {
            if (row.status == RetentionStatus::pflichtig) ++pflichtig;
            if (row.status == RetentionStatus::erfuellt) ++erfuellt;
        }
    }
    out += ",\"counts\":{\"drivers\":" + std::to_string(report.drivers.size()) +
           ",\"units\":" + std::to_string(report.units.size()) +
           ",\"pflichtig\":" + std::to_string(pflichtig) +
           ",\"erfuellt\":" + std::to_string(erfuellt) + "}}";
    return out;
}

void writeRetentionCsvRow(std::string& out, char separator, std::string_view lineEnd,
                          const RetentionEntry& row) {
    const bool assessable = row.status != RetentionStatus::nichtBewertbar;
    // Both texts must live until the call below, which gets pointers to them; a null pointer
    // stands for a value the row doesn't have. Labels are translated here, while the JSON row
    // carries the German ones.
    std::string last;
    std::string until;
    if (assessable && row.lastDownload) last = formatDate(*row.lastDownload);
    if (assessable) until = formatDate(row.keepUntil);
    appendFleetCsvRow(out, separator, lineEnd, row.name, translate(fleetKindLabel(row.kind)),
                      assessable && row.lastDownload ? &last : nullptr,
                      assessable ? &until : nullptr,
                      translate(retentionStatusLabel(row.status)),
                      assessable ? &row.daysRemaining : nullptr, row.identifier);
}

std::string retentionCsv(const RetentionReport& report, char separator) {
    // An unsuitable separator is replaced before the header is written, so header and rows use the
    // same one.
    if (!isCsvSeparatorChar(separator)) separator = ';';
    std::string out = fleetCsvHeader({"Bezeichnung", "Typ", "LetzterDownload", "AufzubewahrenBis",
                                      "Status", "VerbleibendeTage", "Kennung"},
                                     separator);
    for (const auto* rows : {&report.drivers, &report.units}) {
        for (const RetentionEntry& row : *rows) writeRetentionCsvRow(out, separator, "\r\n", row);
    }
    return out;
}

}  // namespace ddd::report
