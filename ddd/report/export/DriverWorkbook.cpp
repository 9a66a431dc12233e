/*
 * Turns an analysed driver model into the bytes of an XLSX workbook. A context is prepared first:
 * the model is sliced into period views, and the counting, number formats and period text are
 * settled. The sheet builders then read that shared context and register their cell styles in it,
 * so packing has to come last. A failed model takes a separate path to a single sheet. Labels are
 * translated as the sheets are built, so the report language must be in force from preparation to
 * packing.
 */
#include "ddd/report/export/DriverWorkbook.h"

#include <array>
#include <utility>

#include "ddd/report/export/DriverCells.h"
#include "ddd/report/export/XlsxPackage.h"
#include "ddd/report/export/XlsxText.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/MonthKeys.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

// Hexadecimal language ids as text, ready to be put into a number format code. The lookup compares
// codes exactly, so "de-CH" needs its own row beside "de". The array size is part of the type: a
// new row must raise the 29 as well.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kLcids{{
    {"de", "407"}, {"de-CH", "807"}, {"bg", "402"}, {"ca", "403"}, {"cs", "405"}, {"da", "406"},
    {"el", "408"}, {"en", "809"},    {"es", "C0A"}, {"et", "425"}, {"fi", "40B"}, {"fr", "40C"},
    {"ga", "83C"}, {"hr", "41A"},    {"hu", "40E"}, {"is", "40F"}, {"it", "410"}, {"lb", "46E"},
    {"lt", "427"}, {"lv", "426"},    {"mt", "43A"}, {"nb", "414"}, {"nl", "413"}, {"pl", "415"},
    {"pt", "816"}, {"ro", "418"},    {"sk", "41B"}, {"sl", "424"}, {"sv", "41D"},
}};

// Ties a date format to one language, so that weekday and month names follow the report and not
// the reader's settings: "407" and "mmmm yyyy" give "[$-407]mmmm yyyy". Without an id the code
// stays as it is.
std::string withLcid(std::string_view lcid, std::string_view code) {
    return lcid.empty() ? std::string(code) : "[$-" + std::string(lcid) + "]" + std::string(code);
}

// Must choose by the same flag as buildDriverSheets, or the overview would count other findings
// than the sheet beside it lists.
std::size_t findingCount(const Workbook& wb, const ReportModel& model) {
    return wb.lawCounting ? model.legalViolations.size() : model.commonFindings.size();
}

// Driving time is kept in seconds until it is shown, so that the views can be added up without a
// rounding loss for each shift.
struct ViewFigures {
    std::int64_t shifts = 0;
    std::int64_t drivingSeconds = 0;
    std::int64_t activities = 0;
};

ViewFigures figuresOf(const ReportModel& model) {
    ViewFigures figures;
    for (const Shift& s : model.shifts) {
        ++figures.shifts;
        figures.drivingSeconds += s.drivingSeconds;
        figures.activities += s.activityCount;
    }
    return figures;
}

// Average driving per shift in whole minutes, both divisions rounding down: 100000 s over 3 shifts
// is 33333 s, hence 555 minutes. No shifts gives 0 instead of a division by zero.
std::string averageDriving(const ViewFigures& f) {
    return daysText(f.shifts == 0 ? 0 : f.drivingSeconds / f.shifts / 60);
}

// The start that the overview and the failure sheet share. The two widths fit their label and
// value columns and are set by hand, because rows pushed straight into the sheet do not widen it
// as Sheet::addRow does.
Sheet overviewFrame(Workbook& wb, const std::string& card) {
    Sheet sheet;
    sheet.title = translate("Bericht");
    sheet.footerRight = card;
    sheet.columnWidths = {30, 44};
    sheet.rows.push_back({styledTextCell(wb, "QUORVELIN DDD", 2)});
    return sheet;
}

