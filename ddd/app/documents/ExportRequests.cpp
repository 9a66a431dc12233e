/*
 * Turns the page's arguments into export runs and the results back into JSON replies. The parsers
 * at the top read periods, month lists and output paths; the exports analyse card files or take a
 * ready vehicle model, build the whole output in memory and only then hand it to the file writers.
 * Refused analyses and failed writes come back in the result structs or the error string, while
 * exceptions of the builders pass through. Each function that builds a report takes a
 * tz::ClockHold before any other work, so its dates are all formed under one held clock.
 */
#include "ddd/app/documents/ExportRequests.h"

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <sstream>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/NewFileSet.h"
#include "ddd/common/Paths.h"
#include "ddd/report/export/CsvSet.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/render/SourcesListing.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/MonthKeys.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tz/Clock.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

namespace {

// An empty view passes too, so the caller must have fixed the length beforehand, as parseDateRange
// does with its cuts of two and four characters.
bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Tests neither for other characters nor for overflow: the text must have passed allDigits and be
// short. "2024" runs through 2, 20, 202, 2024.
int number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Why the analysis behind an export failed: a source that vanished is named as such, any other
// refusal is the analysis's own German sentence.
std::string analysisFailureSentence(const std::vector<std::string>& cardFiles,
                                    const std::string& modelError) {
    std::string gone = missingSourceSentence(cardFiles);
    return gone.empty() ? modelError : gone;
}

}  // namespace

std::optional<report::DateRange> parseDateRange(std::string_view text) {
    // The length test comes first because the fixed positions after it, and the cuts below, are
    // only valid in a text of 21 characters such as "01.03.2024-31.03.2024".
    if (text.size() != 21 || text[2] != '.' || text[5] != '.' || text[10] != '-' ||
        text[13] != '.' || text[16] != '.') {
        return std::nullopt;
    }
    // Day, month, year of the first date, then the same of the last.
    const std::string_view parts[] = {text.substr(0, 2),  text.substr(3, 2),  text.substr(6, 4),
                                      text.substr(11, 2), text.substr(14, 2), text.substr(17, 4)};
    for (const auto part : parts) {
        if (!allDigits(part)) return std::nullopt;
    }
    // The parts go in as year, month, day, the reverse of their order in the text. Digits alone do
    // not make a date: "31.02.2024" gets this far, so the verdict on the calendar is left to
    // makeDateRange.
    return report::makeDateRange(number(parts[2]), number(parts[1]), number(parts[0]),
                                 number(parts[5]), number(parts[4]), number(parts[3]));
}

std::optional<std::string> pageMonthKey(std::string_view text) {
    // An empty string is a valid answer here, the whole period, and differs from nullopt, which
    // means the text was refused. Callers must test the optional before the string.
    if (text.empty() || text == "__all__") return std::string();
    if (text.size() != 7 || text[2] != '.') return std::nullopt;
    // "03.2024" becomes "2024/03", the year-first form in which the report code takes its keys.
    std::string key = std::string(text.substr(3, 4)) + "/" + std::string(text.substr(0, 2));
    // Neither digits nor the month's range have been tested so far; the key counts as valid only
    // if monthKeysOf gives back exactly one key for it.
    if (report::monthKeysOf({key}).size() != 1) return std::nullopt;
    return key;
}

std::string requestMonthKey(std::string_view text) {
    // An empty key still fills the optional, so the whole period returns here and does not reach
    // the range test. For a date range the dates themselves are dropped: a caller that needs them
    // has to parse the same text with parseDateRange as well.
    if (std::optional<std::string> key = pageMonthKey(text)) return std::move(*key);
    if (parseDateRange(text)) return std::string();
    throw std::invalid_argument("no page month");
}

