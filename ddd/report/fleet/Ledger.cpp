/*
 * Keeps a CSV ledger of violations a driver has been instructed about and finds those not yet in
 * it. Ledger text is parsed into a table of rows, their keys and a clock; a model's violations are
 * checked against the keys, chosen ones are appended as rows, and the table is written back as
 * text. The key in the first column ties these steps together, so a change of its form would stop
 * old rows from matching. The clock is taken from the header because times in old rows stay plain
 * text and are not converted again.
 */
#include "ddd/report/fleet/Ledger.h"

#include "ddd/common/CsvSeparator.h"
#include "ddd/report/export/Csv.h"
#include "ddd/report/fleet/CsvParse.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

constexpr std::string_view kAverageRule = "eu.2002_15.weekly_working_time.over_48h_average";

// Fixed ASCII ranges rather than std::isalnum, whose answer can vary with the locale and would
// then vary the keys.
bool isAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string valueText(const Violation& v, std::int64_t value) {
    return v.unit == ValueUnit::count ? std::to_string(value) : formatDuration(value);
}

std::string dateTimeIn(tz::Zone zone, std::int64_t utc) {
    const CivilTime t = toLocalTime(zone, utc);
    return formatDayMonthYear(t) + " " + formatClockTime(t);
}

// The clock named behind the first time title in the header, "Zeitpunkt (" or, in ledgers that
// a few versions wrote under the title "Zeitraum ab", that one; one hour with summer time
// otherwise. Other programs read the ledger by "Zeitpunkt (", so it is the title written.
tz::Zone headerClock(const std::vector<std::string>& header) {
    // The fields are searched as one text, so the column's position does not matter. Titles are
    // tried in order: "Zeitpunkt (" wins even if the other stands further left. "Zeitpunkt (X)"
    // hands on X; a missing bracket or an unknown name ends at the fallback.
    std::string joined;
    for (const std::string& field : header) joined += field + ";";
    std::size_t at = std::string::npos;
    std::size_t begin = 0;
    for (const std::string_view title : {"Zeitpunkt (", "Zeitraum ab ("}) {
        at = joined.find(title);
        begin = at + title.size();
        if (at != std::string::npos) break;
    }
    if (at != std::string::npos) {
        const std::size_t end = joined.find(')', begin);
        if (end != std::string::npos) {
            if (auto zone = parseZonePairName(std::string_view(joined).substr(begin, end - begin))) {
                return *zone;
            }
        }
    }
    return tz::Zone{1, true};
}

}  // namespace

// Card "D 1", rule r, periodBeg 0 and when 3600 give "D%201|r@0:3600". As % and | are escaped too,
// the card part cannot run into the rest.
std::string violationKey(std::string_view cardNumber, const Violation& violation) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string key;
    for (const char ch : cardNumber) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c)) {
            key += ch;
        } else {
            key += '%';
            key += hex[c >> 4];
            key += hex[c & 15];
        }
    }
    key += '|';
    key += violation.rule;
    key += '@';
    key += std::to_string(violation.periodBeg);
    key += ':';
    key += std::to_string(violation.when);
    return key;
}

tz::Zone newLedgerClock(tz::Zone zone) {
    // Standard hours 0 to 2 with summer time are kept; 3 with summer time, or 1 without it,
    // becomes zone 0 without summer time.
    if (zone.summerTime && zone.standardHours >= 0 && zone.standardHours <= 2) return zone;
    return tz::Zone{0, false};
}

