/*
 * Builds the cells of the driver workbook's sheets and stacks them into rows of a fixed layout.
 * Cell constructors end in one helper that registers the format and keeps the style registry's
 * answer in the cell. A table sheet is made in order: newDriverSheet fills seven head rows,
 * addHeaderRow adds row 8, addDataRow appends records, finishTable counts them, and notes follow.
 * Row 8 is assumed by number, so the order matters. The workbook's severalMonths flag decides in
 * both header and data whether a month column leads.
 */
#include "ddd/report/export/DriverCells.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "ddd/report/export/XlsxText.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/FindingLimits.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tacho/Odometer.h"

namespace ddd::report {

namespace {

// Numbers also arrive as text. The format is registered on every call, so a cell can only be made
// with the workbook it belongs to.
Cell make(SheetStyles& wb, CellKind kind, std::string text, const CellFormat& format,
          std::uint32_t hint) {
    return Cell{kind, std::move(text), wb.styles.cellFormat(format), hint, {}};
}

// Leaves fill at 0 and the last flag false; the header and note rows need other values and build
// their CellFormat themselves.
CellFormat formatOf(std::int32_t numFmtId, std::uint8_t font, std::uint8_t border,
                    std::uint8_t align) {
    return CellFormat{numFmtId, font, 0, border, align, false};
}

}  // namespace

// Six code points give 7; from 60 code points on the result stays at 61.
std::uint32_t textHint(std::string_view text) {
    if (text.empty()) return 1;
    return static_cast<std::uint32_t>(std::min<std::size_t>(codePoints(text) + 1, 61));
}

// 119 seconds give 1: a started minute does not count.
std::int64_t wholeMinutes(std::int64_t seconds) { return seconds > 0 ? seconds / 60 : 0; }

Cell formattedText(SheetStyles& wb, std::string text, CellFormat format, std::uint32_t hint) {
    return make(wb, CellKind::text, std::move(text), format, hint);
}

Cell textCell(SheetStyles& wb, std::string text) {
    // Taken before the move: inside the call, the order of evaluating the arguments is not fixed
    // and the text could already be emptied.
    const std::uint32_t hint = textHint(text);
    return make(wb, CellKind::text, std::move(text), formatOf(0, 0, 1, 1), hint);
}

Cell blankCell(SheetStyles& wb) { return formattedBlank(wb, 1); }

Cell formattedBlank(SheetStyles& wb, std::uint8_t border) {
    return make(wb, CellKind::blank, {}, formatOf(0, 0, border, 0), 0);
}

Cell captionCell(SheetStyles& wb, std::string text) {
    return make(wb, CellKind::text, std::move(text), formatOf(0, 4, 0, 1), 0);
}

Cell styledTextCell(SheetStyles& wb, std::string text, std::uint8_t font) {
    return make(wb, CellKind::text, std::move(text), formatOf(0, font, 0, 1), 0);
}

Cell numberCell(SheetStyles& wb, std::string value, std::int32_t numFmtId, std::uint32_t hint,
                std::uint8_t font, std::uint8_t border, std::uint8_t align) {
    return make(wb, CellKind::number, std::move(value), formatOf(numFmtId, font, border, align),
                hint);
}

Cell dateCell(SheetStyles& wb, std::int64_t utc) {
    // The integer division by the 1440 minutes of a day drops the time: 66240870 minutes become
    // day 46000, and the remaining 870 minutes (14:30) are lost.
    return numberCell(wb, std::to_string(serialMinutes(utc) / 1440), wb.formats.date, 10, 0, 1, 1);
}

Cell dateTimeCell(SheetStyles& wb, std::int64_t utc, std::uint8_t font) {
    return numberCell(wb, daysText(serialMinutes(utc)), wb.formats.dateTime, 16, font, 1, 1);
}

Cell timeOfDayCell(SheetStyles& wb, std::int64_t utc) {
    const std::int64_t minutes = serialMinutes(utc);
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -30 becomes 1410 (23:30), while 870 stays 870.
    const std::int64_t ofDay = ((minutes % 1440) + 1440) % 1440;
    return numberCell(wb, daysText(ofDay), wb.formats.time, 5, 0, 1, 2);
}

Cell integerCell(SheetStyles& wb, std::int64_t value) {
    std::string text = std::to_string(value);
    // Counts the digits and a minus sign; read before the text is moved away.
    const auto hint = static_cast<std::uint32_t>(text.size());
    return numberCell(wb, std::move(text), wb.formats.integer, hint, 0, 1, 2);
}

Cell odometerCell(SheetStyles& wb, std::uint32_t raw) {
    const std::optional<std::uint32_t> km = tacho::odometerKm(raw);
    // Tests the optional and not the number, so a returned reading of 0 km is written as 0 and not
    // left blank.
    return km ? integerCell(wb, *km) : blankCell(wb);
}

// The minutes are not reduced to one day as in timeOfDayCell, so 1500 minutes remain 25 hours.
Cell durationCell(SheetStyles& wb, std::int64_t minutes, std::uint8_t border) {
    return numberCell(wb, daysText(minutes), wb.formats.duration, 6, 0, border, 2);
}

Cell boldDurationCell(SheetStyles& wb, std::int64_t minutes, std::uint8_t border) {
    return numberCell(wb, daysText(minutes), wb.formats.duration, 6, 1, border, 2);
}

// The prefix goes into the number format and not into the value, so the cell stays a number that
// can be calculated with.
Cell limitCell(Workbook& wb, std::int32_t direction, bool isCount, std::int64_t value) {
    std::string prefix;
    for (const char c : cleanXlsxText(translate(limitPrefix(direction)), 40)) {
        // A quote or backslash would break the quoted literal the prefix becomes in the format
        // below.
        if (c != '"' && c != '\\' && c != '\t' && c != '\n') prefix += c;
    }
    // The brackets in [hh] let hours run past 24: 3360 minutes show as 56:00, not 08:00.
    const std::int32_t id =
        wb.styles.numberFormat("\"" + prefix + "\"" + (isCount ? "0" : "[hh]:mm"));
    return numberCell(wb, isCount ? std::to_string(value) : daysText(value), id,
                      static_cast<std::uint32_t>(6 + codePoints(prefix)), 0, 1, 2);
}

Cell monthCell(Workbook& wb, std::string_view monthKey, std::uint8_t font, std::uint8_t border) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        int value = 0;
        // Builds the number digit by digit, so "07" gives 7; a sign or blank is refused.
        for (std::size_t i = from; i < from + count; ++i) {
            if (monthKey[i] < '0' || monthKey[i] > '9') {
                throw std::invalid_argument("month cell of a key that is not YYYY/MM");
            }
            value = value * 10 + (monthKey[i] - '0');
        }
        return value;
    };
    // Must come before digits is called, which indexes the key without checking its length.
    if (monthKey.size() != 7 || monthKey[4] != '/') {
        throw std::invalid_argument("month cell of a key that is not YYYY/MM");
    }
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    // "2026/00" and "2026/13" pass the form check and are stopped here, before the month reaches
    // serialDay and monthName.
    if (month < 1 || month > 12) throw std::invalid_argument("month cell of a month not 01-12");
    const auto serial = serialDay(year, static_cast<std::uint32_t>(month), 1);
    const auto hint =
        static_cast<std::uint32_t>(8 + codePoints(monthName(static_cast<std::uint32_t>(month))));
    return numberCell(wb, std::to_string(serial), wb.formats.month, hint, font, border, 1);
}