std::vector<std::string> parseMonthKeyList(std::string_view text) {
    std::vector<std::string> keys;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        // Empty pieces and "__all__" give an empty key and are dropped like malformed ones, while
        // duplicates stay: "03.2024,,x,04.2024" gives 2024/03 and 2024/04.
        if (auto key = pageMonthKey(piece); key && !key->empty()) keys.push_back(std::move(*key));
        // The last piece has no comma after it. Without this exit npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return keys;
}

MonthSelection parseMonthSelection(std::string_view text) {
    // The key list stays empty here, so readers must look at the all flag before the list; an
    // empty list without the flag selects no month.
    if (text == "*") return {true, {}};
    return {false, parseMonthKeyList(text)};
}

std::string splitOutputPath(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    const std::size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : text.substr(0, slash);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // The dot is searched in the name alone, so one in a folder name does no harm, and only the
    // last extension goes: "C:\a.b\x.v2.xlsx" gives "C:/a.b/x.v2", and a bare "x.csv" gives "./x".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return folder + "/" + name;
}

// Common path of both workbook exports. The caller sets only the period in the request; the
// remaining fields are filled in place here, over whatever they held before.
ExportResult writeDriverXlsx(const std::vector<std::string>& cardFiles,
                             report::WorkbookRequest& request, const std::string& target) {
    const tz::ClockHold hold;
    ExportResult result;
    result.path = target;
    const report::ReportModel model = report::analyseWithSettings(cardFiles);
    if (!model.ok) {
        result.error = analysisFailureSentence(cardFiles, model.error);
        return result;
    }
    const AppSettings settings = loadSettings();
    request.generatedAt = now();
    request.showCoverageGaps = settings.showCoverageGaps;
    // Only the exact word "common" turns strict counting off; any other setting, an empty one
    // included, counts strictly.
    request.strictCounting = settings.counting != "common";
    request.language = settings.uiLang;
    // The workbook is complete in memory before the target is touched, so a builder that throws
    // leaves an earlier file as it was.
    const std::string bytes = report::buildDriverWorkbook(model, request);
    std::error_code ec;
    WriteFailure failure = WriteFailure::none;
    if (!writeFileAtomic(target, bytes, ec, failure)) {
        result.error = failedWriteSentence(ec, target);
        return result;
    }
    result.ok = true;
    return result;
}

ExportResult exportXlsxForRange(const std::vector<std::string>& cardFiles,
                                const report::DateRange& range, const std::string& target) {
    report::WorkbookRequest request;
    request.range = range;
    return writeDriverXlsx(cardFiles, request, target);
}

ExportResult exportXlsxWhole(const std::vector<std::string>& cardFiles, const std::string& target) {
    report::WorkbookRequest request;
    request.wholePeriod = true;
    return writeDriverXlsx(cardFiles, request, target);
}

std::string csvPeriodLabel(const report::ReportModel& model, std::string_view periodKey,
                           const report::DateRange& range) {
    // The range ends at 00:00 of the day after the last, so one is taken off to land in the last
    // day: a range up to 01.04.2024 00:00 is labelled as ending on 31.03.2024. A range with from
    // before to takes precedence over the period key.
    if (range.from < range.to) return report::formatDate(range.from) + "-" + report::formatDate(range.to - 1);
    // Turns "2024/03" back into "03.2024". The key must have at least five characters, or substr
    // throws.
    const auto pageMonth = [](std::string_view key) {
        return std::string(key.substr(5, 2)) + "." + std::string(key.substr(0, 4));
    };
    // A key that is not a single valid month goes into the name unchanged instead of being cut at
    // fixed positions.
    if (!periodKey.empty()) return report::monthKeysOf({std::string(periodKey)}).size() == 1
                                       ? pageMonth(periodKey)
                                       : std::string(periodKey);
    // First and last month are taken by position in the list: 2024/01 to 2024/03 gives
    // "01.2024-03.2024", and a single month is named once. A model without months gives an empty
    // label.
    const std::vector<std::string> months = report::listMonthKeys(model);
    if (months.empty()) return {};
    if (months.front() == months.back()) return pageMonth(months.front());
    return pageMonth(months.front()) + "-" + pageMonth(months.back());
}