LedgerTable readLedger(std::string_view text, char processSeparator) {
    LedgerTable table;
    table.clock = newLedgerClock(displayZone());
    // Removed before parsing, so that the mark cannot spoil the comparison of the first field with
    // the key title.
    if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.empty()) return table;
    const std::size_t firstLine = text.find_first_not_of("\r\n");
    // Leading blank lines are skipped for the separator detection only; the parser still gets the
    // whole text.
    const std::string_view fromLine =
        firstLine == std::string_view::npos ? std::string_view{} : text.substr(firstLine);
    const char preferred = isCsvSeparatorChar(processSeparator) ? processSeparator : ';';
    const char separator = detectCsvSeparator(fromLine, preferred);
    bool unterminated = false;
    std::vector<CsvRecord> records = parseCsv(text, separator, &unterminated, false);
    if (unterminated) records = parseCsv(text, separator, nullptr, true);
    if (records.empty()) return table;
    table.clock = headerClock(records[0]);
    // Without the key title the first record counts as data and is kept as a row.
    const std::size_t first = !records[0].empty() && records[0][0] == kLedgerKeyTitle ? 1 : 0;
    for (std::size_t i = first; i < records.size(); ++i) {
        // The key is copied before the record is moved away. Rows that repeat a key all stay in
        // the table.
        table.keys.insert(records[i].empty() ? std::string{} : records[i][0]);
        table.rows.push_back(std::move(records[i]));
    }
    return table;
}

std::vector<Violation> uninstructedViolations(const LedgerTable& ledger, const ReportModel& model) {
    std::vector<Violation> out;
    for (const Violation& v : model.legalViolations) {
        // Left out here only: makeLedgerRows adds a violation of this rule if it is handed one.
        if (v.rule == kAverageRule) continue;
        if (ledger.keys.count(violationKey(model.card, v)) != 0) continue;
        out.push_back(v);
    }
    return out;
}

int makeLedgerRows(LedgerTable& ledger, const ReportModel& model,
                   const std::vector<Violation>& violations, std::int64_t instructedAt,
                   std::string_view evidence, const std::vector<std::string>& languages) {
    std::string language;
    for (const std::string& code : languages) {
        if (!language.empty()) language += '+';
        language += code;
    }
    if (languages.empty()) language = "de";
    const std::string instructedDate = formatDayMonthYear(toLocalTime(ledger.clock, instructedAt));
    int added = 0;
    for (const Violation& v : violations) {
        std::string key = violationKey(model.card, v);
        // A key already there, from the ledger or from earlier in this list, adds no row, so a
        // second call with the same violations returns 0.
        if (!ledger.keys.insert(key).second) continue;
        const std::int64_t shown = v.periodBeg > 0 ? v.periodBeg : v.when;
        // The field order must match the titles in formatLedgerCsv.
        ledger.rows.push_back({std::move(key), guardCsvFormula(model.driver),
                               guardCsvFormula(model.card), v.rule, shortActName(v.instrument),
                               formatSubparagraph(v.article), dateTimeIn(ledger.clock, shown),
                               valueText(v, v.valNumber), valueText(v, v.limNumber),
                               severityNameGerman(v.severity, v.severitySource), instructedDate,
                               guardCsvFormula(evidence), language});
        ++added;
    }
    return added;
}

std::string formatLedgerCsv(const LedgerTable& ledger, char separator) {
    if (!isCsvSeparatorChar(separator)) separator = ';';
    std::string suffix;
    {
        // German for the suffix alone, to fit the fixed German titles; the block ends the scope.
        const LanguageScope german("de");
        suffix = zoneSuffix(ledger.clock);
    }
    const std::string titles[] = {std::string(kLedgerKeyTitle), "Fahrer", "Karte", "Code",
                                  "Rechtsgrundlage", "Artikel", "Zeitpunkt" + suffix, "Wert",
                                  "Grenzwert", "Schwere", "Belehrt am" + suffix, "Beleg",
                                  "Sprache"};
    std::string out = "\xEF\xBB\xBF";
    out.reserve(ledger.rows.size() * 160);
    auto appendRecord = [&out, separator](const auto& fields) {
        bool first = true;
        for (const auto& field : fields) {
            if (!first) out += separator;
            first = false;
            appendCsvQuoted(out, field, separator);
        }
        out += "\r\n";
    };
    appendRecord(titles);
    for (const auto& row : ledger.rows) appendRecord(row);
    return out;
}

}  // namespace ddd::report
