// The sheets "Arbeitsschichten", "Tätigkeiten" and "Nicht bewertbare Zeiträume".
#include <string>

#include "ddd/report/export/DriverCells.h"
#include "ddd/report/export/XlsxText.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

// Sums over shifts, for one view or for the whole workbook. The fields up to unknownMinutes feed
// the columns of the table, the day and night fields the two rows below it. restMinutes is the
// rest after the shifts (column "Ruhe"), while breakMinutes is the rest within them (column
// "Pause").
struct ShiftTotals {
    std::int64_t shifts = 0;
    std::int64_t durationMinutes = 0;
    std::int64_t drivingMinutes = 0;
    std::int64_t workMinutes = 0;
    std::int64_t availabilityMinutes = 0;
    std::int64_t restMinutes = 0;
    std::int64_t breakMinutes = 0;
    std::int64_t unknownMinutes = 0;
    std::int64_t stops = 0;
    std::int64_t activities = 0;
    std::int64_t violations = 0;
    std::int64_t nightActiveMinutes = 0;
    std::int64_t dayTotalMinutes = 0;
    std::int64_t dayDrivingMinutes = 0;
    std::int64_t dayWorkMinutes = 0;
    std::int64_t dayAvailabilityMinutes = 0;
    std::int64_t nightTotalMinutes = 0;
    std::int64_t nightDrivingMinutes = 0;
    std::int64_t nightWorkMinutes = 0;
    std::int64_t nightAvailabilityMinutes = 0;

    // Seconds are turned into minutes shift by shift, exactly as the table rows do it, so each
    // total equals the sum of the cells above it. The caller passes the violation count, because
    // it depends on the workbook's counting.
    void add(const Shift& s, std::int64_t violationCount) {
        ++shifts;
        durationMinutes += wholeMinutes(s.end - s.begin);
        drivingMinutes += wholeMinutes(s.drivingSeconds);
        workMinutes += wholeMinutes(s.workSeconds);
        availabilityMinutes += wholeMinutes(s.availabilitySeconds);
        restMinutes += s.restAfterMinutes;
        breakMinutes += wholeMinutes(s.restSeconds);
        unknownMinutes += wholeMinutes(s.unknownSeconds);
        stops += s.stops;
        activities += s.activityCount;
        violations += violationCount;
        // Night work leaves out rest and unknown time, which the night total below includes.
        nightActiveMinutes +=
            s.drivingNightMinutes + s.workNightMinutes + s.availabilityNightMinutes;
        const std::int64_t night = s.drivingNightMinutes + s.workNightMinutes +
                                   s.availabilityNightMinutes + s.restNightMinutes +
                                   s.unknownNightMinutes;
        // Day is what remains of the total after the night. With driving 300 minutes (60 at
        // night), work 120 (30) and rest 45 (15), the total is 465, the night 105 and the day 360,
        // while active night time is 90.
        const std::int64_t total = s.drivingMinutes + s.workMinutes + s.availabilityMinutes +
                                   s.restMinutes + s.unknownMinutes;
        dayTotalMinutes += total - night;
        dayDrivingMinutes += s.drivingMinutes - s.drivingNightMinutes;
        dayWorkMinutes += s.workMinutes - s.workNightMinutes;
        dayAvailabilityMinutes += s.availabilityMinutes - s.availabilityNightMinutes;
        nightTotalMinutes += night;
        nightDrivingMinutes += s.drivingNightMinutes;
        nightWorkMinutes += s.workNightMinutes;
        nightAvailabilityMinutes += s.availabilityNightMinutes;
    }