// Needs the other sheets finished, since it lists their titles and entry counts. Driver, card,
// nation and rule set come from the first view; the figures are summed over all views.
Sheet buildOverviewSheet(Workbook& wb, const std::vector<Sheet>& others) {
    const ReportModel& first = wb.views.front().model;
    Sheet sheet = overviewFrame(wb, first.card);
    sheet.rows.push_back({styledTextCell(wb, driverReportTitle(first.ruleSet, wb.lawCounting), 3)});
    addOverviewFactRow(wb, sheet, "Fahrer", first.driver);
    addOverviewFactRow(wb, sheet, "Kartennummer", first.card);
    addOverviewFactRow(wb, sheet, "Ausstellungsland", countryName(first.nation));
    addOverviewFactRow(wb, sheet, "Zeitraum", wb.periodText);
    // A time of 0 means that none is to be shown, so the row is left out instead of printing the
    // epoch date.
    if (wb.createdUtc() >= 1)
        addOverviewFactRow(wb, sheet, "Erstellt am", formatDate(wb.createdUtc()));
    addOverviewFactRow(wb, sheet, "Programm", versionStamp());
    sheet.rows.push_back(clockCaptionCells(wb));

    // Summed from the views and not from the full model, so the figures cover the chosen period
    // only.
    std::size_t findings = 0;
    ViewFigures all;
    for (const PeriodView& view : wb.views) {
        findings += findingCount(wb, view.model);
        const ViewFigures f = figuresOf(view.model);
        all.shifts += f.shifts;
        all.drivingSeconds += f.drivingSeconds;
        all.activities += f.activities;
    }
    if (findings == 0) {
        // Amber, not the clean green, when the period holds no activity data at all or the
        // analysis may lack data it reads.
        const bool clean = holdsAnyActivityData(wb) && !analysisIncomplete(wb);
        const CellFormat format =
            clean ? CellFormat{0, 5, 1, 0, 1, false} : CellFormat{0, 7, 3, 0, 1, false};
        sheet.rows.push_back({formattedText(wb, noFindingsText(wb, "Keine Verstöße"), format, 0)});
    } else {
        // Light red fill with the matching font; the singular is used for exactly one finding.
        sheet.rows.push_back({formattedText(
            wb, std::to_string(findings) + " " + translate(findings == 1 ? "Verstoß" : "Verstöße"),
            CellFormat{0, 6, 2, 0, 1, false}, 0)});
    }
    // The downloads that gave less than a whole one, under the result as the report names them.
    const SourceGapText gaps = sourceGaps(wb.model->sources, wb.model->unreadableFiles);
    if (!gaps.lines.empty()) {
        sheet.rows.push_back({formattedText(wb, gaps.title, CellFormat{0, 7, 3, 0, 1, false}, 0)});
        for (const std::string& line : gaps.lines) {
            sheet.rows.push_back({styledTextCell(wb, line, 1)});
        }
    }
    sheet.rows.emplace_back();
    const std::string activitiesLabel = translateOrEnglish("Tätigkeiten in den Schichten");
    addOverviewCountRow(wb, sheet, translate("Arbeitsschichten"), wb.formats.integer,
                        std::to_string(all.shifts), 1);
    addOverviewCountRow(wb, sheet, translate("Verstöße"), wb.formats.integer,
                        std::to_string(findings), findings > 0 ? 6 : 1);
    addOverviewCountRow(wb, sheet, translate("Lenkzeit gesamt"), wb.formats.duration,
                        daysText(all.drivingSeconds / 60), 1);
    addOverviewCountRow(wb, sheet, translate("Ø Lenkzeit / Schicht"), wb.formats.duration,
                        averageDriving(all), 1);
    addOverviewCountRow(wb, sheet, activitiesLabel, wb.formats.integer,
                        std::to_string(all.activities), 1);
    sheet.rows.emplace_back();

    if (wb.severalMonths) {
        // Replaces the label and value widths with those of the month table: column A keeps 30,
        // and each later column takes its title plus 2, but at least 10. "Arbeitsschichten" has 16
        // characters and gets 18, "Verstöße" has 8 and gets 10. Code points are counted because an
        // umlaut takes two bytes in UTF-8.
        sheet.columnWidths = {30};
        SheetRow header;
        for (const std::string& title :
             {translate("Monat"), translate("Arbeitsschichten"), translate("Verstöße"),
              translate("Lenkzeit gesamt"), translate("Ø Lenkzeit / Schicht"), activitiesLabel}) {
            // The first title adds no width, since column A already has its own.
            if (!header.empty()) {
                sheet.columnWidths.push_back(
                    std::max<std::uint32_t>(10, static_cast<std::uint32_t>(codePoints(title) + 2)));
            }
            header.push_back(captionCell(wb, title));
        }
        sheet.rows.push_back(std::move(header));
        for (const PeriodView& view : wb.views) {
            const ViewFigures f = figuresOf(view.model);
            const std::size_t count = findingCount(wb, view.model);
            // The cells follow the order of the header titles above; a change to one list needs
            // the same change in the other.
            sheet.rows.push_back(
                {monthCell(wb, view.key, 0, 0),
                 numberCell(wb, std::to_string(f.shifts), wb.formats.integer, 0, 0, 0, 1),
                 numberCell(wb, std::to_string(count), wb.formats.integer, 0, count > 0 ? 6 : 0, 0,
                            1),
                 numberCell(wb, daysText(f.drivingSeconds / 60), wb.formats.duration, 0, 0, 0, 1),
                 numberCell(wb, averageDriving(f), wb.formats.duration, 0, 0, 0, 1),
                 numberCell(wb, std::to_string(f.activities), wb.formats.integer, 0, 0, 0, 1)});
        }
        sheet.rows.emplace_back();
    }
    sheet.rows.push_back({captionCell(wb, translate("Ansichten"))});
    for (const Sheet& other : others) {
        sheet.rows.push_back(
            {styledTextCell(wb, other.title, 0),
             numberCell(wb, std::to_string(other.entryCount), wb.formats.integer, 0, 0, 0, 1)});
    }
    // Only rule sets other than the EU one get a scope note. It spans the six columns of the month
    // table, or the two of the plain overview.
    if (first.ruleSet != RuleSet::eu) {
        if (std::string scope = ruleSetScope(first.ruleSet); !scope.empty()) {
            addNoteRow(wb, sheet, std::move(scope), wb.severalMonths ? 6 : 2, 150);
        }
    }
    return sheet;
}

