/*
 * Builds the deadline and the retention overview from the configured folders and returns each as
 * JSON or writes it as CSV. The four entry points load the settings afresh and keep no report, so
 * a CSV written after the page was shown reflects the folders at the time of writing. Both CSV
 * exports end in writeFleetCsv, which answers in JSON whether or not the write succeeded.
 */
#include "ddd/app/documents/FleetOverviews.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <exception>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/Json.h"
#include "ddd/report/fleet/Deadlines.h"
#include "ddd/report/fleet/Retention.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

namespace {

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The variable's mere presence switches the archive off, even with an empty value, and it is
// looked up on each call. The pointer is not owned by the caller, and the report builders have to
// accept null.
archive::FileArchive* fleetArchive() {
    return std::getenv("DDD_NO_FLEET_ARCHIVE") != nullptr ? nullptr : &archive::fileArchive();
}

std::string fleetExportReplyJson(std::uint64_t rows, bool incomplete,
                                 std::uint32_t foldersUnreadable, const std::string& path) {
    // Unreadable folders make the result incomplete even if the scan did not say so: incomplete
    // false with two such folders still answers true.
    return "{\"ok\":true,\"rows\":" + std::to_string(rows) + ",\"incomplete\":" +
           (incomplete || foldersUnreadable > 0 ? "true" : "false") +
           ",\"foldersUnreadable\":" + std::to_string(foldersUnreadable) +
           ",\"path\":" + jsonString(path) + "}";
}

std::string errorReply(const std::string& text) {
    return "{\"ok\":false,\"error\":" + jsonString(text) + "}";
}

// Writes the text and answers for a report with the given scan block and row count.
std::string writeFleetCsv(const std::string& path, const std::string& text, std::uint64_t rows,
                          const report::FleetScanTotals& scan) {
    std::error_code ec;
    WriteFailure failure = WriteFailure::none;
    // The CSV text is finished before this call, so a report that fails to build does not touch
    // the target.
    if (!writeFileAtomic(path, text, ec, failure)) {
        return errorReply(failedWriteSentence(ec, path));
    }
    // Card and vehicle-unit folders are reported as one sum: one and two unreadable give 3.
    return fleetExportReplyJson(rows, scan.incomplete,
                                scan.cardFoldersUnreadable + scan.vuFoldersUnreadable, path);
}

}  // namespace

std::string deadlinesJson() {
    const tz::ClockHold hold;
    const AppSettings settings = loadSettings();
    const report::RuleSet ruleSet = ruleSetOf(settings);
    return report::deadlineJson(report::buildDeadlineReport(settings.cardRoots, settings.vuRoots,
                                                            ruleSet, now(), fleetArchive()));
}

std::string retentionJson() {
    const tz::ClockHold hold;
    const AppSettings settings = loadSettings();
    // The report:: prefix matters: it reaches the serialiser, while the bare name would mean this
    // function.
    return report::retentionJson(report::buildRetentionReport(
        settings.cardRoots, settings.vuRoots, settings.retentionMonths, now(), fleetArchive()));
}

std::string exportDeadlinesCsv(const std::string& path) {
    const tz::ClockHold hold;
    const AppSettings settings = loadSettings();
    const report::RuleSet ruleSet = ruleSetOf(settings);
    const report::DeadlineReport r = report::buildDeadlineReport(
        settings.cardRoots, settings.vuRoots, ruleSet, now(), fleetArchive());
    // One row per driver and per unit, so 12 drivers and 3 units are reported as 15; a heading
    // line is not counted.
    return writeFleetCsv(path, report::deadlineCsv(r, report::csvSeparator()),
                         r.drivers.size() + r.units.size(), r.scan);
}

std::string exportRetentionCsv(const std::string& path) {
    const tz::ClockHold hold;
    const AppSettings settings = loadSettings();
    const report::RetentionReport r = report::buildRetentionReport(
        settings.cardRoots, settings.vuRoots, settings.retentionMonths, now(), fleetArchive());
    return writeFleetCsv(path, report::retentionCsv(r, report::csvSeparator()),
                         r.drivers.size() + r.units.size(), r.scan);
}

std::string fleetCsvPath(const std::string& folder, std::string_view word) {
    std::string path = folder;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The file name follows the language in force at the call, so a caller wanting a certain
    // language must open its LanguageScope first.
    return path + "/" + report::translate(word) + ".csv";
}

}  // namespace ddd::app