    // Adds another sum field by field through member pointers. A new field must be listed here
    // too: otherwise it stays 0 in the overall totals, which are filled only through this
    // function, though the totals of each view have it.
    void add(const ShiftTotals& o) {
        std::int64_t ShiftTotals::*const fields[] = {&ShiftTotals::shifts,
                                                     &ShiftTotals::durationMinutes,
                                                     &ShiftTotals::drivingMinutes,
                                                     &ShiftTotals::workMinutes,
                                                     &ShiftTotals::availabilityMinutes,
                                                     &ShiftTotals::restMinutes,
                                                     &ShiftTotals::breakMinutes,
                                                     &ShiftTotals::unknownMinutes,
                                                     &ShiftTotals::stops,
                                                     &ShiftTotals::activities,
                                                     &ShiftTotals::violations,
                                                     &ShiftTotals::nightActiveMinutes,
                                                     &ShiftTotals::dayTotalMinutes,
                                                     &ShiftTotals::dayDrivingMinutes,
                                                     &ShiftTotals::dayWorkMinutes,
                                                     &ShiftTotals::dayAvailabilityMinutes,
                                                     &ShiftTotals::nightTotalMinutes,
                                                     &ShiftTotals::nightDrivingMinutes,
                                                     &ShiftTotals::nightWorkMinutes,
                                                     &ShiftTotals::nightAvailabilityMinutes};
        for (const auto field : fields) this->*field += o.*field;
    }
};

Cell plainDuration(Workbook& wb, std::int64_t minutes) { return durationCell(wb, minutes, 1); }

// Gives 14 cells, one for each column of the shift table without the month; with several months
// the caller puts that cell in front. The order must follow the header, or sums land under the
// wrong titles.
SheetRow shiftTotalsRow(Workbook& wb, const ShiftTotals& t, std::uint8_t border) {
    SheetRow row;
    row.push_back(formattedText(wb,
                                translate("Summe (") + std::to_string(t.shifts) +
                                    translate(t.shifts == 1 ? " Schicht)" : " Schichten)"),
                                CellFormat{0, 1, 0, border, 1, false}, 0));
    // Beginning and end have no sum. The blanks still carry the border, so that the line runs
    // through the whole row.
    row.push_back(formattedBlank(wb, border));
    row.push_back(formattedBlank(wb, border));
    for (const std::int64_t minutes : {t.durationMinutes, t.drivingMinutes, t.workMinutes,
                                       t.availabilityMinutes, t.restMinutes}) {
        row.push_back(boldDurationCell(wb, minutes, border));
    }
    row.push_back(formattedBlank(wb, border));
    // A count of 0 appears as a dash, and only a positive one takes the font that marks
    // violations.
    row.push_back(numberCell(wb, std::to_string(t.violations), wb.formats.integerOrDash, 0,
                             t.violations > 0 ? 6 : 1, border, 2));
    row.push_back(boldDurationCell(wb, t.breakMinutes, border));
    row.push_back(boldDurationCell(wb, t.unknownMinutes, border));
    for (const std::int64_t count : {t.stops, t.activities}) {
        const std::string text = std::to_string(count);
        row.push_back(numberCell(wb, text, wb.formats.integer,
                                 static_cast<std::uint32_t>(text.size()), 1, border, 2));
    }
    return row;
}

// Places the four sums under "Dauer", "Lenken", "Arbeit" and "Bereit.": the label stands in the
// date column and two empty cells skip beginning and end.
void addDayNightRow(Workbook& wb, Sheet& sheet, std::string_view label, std::int64_t total,
                    std::int64_t driving, std::int64_t work, std::int64_t availability) {
    SheetRow row;
    // With several months the month column comes first, so one more empty cell keeps the sums in
    // place.
    if (wb.severalMonths) row.emplace_back();
    row.push_back(styledTextCell(wb, translate(label), 1));
    row.emplace_back();
    row.emplace_back();
    for (const std::int64_t minutes : {total, driving, work, availability}) {
        row.push_back(durationCell(wb, minutes, 0));
    }
    sheet.rows.push_back(std::move(row));
}

}  // namespace