CsvExportResult exportDriverCsv(const std::vector<std::string>& cardFiles,
                                std::string_view periodKey, const std::string& basePath,
                                const report::DateRange& range) {
    const tz::ClockHold hold;
    CsvExportResult result;
    result.basePath = basePath;
    // The unsliced model is kept because the label of a whole-period export is formed from its
    // months.
    const report::ReportModel whole = report::analyseWithSettings(cardFiles);
    report::ReportModel model = range.from < range.to ? report::sliceModelByRange(whole, range)
                                                      : report::sliceModelByKey(whole, periodKey);
    if (!model.ok) {
        result.error = analysisFailureSentence(cardFiles, model.error);
        return result;
    }
    // Counting is set on the slice before the heading and the tables are built, so both come from
    // the same state of the model.
    model.applyCounting(loadSettings().counting != "common");
    const std::string head = report::describePeriodAndLastShift(model, periodKey, range);
    const auto tables = report::buildReportCsvSet(model, true, head, report::csvSeparator());
    std::vector<SetMember> members;
    for (const report::CsvTable& table : tables) members.push_back({"_" + table.name + ".csv", table.text});
    const std::filesystem::path base(basePath);
    // The base path carries no extension, so the full file name is taken; stem() would shorten a
    // name such as "v1.2" to "v1". With the label, "out/v1.2" becomes "v1.2 03.2024", and an empty
    // label adds no space.
    std::string stem = base.filename().string();
    if (const std::string label = csvPeriodLabel(whole, periodKey, range); !label.empty()) stem += " " + label;
    const PlacedSet placed = placeNewFileSet(base.parent_path(), stem, members);
    // Copied before the success test, so the result names the sets settled in the folder even when
    // this export fails.
    result.settled = placed.settled;
    if (!placed.ok) {
        result.error = writeCauseSentence(placed.ec, placed.failedPath);
        return result;
    }
    // The placed name can differ from the stem by its " (N)", so the path is built from what was
    // really used.
    result.basePath = (base.parent_path() / placed.name).string();
    result.filesWritten = static_cast<std::uint32_t>(members.size());
    result.ok = true;
    return result;
}

// Works on a model the caller has already built, so no card analysis and no analysis error occur
// here. The error text is assigned only when the write fails.
bool exportVehicleXlsx(const vehicle::VehicleModel& model, std::string_view periodKey,
                       const std::string& target, std::string& error) {
    const tz::ClockHold hold;
    report::VehicleReportOptions options;
    options.periodKey = std::string(periodKey);
    options.language = loadSettings().uiLang;
    options.generatedAt = now();
    const std::string bytes = report::buildVehicleWorkbook(model, options);
    std::error_code ec;
    WriteFailure failure = WriteFailure::none;
    if (!writeFileAtomic(target, bytes, ec, failure)) {
        error = failedWriteSentence(ec, target);
        return false;
    }
    return true;
}

