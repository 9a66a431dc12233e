/*
 * Turns a driver's report model into CSV tables held in memory, each with a translated name and
 * its finished text. buildCsvTables runs one function per table in a fixed order; a function
 * returns nothing when its source list is empty, so such a table is left out. Otherwise it fills a
 * CsvBuilder, header first and then the rows, and gives the text up through table(). Two entry
 * points share this path: buildReportCsvSet writes readable labels and can add an info table,
 * while buildRawCsvTables fixes language and separator and writes some card codes as numbers.
 */
#include "ddd/report/export/CsvSet.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ddd/common/CaseFold.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/Version.h"
#include "ddd/report/export/Csv.h"
#include "ddd/report/model/CommonCounting.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/render/FindingLimits.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/SeverityTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/Odometer.h"

namespace ddd::report {

namespace {

// The UTF-8 byte order mark, by which spreadsheet programs such as Excel recognise the encoding;
// without it umlauts may be read in a local code page.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Tells whether a column's header gets the clock suffix. The names compared are the German keys,
// not the translations, so the answer is the same in every language. A new column of dates or
// times must be added here, or its header goes without the suffix; "Dauer" is absent because a
// length of time depends on no clock.
bool isTimeColumn(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kTimeColumns = {
        "Datum",          "Beginn",       "Ende",         "Zeitpunkt",
        "ZeitraumBeginn", "ZeitraumEnde", "ErsteNutzung", "LetzteNutzung",
        "DownloadBeginn", "DownloadEnde", "kmBeginnAm",   "kmEndeAm"};
    for (const auto column : kTimeColumns) {
        if (column == name) return true;
    }
    return false;
}

// An odometer reading, empty while it is not set.
std::string odometerText(std::uint32_t raw) {
    const std::optional<std::uint32_t> km = tacho::odometerKm(raw);
    return km ? std::to_string(*km) : std::string();
}

std::string dateTimeOrDash(std::int64_t utc) {
    return isEmptyCardTime(utc) ? "-" : formatDateTime(utc);
}

// The prefix shows whether the limit is a minimum or a maximum; buildCommonFindingsCsv passes 1
// for a minimum and 0 otherwise, a violation brings its own direction.
std::string limitText(std::int32_t direction, const std::string& limit) {
    return translate(limitPrefix(direction)) + limit;
}

// Every header of a file in the one-word style of the German column names: a translation of
// several words is joined, each later word beginning with a capital ("Valeur limite" becomes
// "ValeurLimite").
std::string csvColumnName(std::string_view translated) {
    std::string name;
    std::size_t pos = 0;
    while (pos < translated.size()) {
        // find gives npos for the last word, and min turns that into the end of the text. For
        // "Valeur limite" the blank is at 6 and the next word starts at 7; there the end, 13, is
        // taken, pos becomes 14 and the loop stops.
        const std::size_t blank = std::min(translated.find(' ', pos), translated.size());
        const std::string_view word = translated.substr(pos, blank - pos);
        name += name.empty() ? std::string(word) : withCapitalFirst(word);
        pos = blank + 1;
    }
    return name;
}

}  // namespace

// The separator goes in front of each field but the first, so a line never ends in one. The value
// is only quoted here; text from a card must have passed guardCsvFormula before.
void appendCsvField(std::string& line, std::string_view value, bool first, char separator) {
    if (!first) line += separator;
    line += csvQuote(value, separator);
}

// Writes the columns of `names` first and those of `englishFirst` after them, so a row must give
// its values in that joint order. The second list differs only in its lookup, translateOrEnglish
// instead of translate.
void CsvBuilder::writeHeader(std::initializer_list<std::string_view> names,
                             std::initializer_list<std::string_view> englishFirst) {
    const std::string suffix = clockSuffix();
    bool first = true;
    const auto add = [&](std::string_view name, const std::string& translated) {
        std::string title = csvColumnName(translated);
        // The German key decides, and the suffix is added after the words were joined, so
        // csvColumnName does not alter it.
        if (isTimeColumn(name)) title += suffix;
        appendCsvField(text_, title, first, separator_);
        first = false;
    };
    for (const auto name : names) add(name, translate(name));
    for (const auto name : englishFirst) add(name, translateOrEnglish(name));
    text_ += "\r\n";
}

// The values are often views of temporary strings built in the caller's argument list. These live
// until the call ends, so each value is copied into text_ here and no view may be kept. The number
// of values is not checked against the header; the caller has to match it.
void CsvBuilder::writeRow(std::initializer_list<std::string_view> values) {
    bool first = true;
    for (const auto value : values) {
        appendCsvField(text_, value, first, separator_);
        first = false;
    }
    text_ += "\r\n";
}

// Ends the builder: it can only be called on an rvalue, hence the std::move(csv) at the callers,
// and it moves the text out, so no row can follow. The byte order mark is put in front here, once
// per table.
CsvTable CsvBuilder::table(std::string_view germanName) && {
    return CsvTable{translate(germanName), std::string(kBom) + std::move(text_)};
}

// Turns "YYYY.MM" into "YYYY.MM (MM/YYYY)". The cuts at 4 and 5 rely on exactly that form;
// substr(5) throws when the text is shorter than five characters.
std::string rulesVersionText() {
    const std::string_view version = ddd::kRulesVersion;  // "YYYY.MM"
    return std::string(version) + " (" + std::string(version.substr(5)) + "/" +
           std::string(version.substr(0, 4)) + ")";
}

// The unnamed last parameter is the raw-code switch, which this table does not need; it is there
// so that the function fits the Writer type in buildCsvTables.
std::optional<CsvTable> buildShiftsCsv(const ReportModel& model, char separator, bool) {
    if (model.shifts.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Datum", "Beginn", "Ende", "Dauer", "Lenken", "Arbeit", "Bereitschaft",
                     "Pause", "Unbekannt", "Ruhe", "Fahrzeug", "Stopps", "Taetigkeiten"});
    for (const Shift& s : model.shifts) {
        // The date is that of the begin, and the end is a time alone: a shift from 22:00 to 06:00
        // shows the earlier day. "Ruhe" is the rest after the shift, held in minutes and so
        // formatted by formatMinutes, unlike the seconds of the other durations.
        csv.writeRow({formatDate(s.begin), formatTime(s.begin), formatTime(s.end),
                      formatDuration(s.end - s.begin), formatDuration(s.drivingSeconds),
                      formatDuration(s.workSeconds), formatDuration(s.availabilitySeconds),
                      formatDuration(s.restSeconds), formatDuration(s.unknownSeconds),
                      formatMinutes(s.restAfterMinutes), guardCsvFormula(s.vehicles),
                      std::to_string(s.stops), std::to_string(s.activityCount)});
    }
    return std::move(csv).table("schichten");
}

