#pragma once

#include "ddd/common/NewFileSet.h"

// The dashboard's file exports of one analysis: the driver workbook, the driver's CSV tables, the
// vehicle workbook and the sources listing beside a printed report, with the parsers of the
// page's arguments. A page binding only parses its arguments with the parsers here, calls one
// export and turns its result into the reply; failures are results, and exceptions of the model
// and workbook builders reach the binding, which answers "export failed".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/common/FileWrite.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::app {

struct ExportResult {
    bool ok = false;
    std::string path;
    std::string error;
};

struct CsvExportResult {
    bool ok = false;
    std::uint32_t filesWritten = 0;
    std::string basePath;
    std::string error;
    // The sets a stopped export had left in the folder, completed or removed before this one.
    std::vector<SettledSet> settled = {};
};

struct MonthSelection {
    bool all = false;
    std::vector<std::string> monthKeys;
};

// "dd.mm.yyyy-dd.mm.yyyy" (exactly 21 characters, real dates of 1990-2105, the first not after
// the last) as [00:00 of the first day, 00:00 of the day after the last) in the display clock.
std::optional<report::DateRange> parseDateRange(std::string_view text);
// The month key of a page month "MM.YYYY" (digits, month 01-12); "" for the whole period ("" or
// "__all__"); none for anything else.
std::optional<std::string> pageMonthKey(std::string_view text);
// The month key of a request's period: pageMonthKey, or "" for a date range (parseDateRange).
// Throws std::invalid_argument for anything else, so that a request fails rather than run over
// another period.
std::string requestMonthKey(std::string_view text);
// The month keys of a comma-separated list of page months, in order; other pieces are dropped.
std::vector<std::string> parseMonthKeyList(std::string_view text);
// "*" selects every month; any other text is a month list.
MonthSelection parseMonthSelection(std::string_view text);
// Folder + "/" + file stem of a chosen path ("\" read as "/", "." for a bare name).
std::string splitOutputPath(std::string_view path);

// Analyses the card files with the settings, completes the request (language, time, coverage
// gaps, counting) and writes the workbook over the target through a temporary file. Errors:
// the model's error, "cannot write: P", "write failed: P", "cannot replace: P"; the previous
// file at P is unchanged on each.
ExportResult writeDriverXlsx(const std::vector<std::string>& cardFiles,
                             report::WorkbookRequest& request, const std::string& target);
ExportResult exportXlsxForRange(const std::vector<std::string>& cardFiles,
                                const report::DateRange& range, const std::string& target);
ExportResult exportXlsxWhole(const std::vector<std::string>& cardFiles, const std::string& target);

// The period part of a CSV set's name: "MM.YYYY" for a month key, "dd.mm.yyyy-dd.mm.yyyy" for a
// range, first and last month of the model ("MM.YYYY-MM.YYYY") for the whole period.
std::string csvPeriodLabel(const report::ReportModel& model, std::string_view periodKey,
                           const report::DateRange& range);

// Writes the CSV set of the period (the range when from < to, else the period key) as new files
// "<stem> <period>_<table>.csv" in the folder of basePath (folder + "/" + stem), with " (N)"
// after the period when any file of the set would exist already, so an earlier set is never
// replaced or mixed with this one. All tables or none: a failure leaves no file of the set and
// answers a German sentence of its cause. The result's base path is the set's as placed.
CsvExportResult exportDriverCsv(const std::vector<std::string>& cardFiles,
                                std::string_view periodKey, const std::string& basePath,
                                const report::DateRange& range);

// The vehicle workbook of the period key written over the target; false with the error text
// ("cannot write: P" or "write failed: P") when it was not.
bool exportVehicleXlsx(const vehicle::VehicleModel& model, std::string_view periodKey,
                       const std::string& target, std::string& error);

// The sources listing of a printed report built from its card files (or its own file when
// there are none); empty when no card download can be read.
std::string provenanceTextFor(const std::string& reportFile, std::string_view periodKey,
                              std::int64_t createdAt, const std::vector<std::string>* cardFiles,
                              const report::DateRange& range);

// The page's reply to a workbook export: {"ok":B,"path":P,"auto":A}, with ,"error":E before the
// closing brace when ok is false. A binding whose export threw answers with a result of ok
// false and the error "export failed".
std::string exportReplyJson(const ExportResult& result, bool automatic);
// The page's reply to a CSV export: the base path as a JSON string when the export succeeded
// and wrote at least one file, else {"ok":false,"error":E} (a cancel is the binding's null).
std::string csvReplyJson(const CsvExportResult& result);

// The whole file as bytes; empty when it cannot be opened.
std::string readTextFile(const std::filesystem::path& path);

// A one-character allowed separator, else ";".
char csvSeparatorOf(std::string_view text);
// ";" for "" and ",", else ",".
char listSeparatorFor(std::string_view separator);

}  // namespace ddd::app