// Expects an empty sheet and at most five facts: two title lines and five facts fill the seven
// rows, and a sixth would push the header row off row 8.
void addHeadBlock(SheetStyles& wb, Sheet& sheet, std::string titleLine,
                  const std::vector<std::pair<std::string_view, std::string>>& facts,
                  std::string clockNote) {
    sheet.addRow({styledTextCell(wb, "QUORVELIN DDD", 2)});
    sheet.addRow({styledTextCell(wb, std::move(titleLine), 3)});
    for (const auto& [label, value] : facts) {
        Cell cell = styledTextCell(wb, value.empty() ? "-" : value, 1);
        cell.kind = CellKind::labelledText;
        cell.label = translate(label) + ": ";
        sheet.addRow({std::move(cell)});
    }
    while (sheet.rows.size() < 7) sheet.addRow({});
    // The loop above guarantees that index 6, row 7, exists.
    if (!clockNote.empty()) sheet.rows[6].push_back(inlineTextCell(wb, std::move(clockNote), 3));
}

Cell inlineTextCell(SheetStyles& wb, std::string text, std::uint8_t font) {
    Cell cell = styledTextCell(wb, std::move(text), font);
    cell.kind = CellKind::inlineText;
    return cell;
}

Sheet newDriverSheet(Workbook& wb, std::string title) {
    // A tab name begins with a capital as every other tab does, also where the translation is
    // the word a sentence uses ("violations").
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    // Needs at least one view; the driver, card and rule set of the first stand for the whole
    // workbook.
    const ReportModel& first = wb.views.front().model;
    Sheet sheet;
    sheet.landscape = true;
    sheet.footerRight = first.card;
    std::vector<std::pair<std::string_view, std::string>> facts = {
        {"Fahrer", first.driver}, {"Kartennummer", first.card}, {"Zeitraum", wb.periodText}};
    // A creation time of 0 or less counts as unknown and its line is left out.
    if (wb.createdUtc() >= 1) facts.emplace_back("Erstellt am", formatDate(wb.createdUtc()));
    addHeadBlock(wb, sheet, title + " \xC2\xB7 " + driverReportTitle(first.ruleSet, wb.lawCounting),
                 facts, clockCaption());
    // Moved only now, because the title line above still reads it.
    sheet.title = std::move(title);
    return sheet;
}