// Writes one row per shift and sums on the way, so that table and totals come from a single pass.
// The totals follow after the table is finished.
Sheet buildShiftsSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Arbeitsschichten"));
    addHeaderRow(wb, sheet,
                 driverColumns(wb, {{"Datum", false},
                                    {"Beginn", true},
                                    {"Ende", true},
                                    {"Dauer", true},
                                    {"Lenken", true},
                                    {"Arbeit", true},
                                    {"Bereit.", true},
                                    {"Ruhe", true},
                                    {"Fahrzeug", false},
                                    {"V.", true},
                                    {"Pause", true},
                                    {"Unbekannt", true},
                                    {"Stopps", true},
                                    {"Tätigkeiten", true}}));
    // One sum per view, under the same index as wb.views, kept until the month rows are written
    // below the table.
    std::vector<ShiftTotals> viewTotals(wb.views.size());
    ShiftTotals all;
    for (std::size_t v = 0; v < wb.views.size(); ++v) {
        const PeriodView& view = wb.views[v];
        for (const Shift& s : view.model.shifts) {
            // Counted once and used for both the row and the totals, so the two cannot differ.
            const std::int64_t violations = countShiftViolations(view.model, s, wb.lawCounting);
            viewTotals[v].add(s, violations);
            SheetRow row;
            // Dividing by the 1440 minutes of a day drops the time and leaves the plain date: day
            // 45000 at 06:30 is 64800390 minutes and gives 45000. A shift past midnight stands
            // under the date it began.
            row.push_back(numberCell(wb, std::to_string(serialMinutes(s.begin) / 1440),
                                     wb.formats.weekdayDate, 14, 1, 1, 1));
            row.push_back(timeOfDayCell(wb, s.begin));
            row.push_back(timeOfDayCell(wb, s.end));
            row.push_back(boldDurationCell(wb, wholeMinutes(s.end - s.begin), 1));
            row.push_back(plainDuration(wb, wholeMinutes(s.drivingSeconds)));
            row.push_back(plainDuration(wb, wholeMinutes(s.workSeconds)));
            row.push_back(plainDuration(wb, wholeMinutes(s.availabilitySeconds)));
            // The rest that follows the shift, already in minutes; the rest taken within it comes
            // further on as "Pause".
            row.push_back(plainDuration(wb, s.restAfterMinutes));
            if (s.vehicles.empty()) {
                row.push_back(formattedBlank(wb, 1));
            } else {
                // The width hint is capped, so a long list of vehicles cannot stretch the column:
                // 10 characters ask for 11, and anything from 60 up asks for 61. The text itself
                // is not shortened.
                row.push_back(formattedText(
                    wb, s.vehicles, CellFormat{0, 1, 1, 1, 1, false},
                    static_cast<std::uint32_t>(std::min<std::size_t>(codePoints(s.vehicles), 60) +
                                               1)));
            }
            // Passed as a number even when it is 0; the format shows that as a dash, so the column
            // can still be sorted and summed.
            row.push_back(numberCell(wb, std::to_string(violations), wb.formats.integerOrDash, 3,
                                     violations >= 1 ? 6 : 0, 1, 2));
            row.push_back(plainDuration(wb, wholeMinutes(s.restSeconds)));
            row.push_back(plainDuration(wb, wholeMinutes(s.unknownSeconds)));
            row.push_back(integerCell(wb, s.stops));
            row.push_back(integerCell(wb, s.activityCount));
            addDataRow(wb, sheet, view.key, std::move(row));
        }
        // Added once per view, after its last shift; adding inside the inner loop would count
        // earlier shifts again.
        all.add(viewTotals[v]);
    }
    finishTable(wb, sheet, translate("Keine Arbeitsschichten im Zeitraum"));
    // Without shifts there is nothing to sum, so the sheet ends here with the text for an empty
    // table.
    if (sheet.dataRows == 0) return sheet;

    // An empty row sets the totals apart from the table. They are pushed straight into the rows,
    // so their cells do not widen the columns.
    sheet.rows.emplace_back();
    // Each month gets its own row with a thin border, followed by the overall sum with a medium
    // line on top. With a single view its sum is the overall one, so one row is enough.
    if (wb.severalMonths) {
        for (std::size_t v = 0; v < wb.views.size(); ++v) {
            SheetRow row = shiftTotalsRow(wb, viewTotals[v], 1);
            row.insert(row.begin(), monthCell(wb, wb.views[v].key, 1, 1));
            sheet.rows.push_back(std::move(row));
        }
        SheetRow total = shiftTotalsRow(wb, all, 3);
        // The overall sum belongs to no month; the blank keeps its cells under their columns and
        // continues the line.
        total.insert(total.begin(), formattedBlank(wb, 3));
        sheet.rows.push_back(std::move(total));
    } else {
        sheet.rows.push_back(shiftTotalsRow(wb, all, 3));
    }
    // The first figure also holds rest and unknown time, which have no column in these rows, so it
    // can exceed the other three together. In the example at ShiftTotals::add the day has 360
    // minutes, but driving and work make only 330; the other 30 are rest.
    addDayNightRow(wb, sheet, "Tag", all.dayTotalMinutes, all.dayDrivingMinutes, all.dayWorkMinutes,
                   all.dayAvailabilityMinutes);
    addDayNightRow(wb, sheet, "Nacht", all.nightTotalMinutes, all.nightDrivingMinutes,
                   all.nightWorkMinutes, all.nightAvailabilityMinutes);
    sheet.rows.emplace_back();
    // The window is printed next to the sum so that a reader can tell which hours count as night;
    // its hours are in GMT.
    const auto [nightFrom, nightTo] = nightWindow();
    sheet.rows.push_back({styledTextCell(
        wb,
        translate("Davon Nachtarbeit (Lenken + Arbeit + Bereitschaft):") + " " +
            formatMinutes(all.nightActiveMinutes) + " " + translate("· Nachtzeit-Fenster:") + " " +
            formatDuration(nightFrom) + "-" + formatDuration(nightTo) + " (GMT)",
        3)});
    return sheet;
}