// Works from the full model, not from the views, and shows who the card belongs to as far as that
// is known, then the refusal.
std::string buildFailureWorkbook(Workbook& wb) {
    const ReportModel& model = *wb.model;
    Sheet sheet = overviewFrame(wb, model.card);
    sheet.rows.push_back({styledTextCell(
        wb, translate("Auswertung Fahrerkarte · Prüfung nach") + " " + ruleSetTitle(model.ruleSet),
        3)});
    const auto fact = [&](std::string_view label, const std::string& value) {
        sheet.rows.push_back({captionCell(wb, translate(label)),
                              styledTextCell(wb, value.empty() ? "-" : value, 1)});
    };
    // Both rows appear as soon as one of the values is known, the missing one as "-"; with neither
    // known, both are left out.
    if (!model.driver.empty() || !model.card.empty()) {
        fact("Fahrer", model.driver);
        fact("Kartennummer", model.card);
    }
    if (wb.createdUtc() >= 1) fact("Erstellt am", formatDate(wb.createdUtc()));
    fact("Programm", versionStamp());
    sheet.rows.emplace_back();
    sheet.rows.push_back({formattedText(wb, translate("Auswertung fehlgeschlagen"),
                                        CellFormat{0, 6, 2, 0, 1, false}, 0)});
    sheet.rows.push_back(
        {styledTextCell(wb, translate("Diese Fahrerkarte konnte nicht ausgewertet werden."), 6)});
    if (!model.error.empty()) {
        sheet.rows.push_back({styledTextCell(wb, translateRefusal(model.error), 8)});
    }
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    // Needed even for one sheet, because the tab name stays empty until it is assigned here.
    assignSheetNames(sheets);
    return writeXlsxPackage(sheets, wb.styles, translate("Auswertung Fahrerkarte"),
                            wb.createdUtc());
}

}  // namespace

// The result points into the constant table and stays valid for the whole run.
std::string_view languageLcid(std::string_view language) {
    for (const auto& [code, lcid] : kLcids) {
        if (code == language) return lcid;
    }
    return {};
}