std::optional<CsvTable> buildCommonFindingsCsv(const ReportModel& model, char separator, bool) {
    if (model.commonFindings.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Code", "Regelung", "Zeitpunkt", "Wert", "Grenzwert", "Stufe"});
    for (const CommonFinding& f : model.commonFindings) {
        // A finding that counts something keeps its plain number, any other is an amount of
        // minutes; value and limit go through the same choice, so they stay comparable.
        const auto amount = [&](std::int64_t v) {
            return isCountFinding(f.code) ? std::to_string(v) : formatMinutes(v);
        };
        csv.writeRow({std::to_string(f.code), commonFindingTitle(f.code), formatDateTime(f.when),
                      amount(f.val), limitText(isMinimumFinding(f.code) ? 1 : 0, amount(f.lim)),
                      std::to_string(f.lvl)});
    }
    return std::move(csv).table("verstoesse");
}

std::optional<CsvTable> buildStrictViolationsCsv(const ReportModel& model, char separator, bool) {
    if (model.legalViolations.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Code", "Rechtsgrundlage", "Artikel", "Zeitpunkt", "Wert", "Grenzwert",
                     "Schwere", "ZeitraumBeginn", "ZeitraumEnde"});
    for (const Violation& v : model.legalViolations) {
        // Unit 1 marks a count, written as a plain number; every other unit is written as a
        // duration.
        const auto amount = [&](std::int64_t n) {
            return v.unit == 1 ? std::to_string(n) : formatDuration(n);
        };
        // A period bound below 1 is taken as not set and shown as "-", not as a date at the start
        // of 1970.
        const auto bound = [](std::int64_t t) {
            return t < 1 ? std::string("-") : formatDateTime(t);
        };
        csv.writeRow({v.rule, translate(shortActName(v.instrument)), formatArticle(v.article),
                      formatDateTime(v.when), amount(v.valNumber),
                      limitText(v.direction, amount(v.limNumber)),
                      severityLabel(v.severity, v.severitySource), bound(v.periodBeg),
                      bound(v.periodEnd)});
    }
    // Under eu the name "verstoesse" belongs to the table of buildCommonFindingsCsv, so this one
    // needs a name of its own.
    return std::move(csv).table(model.ruleSet == RuleSet::eu ? "verstoesse_streng" : "verstoesse");
}