std::string provenanceTextFor(const std::string& reportFile, std::string_view periodKey,
                              std::int64_t createdAt, const std::vector<std::string>* cardFiles,
                              const report::DateRange& range) {
    const tz::ClockHold hold;
    std::vector<std::string> files;
    // A non-empty card list wins over the report's own file; with neither there is nothing to
    // list.
    if (cardFiles != nullptr && !cardFiles->empty()) {
        files = *cardFiles;
    } else if (!reportFile.empty()) {
        files = {reportFile};
    } else {
        return {};
    }
    const std::vector<std::filesystem::path> requested(files.begin(), files.end());
    const ParsedDriverFiles parsed = parseDriverFiles(requested);
    if (parsed.files.empty()) return {};
    const std::vector<std::filesystem::path>& paths = parsed.paths;
    // These pointers only borrow the cards held in parsed, which must therefore live until the
    // text is rendered.
    std::vector<const DriverCardFile*> pointers;
    for (const auto& card : parsed.files) pointers.push_back(card.get());
    const report::ReportModel model =
        report::buildReportModel(pointers, report::buildOptionsFromSettings());
    std::uint64_t primary = report::kNoPrimary;
    // The primary is an index into paths. All paths are first compared as written, and only if
    // none matches does the second loop ask sameFile, so an exact spelling wins over an earlier
    // entry that names the same file differently. Without a match kNoPrimary is passed on.
    for (std::size_t i = 0; i < paths.size() && primary == report::kNoPrimary; ++i) {
        if (paths[i] == std::filesystem::path(reportFile)) primary = i;
    }
    for (std::size_t i = 0; i < paths.size() && primary == report::kNoPrimary; ++i) {
        if (sameFile(paths[i], reportFile)) primary = i;
    }
    report::Provenance provenance =
        report::buildProvenance(paths, pointers, model.driver, model.card, model.nation, primary);
    provenance.sources = report::describeGroupSources(requested, parsed);
    provenance.wholePeriod = report::wholePeriodText(model);
    return report::renderProvenanceText(provenance, periodKey, createdAt, 1, range);
}

// The path is sent on failure too, so the page can name the file concerned. Both texts go through
// appendJsonString, since backslashes in a path would otherwise break the JSON.
std::string exportReplyJson(const ExportResult& result, bool automatic) {
    std::string json = std::string("{\"ok\":") + (result.ok ? "true" : "false") + ",\"path\":";
    report::appendJsonString(json, result.path);
    json += std::string(",\"auto\":") + (automatic ? "true" : "false");
    if (!result.ok) {
        json += ",\"error\":";
        report::appendJsonString(json, result.error);
    }
    json += '}';
    return json;
}

std::string csvReplyJson(const CsvExportResult& result) {
    std::string json;
    // Three shapes of reply: a bare JSON string for a plain success, an object with stoppedRun
    // when older sets were settled, and an error object. A result that is ok but wrote no file
    // counts as a failure.
    if (result.ok && result.filesWritten > 0 && result.settled.empty()) {
        report::appendJsonString(json, result.basePath);
        return json;
    }
    if (result.ok && result.filesWritten > 0) {
        // What a stopped export had left in the folder is said beside the set written.
        json = "{\"ok\":true,\"path\":";
        report::appendJsonString(json, result.basePath);
        json += ",\"stoppedRun\":[";
        // Settled sets carry only a name, so the folder of the new set is put in front of each.
        const std::filesystem::path folder = std::filesystem::path(result.basePath).parent_path();
        for (std::size_t i = 0; i < result.settled.size(); ++i) {
            if (i > 0) json += ',';
            const SettledSet& set = result.settled[i];
            report::appendJsonString(json, (set.completed ? sentence::kCsvSetCompletedAfterStop
                                                          : sentence::kCsvSetRemovedAfterStop) +
                                               (folder / set.name).string());
        }
        return json + "]}";
    }
    json = "{\"ok\":false,\"error\":";
    // The error is empty when the export was ok but wrote nothing; the fixed sentence stands in
    // then.
    report::appendJsonString(json, result.error.empty() ? std::string(sentence::kCsvNothingWritten) : result.error);
    return json + "}";
}

// Binary mode keeps line ends as they are in the file. A file that cannot be opened and an empty
// one look the same to the caller.
std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

char csvSeparatorOf(std::string_view text) {
    // The size test guards text[0] against an empty view.
    return text.size() == 1 && report::isCsvSeparatorChar(text[0]) ? text[0] : ';';
}

char listSeparatorFor(std::string_view separator) {
    // The answer differs from the given separator, so lists inside a field do not clash with the
    // columns: "," gives ';' and ";" gives ','.
    return separator.empty() || separator == "," ? ';' : ',';
}

}  // namespace ddd::app
