#pragma once

// The XLSX workbook of a driver's analysis: its request, its context (the period views, the
// counting, the number formats, the period text) and the build of the whole file.

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/export/SheetModel.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/text/TimeText.h"

namespace ddd::report {

// What a driver workbook is to hold. The caller sets the period; the export request completes
// the rest from the settings.
struct WorkbookRequest {
    std::string periodKey;               // a single period key
    std::vector<std::string> monthKeys;  // one view per month when no other period applies
    bool wholePeriod = false;
    DateRange range;  // counts only when from < to
    std::string language = "de";
    std::int64_t generatedAt = 0;  // 0: no generation time shown
    bool showCoverageGaps = true;
    bool strictCounting = true;
};

// The ids of the standard number formats of a driver workbook.
struct WorkbookFormats {
    std::int32_t date = 0;
    std::int32_t weekdayDate = 0;
    std::int32_t time = 0;
    std::int32_t dateTime = 0;
    std::int32_t duration = 0;
    std::int32_t integer = 0;
    std::int32_t integerOrDash = 0;
    std::int32_t month = 0;            // 0 unless the workbook spans several months
    std::int32_t durationSeconds = 0;  // vehicle workbooks only
};

// The style registry and standard number formats that every cell constructor registers in.
struct SheetStyles {
    CellStyles styles;
    WorkbookFormats formats;
};

struct PeriodView {
    std::string key;  // month key, normalised period key, or "" for a range
    ReportModel model;
};

// The context every driver sheet reads.
struct Workbook : SheetStyles {
    const ReportModel* model = nullptr;
    const WorkbookRequest* request = nullptr;
    bool severalMonths = false;
    std::vector<std::string> monthKeys;
    std::string periodKey;
    std::vector<PeriodView> views;  // never empty
    bool lawCounting = true;
    std::string periodText;

    std::int64_t createdUtc() const { return request->generatedAt; }
    bool hasRange() const { return request->range.from < request->range.to; }
};

// The LCID written after "[$-" for a report language ("407" for "de"); empty without a row.
std::string_view languageLcid(std::string_view language);

// Fills the context; runs in the report language the caller has set.
Workbook prepareWorkbook(const ReportModel& model, const WorkbookRequest& request);

// The XLSX bytes of the driver's analysis (a one-sheet failure workbook for a failed model), in
// the request's language. The caller holds the display clock. Throws on a programming error
// (a number cell without a number, a package that needs ZIP64).
std::string buildDriverWorkbook(const ReportModel& model, const WorkbookRequest& request);

// The sheets of a prepared workbook, named and packed.
std::string buildDriverSheets(Workbook& workbook);

// The sheet builders, each returning its finished sheet.
Sheet buildShiftsSheet(Workbook& workbook);
Sheet buildActivitiesSheet(Workbook& workbook);
Sheet buildUnassessableSheet(Workbook& workbook);
Sheet buildLegalViolationsSheet(Workbook& workbook);
Sheet buildCommonFindingsSheet(Workbook& workbook);
Sheet buildForecastSheet(Workbook& workbook);
Sheet buildEventsSheet(Workbook& workbook);
Sheet buildVehiclesSheet(Workbook& workbook);
Sheet buildCountriesSheet(Workbook& workbook);
Sheet buildControlsSheet(Workbook& workbook);
Sheet buildSpecialConditionsSheet(Workbook& workbook);

}  // namespace ddd::report