std::optional<CsvTable> buildUnassessableCsv(const ReportModel& model, char separator, bool) {
    if (model.coverageGaps.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Beginn", "Ende", "Dauer", "Grund"});
    for (const CoverageGap& gap : model.coverageGaps) {
        csv.writeRow({formatDateTime(gap.begin), formatDateTime(gap.end),
                      formatDuration(gap.end - gap.begin), coverageGapCauseLabel(gap.cause)});
    }
    return std::move(csv).table("nicht_bewertbar");
}

// Whether there is a table depends on the list worked out by listVehicleUses, not on the card
// records themselves.
std::optional<CsvTable> buildVehiclesCsv(const ReportModel& model, char separator, bool) {
    const std::vector<VehicleUseRow> uses = listVehicleUses(model);
    if (uses.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader(
        {"Kennzeichen", "Nation", "ErsteNutzung", "LetzteNutzung", "kmBeginn", "kmEnde"},
        {"kmBeginnAm", "kmEndeAm"});
    // `absent` is what stands for a missing date: "-" for the first and last use, an empty field
    // for the two dates that belong to the odometer readings.
    const auto dateOr = [](std::int64_t t, const char* absent) {
        return validUseTime(t) ? formatDate(t) : std::string(absent);
    };
    for (const VehicleUseRow& use : uses) {
        csv.writeRow({guardCsvFormula(use.registrationNumber), countryName(use.registrationNation),
                      dateOr(use.firstUse, "-"), dateOr(use.lastUse, "-"),
                      odometerText(use.odometerBegin), odometerText(use.odometerEnd),
                      dateOr(use.firstBeforePeriod, ""), dateOr(use.lastAfterPeriod, "")});
    }
    return std::move(csv).table("fahrzeuge");
}

// With rawCodes both the header of the last column and the content of "Art" change: the type is
// then the number from the card instead of its label. A reading that is not set leaves its field
// empty in either mode.
std::optional<CsvTable> buildCountriesCsv(const ReportModel& model, char separator, bool rawCodes) {
    const auto& places = model.mergedCardData.places;
    if (places.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Zeitpunkt", "Art", "Land", rawCodes ? "Odometer" : "Kilometerstand"});
    for (const CardPlaceRecord& place : places) {
        csv.writeRow({formatDateTime(place.entryTime),
                      rawCodes ? std::to_string(place.entryType) : beginEndLabel(place.entryType),
                      countryName(place.country), odometerText(place.odometer)});
    }
    return std::move(csv).table("laender");
}

std::optional<CsvTable> buildEventsCsv(const ReportModel& model, char separator, bool) {
    const auto& events = model.mergedCardData.events;
    if (events.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Typ", "Beginn", "Ende", "Kennzeichen"});
    for (const CardEventRecord& e : events) {
        csv.writeRow({eventTypeName(e.eventType), formatDateTime(e.beginTime),
                      dateTimeOrDash(e.endTime), guardCsvFormula(e.vehicle.number)});
    }
    return std::move(csv).table("ereignisse");
}

std::optional<CsvTable> buildControlsCsv(const ReportModel& model, char separator, bool rawCodes) {
    const auto& controls = model.mergedCardData.controls;
    if (controls.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Zeitpunkt", "Art", "Karte", "Kennzeichen", "DownloadBeginn", "DownloadEnde"});
    for (const CardControlActivity& c : controls) {
        std::string type =
            rawCodes ? std::to_string(c.controlType) : controlTypeNames(c.controlType);
        // Only the names can come out empty, when the code yields none; a raw code always has at
        // least one digit, so 0 is written as "0" and not as "-".
        if (type.empty()) type = "-";
        csv.writeRow({formatDateTime(c.controlTime), type,
                      guardCsvFormula(cardNumberText(c.controlCard.number)),
                      guardCsvFormula(c.controlVehicle.number),
                      dateTimeOrDash(c.downloadPeriodBegin), dateTimeOrDash(c.downloadPeriodEnd)});
    }
    return std::move(csv).table("kontrollen");
}

std::optional<CsvTable> buildSpecialConditionsCsv(const ReportModel& model, char separator,
                                                  bool rawCodes) {
    const auto& conditions = model.mergedCardData.specificConditions;
    if (conditions.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Zeitpunkt", "Art"});
    for (const CardSpecificCondition& c : conditions) {
        // The raw table keeps the number of the condition, so it does not depend on the wording of
        // specificConditionName.
        csv.writeRow({formatDateTime(c.entryTime), rawCodes
                                                       ? std::to_string(c.conditionType)
                                                       : specificConditionName(c.conditionType)});
    }
    return std::move(csv).table("sonderfaelle");
}

std::optional<CsvTable> buildActivitiesCsv(const ReportModel& model, char separator, bool) {
    if (model.activities.empty()) return std::nullopt;
    CsvBuilder csv(separator);
    csv.writeHeader({"Datum", "Beginn", "Ende", "Dauer", "Taetigkeit", "Karte"});
    // Translated once before the loop, as the list of activities can be long.
    const std::string yes = translate("ja");
    const std::string no = translate("nein");
    for (const ActivitySpan& span : model.activities) {
        // Activity 255 is shown under the name of 4. The column "Karte" says whether the card was
        // present, the reverse of the field, so cardAbsent 0 gives "ja".
        csv.writeRow({formatDate(span.start), formatTime(span.start), formatTime(span.end),
                      formatDuration(span.end - span.start),
                      activityName(span.activity == 255 ? 4 : span.activity),
                      span.cardAbsent == 0 ? yes : no});
    }
    return std::move(csv).table("taetigkeiten");
}

std::vector<CsvTable> buildCsvTables(const ReportModel& model, char separator, bool rawCodes) {
    using Writer = std::optional<CsvTable> (*)(const ReportModel&, char, bool);
    // The order here is the order of the result. A new table needs a function of the Writer
    // signature, an entry in this list and a higher array size.
    static constexpr std::array<Writer, 10> kWriters = {
        buildShiftsCsv,       buildCommonFindingsCsv, buildStrictViolationsCsv,
        buildUnassessableCsv, buildVehiclesCsv,       buildCountriesCsv,
        buildEventsCsv,       buildControlsCsv,       buildSpecialConditionsCsv,
        buildActivitiesCsv};
    std::vector<CsvTable> tables;
    for (const Writer writer : kWriters) {
        if (auto table = writer(model, separator, rawCodes)) tables.push_back(std::move(*table));
    }
    return tables;
}

std::vector<CsvTable> buildReportCsvSet(const ReportModel& model, bool withInfo,
                                        std::string_view periodText, char separator) {
    // Replaced before the first table is built, so that all tables of the set, the info table
    // included, use the same separator.
    if (!isCsvSeparatorChar(separator)) separator = ';';
    std::vector<CsvTable> tables = buildCsvTables(model, separator, false);
    if (!withInfo) return tables;
    CsvBuilder info(separator);
    info.writeHeader({"Feld", "Wert"});
    // Only the field name is translated here; the value is written as it comes, so the caller
    // passes finished text.
    const auto line = [&](std::string_view field, std::string_view value) {
        info.writeRow({translate(field), value});
    };
    line("Programm", ddd::kProductName);
    line("Version", ddd::kProgramVersion);
    line("Regelstand", rulesVersionText());
    line("Regelwerk", ruleSetShortLabel(model.ruleSet));
    if (!periodText.empty()) line("Zeitraum", periodText);
    // Without a violations table a reader would take the period as clean; say why there is none.
    if (!holdsActivityData(model.activities)) line("Ergebnis", noActivityDataText());
    tables.push_back(std::move(info).table("info"));
    return tables;
}

std::vector<CsvTable> buildRawCsvTables(const ReportModel& model) {
    // Must stand before the tables are built, because headers, labels and table names are
    // translated during that call. As a named object it lasts until the function returns; a
    // temporary would end at its own line.
    const LanguageScope german("de");
    return buildCsvTables(model, ';', true);
}

}  // namespace ddd::report