// Lists the activities of every view in the order the model holds them, one row each.
Sheet buildActivitiesSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Tätigkeiten"));
    addHeaderRow(wb, sheet,
                 driverColumns(wb, {{"Datum", false},
                                    {"Start", true},
                                    {"Ende", true},
                                    {"Dauer", true},
                                    {"Typ", false},
                                    {"Status", false}}));
    // Translated once before the loops, as the same two words serve every row.
    const std::string slot = translate("Slot");
    const std::string card = translate("Karte");
    for (const PeriodView& view : wb.views) {
        for (const ActivitySpan& span : view.model.activities) {
            // Start and end show only the time of day, and the date is that of the start. The
            // duration comes from the full timestamps, so a span from 23:50 to 00:20 still gives
            // 30 minutes.
            addDataRow(wb, sheet, view.key,
                       {dateCell(wb, span.start), timeOfDayCell(wb, span.start),
                        timeOfDayCell(wb, span.end),
                        boldDurationCell(wb, wholeMinutes(span.end - span.start), 1),
                        textCell(wb, activityName(span.activity == 255 ? 4 : span.activity)),
                        textCell(wb, span.cardAbsent ? slot : card)});
        }
    }
    finishTable(wb, sheet, translate("Keine Einträge im gewählten Zeitraum"));
    return sheet;
}

// Lists the coverage gaps with their cause; buildDriverSheets adds this sheet only when the
// request asks for it.
Sheet buildUnassessableSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Nicht bewertbare Zeiträume"));
    addHeaderRow(
        wb, sheet,
        driverColumns(wb, {{"Beginn", false}, {"Ende", false}, {"Dauer", true}, {"Grund", false}}));
    for (const PeriodView& view : wb.views) {
        for (const CoverageGap& gap : view.model.coverageGaps) {
            // Both ends carry their date, unlike in the activities sheet, so a gap over several
            // days can be read from its row.
            addDataRow(wb, sheet, view.key,
                       {dateTimeCell(wb, gap.begin, 0), dateTimeCell(wb, gap.end, 0),
                        boldDurationCell(wb, wholeMinutes(gap.end - gap.begin), 1),
                        textCell(wb, coverageGapCauseLabel(gap.cause))});
        }
    }
    finishTable(wb, sheet, translate("Keine Einträge im gewählten Zeitraum"));
    return sheet;
}

}  // namespace ddd::report