// The workbook keeps pointers to both arguments, so they must outlive it. A valid range wins over
// everything else, then come two or more months, then a single period. Every branch adds at least
// one view, which later code relies on when it reads views.front().
Workbook prepareWorkbook(const ReportModel& model, const WorkbookRequest& request) {
    Workbook wb;
    wb.model = &model;
    wb.request = &request;
    if (wb.hasRange()) {
        wb.views.push_back({"", sliceModelByRange(model, request.range)});
    } else {
        // The whole period is split into the months found in the model, otherwise the requested
        // months count.
        std::vector<std::string> candidates =
            request.wholePeriod ? listMonthKeys(model) : monthKeysOf(request.monthKeys);
        if (candidates.size() >= 2) {
            wb.severalMonths = true;
            wb.monthKeys = std::move(candidates);
            for (const std::string& key : wb.monthKeys) {
                wb.views.push_back({key, sliceModelByKey(model, key)});
            }
        } else {
            // Fewer than two months make one view: a lone month is used as the period key, the
            // whole period without months gives an empty key, and otherwise the requested key
            // applies.
            wb.periodKey = !candidates.empty()   ? candidates.front()
                           : request.wholePeriod ? std::string()
                                                 : request.periodKey;
            wb.views.push_back(
                {normalisePeriodKey(wb.periodKey), sliceModelByKey(model, wb.periodKey)});
        }
    }
    const RuleSet ruleSet = wb.views.front().model.ruleSet;
    // strictCounting matters for the EU rule set alone; any other rule set counts by law
    // regardless.
    wb.lawCounting = ruleSet != RuleSet::eu || request.strictCounting;

    // A language without a match in the table falls back to the German id.
    const std::string_view lcid = languageLcid(matchTableLanguage(request.language).value_or("de"));
    WorkbookFormats& f = wb.formats;
    // The registry is still empty here, so the ids run upwards from 164 in this order, with date
    // 164 and weekdayDate 165.
    f.date = wb.styles.numberFormat("dd.mm.yyyy");
    f.weekdayDate = wb.styles.numberFormat(withLcid(lcid, "ddd dd.mm.yyyy"));
    f.time = wb.styles.numberFormat("hh:mm");
    f.dateTime = wb.styles.numberFormat("dd.mm.yyyy hh:mm");
    // The brackets let hours run past a day: 30 hours show as 30:00, not 06:00.
    f.duration = wb.styles.numberFormat("[hh]:mm");
    f.integer = wb.styles.numberFormat("0");
    // Three sections, for positive, negative and zero values; a zero is shown as a dash.
    f.integerOrDash = wb.styles.numberFormat("0;-0;\"-\"");
    if (wb.severalMonths) f.month = wb.styles.numberFormat(withLcid(lcid, "mmmm yyyy"));

    // The tests run in the same order as those that chose the views, so the text describes the
    // period actually shown.
    if (wb.hasRange()) {
        wb.periodText = describePeriod(request.range);
    } else if (request.wholePeriod) {
        // The whole period as every document of the analysis states it, not the list of months
        // that a single condition record or event may reach back to.
        wb.periodText = wholePeriodText(model);
    } else if (wb.severalMonths) {
        wb.periodText = describeMonths(wb.monthKeys);
    } else {
        wb.periodText = lastShiftEndNote(wb.views.front().model, wb.periodKey);
    }
    return wb;
}

// The order of the pushes is the order of the tabs. The overview is built last, because it reads
// the finished sheets, and then moved to the front before names are given out, so it has first
// claim on its name.
std::string buildDriverSheets(Workbook& wb) {
    std::vector<Sheet> sheets;
    sheets.push_back(buildShiftsSheet(wb));
    sheets.push_back(wb.lawCounting ? buildLegalViolationsSheet(wb) : buildCommonFindingsSheet(wb));
    if (wb.request->showCoverageGaps) sheets.push_back(buildUnassessableSheet(wb));
    sheets.push_back(buildForecastSheet(wb));
    sheets.push_back(buildActivitiesSheet(wb));
    sheets.push_back(buildVehiclesSheet(wb));
    sheets.push_back(buildCountriesSheet(wb));
    sheets.push_back(buildEventsSheet(wb));
    sheets.push_back(buildControlsSheet(wb));
    sheets.push_back(buildSpecialConditionsSheet(wb));
    Sheet overview = buildOverviewSheet(wb, sheets);
    sheets.insert(sheets.begin(), std::move(overview));
    assignSheetNames(sheets);
    return writeXlsxPackage(sheets, wb.styles, translate("Auswertung Fahrerkarte"),
                            wb.createdUtc());
}

// The language scope comes first, since preparing the workbook already writes translated text. A
// failed model is prepared too, as its sheet needs the styles and the request.
std::string buildDriverWorkbook(const ReportModel& model, const WorkbookRequest& request) {
    const LanguageScope language(request.language);
    Workbook wb = prepareWorkbook(model, request);
    return model.ok ? buildDriverSheets(wb) : buildFailureWorkbook(wb);
}

}  // namespace ddd::report