std::vector<Cell> clockCaptionCells(SheetStyles& wb) {
    std::string caption = clockCaption();
    if (caption.empty()) return {};
    std::vector<Cell> cells;
    cells.push_back(inlineTextCell(wb, std::move(caption), 3));
    return cells;
}

void addOverviewFactRow(Workbook& wb, Sheet& sheet, std::string_view label, std::string value) {
    sheet.rows.push_back(
        {captionCell(wb, translate(label)), styledTextCell(wb, value.empty() ? "-" : value, 1)});
}

// Unlike in addOverviewFactRow the label is written as given, so the caller passes it already
// translated.
void addOverviewCountRow(Workbook& wb, Sheet& sheet, std::string_view label, std::int32_t numFmtId,
                         std::string value, std::uint8_t font) {
    sheet.rows.push_back({styledTextCell(wb, std::string(label), 3),
                          numberCell(wb, std::move(value), numFmtId, 0, font, 0, 1)});
}

std::vector<ColumnSpec> driverColumns(const Workbook& wb,
                                      std::initializer_list<std::pair<const char*, bool>> titles) {
    std::vector<ColumnSpec> columns;
    for (const auto& [title, right] : titles) columns.push_back({translate(title), right});
    return withMonthColumn(wb.severalMonths, std::move(columns));
}

void addHeaderRow(SheetStyles& wb, Sheet& sheet, const std::vector<ColumnSpec>& columns) {
    SheetRow row;
    for (const ColumnSpec& column : columns) {
        // Longer titles count as 40, and the hint adds a seventh and 4: a title of 14 gives 20,
        // the longest 49.
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(codePoints(column.title), 40));
        row.push_back(formattedText(
            wb, column.title,
            CellFormat{0, 5, 1, 2, column.rightAligned ? std::uint8_t{3} : std::uint8_t{1}, false},
            n + n / 7 + 4));
    }
    sheet.addRow(std::move(row));
    sheet.headerRow = 8;
    sheet.columnCount = static_cast<std::uint32_t>(columns.size());
}

void addDataRow(Workbook& wb, Sheet& sheet, std::string_view monthKey, SheetRow cells) {
    // Uses the same flag as driverColumns, so cells and titles stay aligned. With a single month
    // the key is never read.
    if (wb.severalMonths) cells.insert(cells.begin(), monthCell(wb, monthKey, 0, 1));
    sheet.addRow(std::move(cells));
}

void finishTable(SheetStyles& wb, Sheet& sheet, std::string_view emptyText) {
    const auto rows = static_cast<std::uint32_t>(sheet.rows.size());
    sheet.lastRow = rows;
    // Everything below row 8 is an entry: 13 rows give 5. The header row must exist, as the
    // unsigned subtraction would wrap.
    sheet.dataRows = sheet.entryCount = rows - 8;
    // Added after counting, so the placeholder text is not taken for an entry.
    if (rows == 8) sheet.rows.push_back({styledTextCell(wb, std::string(emptyText), 8)});
    clampColumnWidths(sheet);
}

bool holdsAnyActivityData(const Workbook& wb) {
    return std::any_of(wb.views.begin(), wb.views.end(), [](const PeriodView& view) {
        return holdsActivityData(view.model.activities);
    });
}

bool analysisIncomplete(const Workbook& wb) {
    // Without a model no gaps can be looked up and the answer is false.
    return wb.model && sourceGaps(wb.model->sources, wb.model->unreadableFiles).analysisIncomplete;
}

std::string noFindingsText(const Workbook& wb, std::string_view cleanGerman) {
    if (!holdsAnyActivityData(wb)) return noActivityDataText();
    return analysisIncomplete(wb) ? noViolationsIncompleteText() : translate(cleanGerman);
}

// Call after finishTable, which would otherwise count the blank row and the note as entries.
void addNoteRow(Workbook& wb, Sheet& sheet, std::string text, std::uint32_t lastColumn,
                std::uint32_t height) {
    sheet.rows.emplace_back();
    sheet.rows.push_back({formattedText(wb, std::move(text), CellFormat{0, 8, 0, 0, 1, true}, 0)});
    // The size after the push is the note's own row number, counted from 1: after 12 rows, the
    // blank is 13 and the note 14.
    sheet.mergedRows.push_back({static_cast<std::uint32_t>(sheet.rows.size()), lastColumn, height});
}

}  // namespace ddd::report
