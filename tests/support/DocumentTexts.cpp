#include "tests/support/DocumentTexts.h"

#include <fstream>
#include <optional>
#include <unordered_set>

#include "ddd/report/export/CsvSet.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/letters/InstructionLetter.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/ErrorPage.h"
#include "ddd/report/render/SourcesListing.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleJson.h"
#include "tests/report/export/VehicleFixture.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/SourceDir.h"
#include "tests/support/ZipRead.h"

namespace ddd::testing {
namespace {

using report::ReportModel;

constexpr std::int64_t kDay = 86400;

// The thread's text lookups, folded into the distinct texts after each document: a document asks
// for the same few hundred texts hundreds of thousands of times, and a list of every lookup of all
// documents grew to millions of strings, most of the check's time spent growing and copying it.
class TextSink {
  public:
    explicit TextSink(const DocumentReader& read) : read_(read) { report::setTextCollector(&lookups_); }
    ~TextSink() { report::setTextCollector(nullptr); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Folds the lookups so far into the distinct texts; the list keeps its room for the next one.
    void keep() {
        for (std::string& text : lookups_) texts_.insert(std::move(text));
        lookups_.clear();
    }

    std::set<std::string> texts() {
        keep();
        return {texts_.begin(), texts_.end()};
    }

    // A document wholly in the language, to the reader.
    void read(std::string_view kind, std::string_view text) const {
        if (read_) read_(kind, text);
    }
    void readCsv(const std::vector<report::CsvTable>& tables) const {
        for (const report::CsvTable& table : tables) read("CSV " + table.name, table.text);
    }
    // A workbook by the XML of each of its parts.
    void readWorkbook(std::string_view kind, std::string_view xlsx) const {
        if (!read_) return;
        for (const ZipEntry& part : readZip(xlsx)) read(std::string(kind) + " " + part.name, part.data);
    }

  private:
    const DocumentReader& read_;
    std::vector<std::string> lookups_;
    std::unordered_set<std::string> texts_;
};

// The 32 countries of the display clock; the night rules of the companies know the same ones.
constexpr const char* kCountries[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR",
                                      "GR", "HR", "HU", "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL",
                                      "PT", "RO", "SE", "SI", "SK", "NO", "IS", "LI", "CH", "GB"};

// The card records of every type code: events and faults, places in every nation, specific
// conditions and controls, spread over the driver's weeks.
void addEveryCardRecord(report::MergedCardData& card, std::int64_t start) {
    for (unsigned code = 0; code < 256; ++code) {
        const std::int64_t at = start + static_cast<std::int64_t>(code % 30) * kDay + 3600;
        CardEventRecord event;
        event.eventType = static_cast<std::uint8_t>(code);
        event.beginTime = at;
        event.endTime = code % 3 == 0 ? 4294967295 : at + 600;
        event.vehicle.nation = static_cast<std::uint8_t>(code % 0x37);
        event.vehicle.number = "B AB 123";
        (code < 0x30 ? card.events : card.faults).push_back(event);
        // Nations without a name of their own read "Land <number>" in every language.
        const bool namedNation = code < 0x37 || code >= 0xFD;
        if (!namedNation) continue;
        CardPlaceRecord place;
        place.entryTime = at + 60;
        place.entryType = static_cast<std::uint8_t>(code % 8);
        place.country = static_cast<std::uint8_t>(code);
        place.region = static_cast<std::uint8_t>(code % 24);
        place.odometer = 1000 + code;
        card.places.push_back(place);
        if (code < 16) {
            card.specificConditions.push_back({at + 120, static_cast<std::uint8_t>(code)});
            CardControlActivity control;
            control.controlType = static_cast<std::uint8_t>(1u << (code % 8));
            control.controlTime = at + 180;
            control.controlVehicle.number = "B AB 123";
            card.controls.push_back(control);
        }
    }
}

// The driver of five weeks of two downloads under one rule set and one company's night rules,
// with every kind of card record and both causes of periods that cannot be assessed.
ReportModel richDriver(report::RuleSet ruleSet, const report::NightOptions& night) {
    static const DriverDownloads downloads = fiveWeeksOfOneDriver();
    report::BuildOptions options;
    options.ruleSet = ruleSet;
    options.night = night;
    options.threadLimit = 1;
    ReportModel m = report::buildReportModel(downloads.pointers(), options);
    const std::int64_t start = utc(2024, 3, 18);
    addEveryCardRecord(m.mergedCardData, start);
    m.coverageGaps.push_back({start + 3 * kDay, start + 3 * kDay + 7200, 0});
    m.coverageGaps.push_back({start + 9 * kDay, start + 10 * kDay, 1});
    m.hasScanFacts = true;
    m.scanFolder = "/data/Fahrer";
    m.scanFilesUnreadable = 2;
    m.scanCutShort = true;
    m.scanCutShortAt = "/data/Fahrer/alt";
    // A file of every kind that gave less than a whole download: every card record named
    // missing, a part of each generation missing whole.
    report::SourceFile stripped;
    stripped.name = "b.ddd";
    stripped.missingRecords = {"EF 0x0501", "EF 0x050E", "EF 0x0521", "EF 0x0502", "EF 0x0503",
                               "EF 0x0504", "EF 0x0505", "EF 0x0506", "EF 0x0507", "EF 0x0508",
                               "EF 0x0522", "EF 0x0523", "EF 0x0524", "EF 0x0520 (Gen1)"};
    report::SourceFile withoutFirst = stripped;
    withoutFirst.name = "f.ddd";
    withoutFirst.missingRecords = {"EF 0x0501 (Gen1)", "EF 0x0520 (Gen1)"};
    report::SourceFile withoutSecond = stripped;
    withoutSecond.name = "g.ddd";
    withoutSecond.missingRecords = {"EF 0x0501", "EF 0x0520"};
    m.sources = {stripped, withoutFirst, withoutSecond,
                 report::unusedSource("c.ddd", report::SourceState::cut),
                 report::unusedSource("d.ddd", report::SourceState::skipped),
                 report::unusedSource("h.ddd", report::SourceState::damaged)};
    m.unreadableFiles = {"e.ddd"};
    return m;
}

// The company night rules the drivers are built under: no country, every country as employer of
// goods drivers, and the German rules for the self-employed, for passengers and for a driver on
// the night-worker list, and the island regions.
std::vector<report::NightOptions> nightChoices() {
    std::vector<report::NightOptions> choices(1);
    for (const char* code : kCountries) {
        report::NightOptions night;
        night.country = code;
        choices.push_back(night);
    }
    report::NightOptions german;
    german.country = "DE";
    german.employment = 1;
    german.transport = 1;
    german.driverListed = true;
    german.blockStart = 23 * 60;
    german.blockMinutes = 6 * 60;
    choices.push_back(german);
    for (const char* region : {"ES-CN", "PT-20", "PT-30"}) {
        report::NightOptions island;
        island.country = std::string(region).substr(0, 2);
        island.region = region;
        choices.push_back(island);
    }
    return choices;
}

const std::vector<ReportModel>& richDrivers() {
    static const std::vector<ReportModel> drivers = [] {
        std::vector<ReportModel> out;
        for (const report::NightOptions& night : nightChoices()) {
            out.push_back(richDriver(report::RuleSet::eu, night));
        }
        // A driver under the German rules who became a night worker in one year and not in the
        // other: both lines of the night-worker count.
        report::NightOptions german;
        german.country = "DE";
        ReportModel nightWorker = richDriver(report::RuleSet::eu, german);
        nightWorker.germanNightYears = {{2023, 12, 0}, {2024, 48, utc(2024, 11, 22, 6)}};
        out.push_back(std::move(nightWorker));
        out.push_back(richDriver(report::RuleSet::arv1, {}));
        out.push_back(richDriver(report::RuleSet::arv2, {}));
        return out;
    }();
    return drivers;
}

// The vehicle of March 2024 with every card type, every kind of drive without a card, every
// odometer remark and every event and fault type.
vehicle::VehicleModel richVehicle() {
    vehicle::VehicleModel m = marchVehicle(true);
    for (std::uint32_t type = 0; type < 4; ++type) {
        m.cardSessions.push_back({"Eva Beispiel", "DF000098765430", type, type % 2,
                                  utc(2024, 3, 20, 6), utc(2024, 3, 20, 9), 1200, 1250});
    }
    for (std::uint8_t kind = 0; kind < 3; ++kind) {
        m.noCardDrives.push_back({kind, utc(2024, 3, 12, 8), utc(2024, 3, 12, 9), 0, "Eva"});
    }
    for (std::uint8_t remark = 0; remark < 4; ++remark) {
        vehicle::OdometerDay day = m.odometerDays.back();
        day.day = utc(2024, 3, 25 + remark);
        day.remark = remark;
        day.complete = remark != 0;
        m.odometerDays.insert(m.odometerDays.end() - 1, day);
    }
    for (unsigned code = 0; code < 256; ++code) {
        const std::int64_t at = utc(2024, 3, 1 + static_cast<int>(code % 28), 10);
        m.log.push_back({static_cast<std::uint8_t>(code % 4), static_cast<std::uint8_t>(code),
                         static_cast<std::uint8_t>(code % 8), at, at + 600, 95, 88});
    }
    // Downloads named with every verdict an analysed one can have, and every reason to set one aside.
    for (const char* status : {"no_signatures", "unknown_root", "expired", "unreadable"}) {
        report::SourceFile named;
        named.name = std::string(status) + ".ddd";
        named.unchecked = status;
        m.namedSources.push_back(named);
    }
    report::SourceFile changed;
    changed.name = "changed.ddd";
    changed.failedCheck = true;
    m.namedSources.push_back(changed);
    for (const char* reason : {"multiple", "trailing", "tampered", "damaged", "other"})
        m.setAside.push_back({std::string(reason) + ".ddd", reason});
    return m;
}

// The display clocks a document may be written on: UTC, the default, a computer zone, each
// country, and the three island regions.
std::vector<tz::ClockSetting> clocks() {
    std::vector<tz::ClockSetting> out{tz::resolveClock("utc", "DE", std::nullopt),
                                      tz::resolveClock("local", "", std::nullopt),
                                      tz::resolveClock("local", "", tz::Zone{2, true})};
    for (const char* code : kCountries) out.push_back(tz::resolveClock("local", code, std::nullopt));
    out.push_back(tz::resolveClock("local", "ES", tz::Zone{0, true}));
    out.push_back(tz::resolveClock("local", "DK", tz::Zone{0, true}));
    out.push_back(tz::resolveClock("local", "GB", tz::Zone{1, true}));
    return out;
}

report::Provenance provenanceOf(const ReportModel& m) {
    report::Provenance p;
    p.driver = m.driver;
    p.card = m.card;
    p.nation = 13;
    // b is a copy of a found in another folder.
    p.files = {{"a.ddd", m.shifts.front().begin, m.shifts.back().begin, m.shifts.front().begin, 30,
                true, "/archiv"},
               {"b.ddd", std::nullopt, m.shifts.back().begin, m.shifts.front().begin, 30, false, "/usb", 0}};
    for (std::int64_t day = m.shifts.front().begin / kDay * kDay; day < m.shifts.back().end;
         day += kDay) {
        p.days.push_back({day, {0, 1}, day % (7 * kDay) == 0});
    }
    p.sources = m.sources;
    p.unreadableFiles = m.unreadableFiles;
    return p;
}

void writeDriverDocuments(const ReportModel& m, const std::string& language, TextSink& sink) {
    const report::DateRange range{utc(2024, 3, 25), utc(2024, 4, 8)};
    for (const std::string key : {"", "2024/03", "2024/04"}) {
        for (const bool strict : {true, false}) {
            report::RenderOptions options;
            options.periodKey = key;
            options.language = language;
            options.generatedAt = utc(2024, 5, 2, 9);
            options.strictCounting = strict;
            options.internalUseNote = true;
            sink.read("driver report", report::renderDriverCardHtml(m, options));
            sink.keep();
            if (key.empty()) {
                options.rangeFrom = range.from;
                options.rangeTo = range.to;
                sink.read("driver report", report::renderDriverCardHtml(m, options));
                sink.keep();
            }
        }
        sink.read("sources listing",
                  report::renderProvenanceText(provenanceOf(m), key, utc(2024, 5, 2), 1, {}));
        report::writeModelJson(report::sliceModelByKey(m, key), report::ModelJsonOptions{});
        sink.keep();
        sink.readCsv(
            report::buildReportCsvSet(m, true, report::describePeriodAndLastShift(m, key, {}), ';'));
        sink.keep();
    }
    sink.read("sources listing", report::renderProvenanceText(provenanceOf(m), "", utc(2024, 5, 2), 0, range));
    report::writeModelJson(report::sliceModelByRange(m, range), report::ModelJsonOptions{});
    sink.keep();
    for (const bool strict : {true, false}) {
        report::WorkbookRequest request;
        request.language = language;
        request.generatedAt = utc(2024, 5, 2, 9);
        request.strictCounting = strict;
        request.wholePeriod = strict;
        if (!strict) request.monthKeys = {"2024/03", "2024/04"};
        sink.readWorkbook("driver workbook", report::buildDriverWorkbook(m, request));
        sink.keep();
    }
}

// The instruction letter alone in the language and beside every other letter language, so that
// each language name is asked for; with and without a driver name and month.
void writeLetters(const ReportModel& m, const std::string& language, const TextSink& sink) {
    report::LetterSettings settings;
    settings.letterDate = utc(2024, 4, 2, 9);
    settings.place = "Bremen";
    settings.signatory = "Eva Schmidt";
    settings.role = "Leitung";
    for (const std::string key : {"2024/03", ""}) {
        settings.periodKey = key;
        settings.languages = {language};
        sink.read("instruction letter", report::renderInstructionLetter(m, m.legalViolations, settings));
    }
    std::vector<std::string> others{"de"};
    others.insert(others.end(), report::reportLanguages().begin(), report::reportLanguages().end());
    for (const std::string& other : others) {
        settings.languages = {language, other};
        report::renderInstructionLetter(m, m.legalViolations, settings);
    }
    ReportModel anonymous = m;
    anonymous.driver.clear();
    report::renderInstructionLetter(anonymous, m.legalViolations, settings);
}

void writeVehicleDocuments(const vehicle::VehicleModel& m, const std::string& language,
                           const TextSink& sink) {
    for (const std::string key : {"", "2024/03"}) {
        report::VehicleReportOptions options;
        options.periodKey = key;
        options.language = language;
        options.generatedAt = utc(2024, 4, 2, 9);
        sink.read("vehicle report", report::renderVehicleHtml(m, options));
        sink.readWorkbook("vehicle workbook", report::buildVehicleWorkbook(m, options));
        vehicle::vehicleViewJson(m, key);
    }
}

}  // namespace

std::set<std::string> documentTexts(const std::string& language, const DocumentReader& read) {
    const std::vector<ReportModel>& drivers = richDrivers();
    static const vehicle::VehicleModel vehicle = richVehicle();
    ReportModel failed;
    failed.error = "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 500.";
    const tz::ClockSetting before = tz::currentClock();

    report::LanguageScope scope(language);
    TextSink sink(read);
    // The clock captions, zone names and column suffixes on every clock.
    for (const tz::ClockSetting& clock : clocks()) {
        tz::applyClock(clock);
        report::RenderOptions options;
        options.language = language;
        sink.read("driver report", report::renderDriverCardHtml(drivers.front(), options));
        sink.readCsv(report::buildReportCsvSet(drivers.front(), true, "", ';'));
        report::VehicleReportOptions vehicleOptions;
        vehicleOptions.language = language;
        sink.read("vehicle report", report::renderVehicleHtml(vehicle, vehicleOptions));
        sink.keep();
    }
    tz::applyClock(tz::resolveClock("local", "DE", std::nullopt));
    // Every month name, in a month without data too.
    for (int month = 1; month <= 12; ++month) {
        report::RenderOptions options;
        options.language = language;
        options.periodKey = "2024/" + std::string(month < 10 ? "0" : "") + std::to_string(month);
        sink.read("driver report", report::renderDriverCardHtml(drivers.front(), options));
        sink.keep();
    }
    for (const ReportModel& driver : drivers) writeDriverDocuments(driver, language, sink);
    // A download that lacks only what the analysis does not read has a heading of its own.
    ReportModel lacking = drivers.front();
    lacking.sources.resize(1);
    lacking.sources.front().missingRecords = {"EF 0x0507 (Gen1)"};
    lacking.sources.front().firstGenerationActivity = true;
    lacking.unreadableFiles.clear();
    report::RenderOptions lackingOptions;
    lackingOptions.language = language;
    sink.read("driver report", report::renderDriverCardHtml(lacking, lackingOptions));
    sink.keep();
    writeLetters(drivers.front(), language, sink);
    writeVehicleDocuments(vehicle, language, sink);
    // A vehicle whose downloads hold the overview alone: its texts of data not downloaded.
    vehicle::VehicleModel overviewOnly;
    overviewOnly.ok = true;
    overviewOnly.vin = vehicle.vin;
    overviewOnly.absentActivities = overviewOnly.absentEventsFaults = overviewOnly.absentSpeed =
        overviewOnly.absentTechnical = true;
    writeVehicleDocuments(overviewOnly, language, sink);
    report::RenderOptions options;
    options.language = language;
    sink.read("error page", report::renderErrorHtml(failed, options));
    // Every refusal an analysis gives, which the error page shows in its language.
    for (const char* refusal :
         {"Die Datei kann nicht gelesen werden.", "Die Datei ist leer.",
          "Die Fahrerkarten-Datei ist beschädigt und kann nicht ausgewertet werden.",
          "Keine lesbare Fahrerkarten-Datei.", "Unbekanntes Regelwerk.",
          "Die Fahrerkarten-Datei enthält beschädigte Daten; die Auswertung wäre unvollständig.",
          "Die Dateien enthalten mehr Tätigkeiten, als eine Auswertung auf einmal aufnehmen kann. Bitte "
          "weniger Dateien dieses Fahrers oder einen kürzeren Zeitraum wählen."}) {
        ReportModel refused;
        refused.error = refusal;
        sink.read("error page", report::renderErrorHtml(refused, options));
    }
    report::WorkbookRequest request;
    request.language = language;
    sink.readWorkbook("driver workbook", report::buildDriverWorkbook(failed, request));
    report::VehicleReportOptions vehicleOptions;
    vehicleOptions.language = language;
    sink.readWorkbook("vehicle workbook",
                      report::buildVehicleWorkbook(vehicle::VehicleModel{}, vehicleOptions));
    std::set<std::string> texts = sink.texts();
    tz::applyClock(before);
    return texts;
}

std::vector<std::string> untranslatedTexts(const std::set<std::string>& texts,
                                           const report::TextTable& table) {
    std::vector<std::string> missing;
    for (const std::string& text : texts) {
        // The empty text (an empty citation, say) reads the same in every language.
        if (!text.empty() && !table.contains(text)) missing.push_back(text);
    }
    return missing;
}

const std::vector<std::string>& letterTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        std::ifstream in(sourceDir() / "tests/report/text/letter_texts.txt");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    return texts;
}

}  // namespace ddd::testing
