#pragma once

// The head block, table frame and cells of the driver workbook's sheets. Every cell constructor
// registers its format in the workbook's style registry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/export/SheetColumns.h"

namespace ddd::report {

// A text cell in the format {general, font, fill, border, align}, with the width hint.
Cell formattedText(SheetStyles& wb, std::string text, CellFormat format, std::uint32_t hint);
Cell textCell(SheetStyles& wb, std::string text);
Cell blankCell(SheetStyles& wb);
Cell formattedBlank(SheetStyles& wb, std::uint8_t border);
Cell captionCell(SheetStyles& wb, std::string text);
Cell styledTextCell(SheetStyles& wb, std::string text, std::uint8_t font);
Cell numberCell(SheetStyles& wb, std::string value, std::int32_t numFmtId, std::uint32_t hint,
                std::uint8_t font, std::uint8_t border, std::uint8_t align);
Cell dateCell(SheetStyles& wb, std::int64_t utc);
// Date and time of the instant, format dateTime, hint 16, border 1, align 1.
Cell dateTimeCell(SheetStyles& wb, std::int64_t utc, std::uint8_t font);
// Time of day of the instant, format time, hint 5, border 1, align 2.
Cell timeOfDayCell(SheetStyles& wb, std::int64_t utc);
Cell integerCell(SheetStyles& wb, std::int64_t value);
// An odometer reading in km; a blank cell while the reading is not set.
Cell odometerCell(SheetStyles& wb, std::uint32_t raw);
Cell durationCell(SheetStyles& wb, std::int64_t minutes, std::uint8_t border);
Cell boldDurationCell(SheetStyles& wb, std::int64_t minutes, std::uint8_t border);
Cell limitCell(Workbook& wb, std::int32_t direction, bool isCount, std::int64_t value);
// The first day of the month of a "YYYY/MM" key; throws std::invalid_argument on another form.
Cell monthCell(Workbook& wb, std::string_view monthKey, std::uint8_t font, std::uint8_t border);

// Hint of a text cell: 1 when empty, else code points + 1, at most 61.
std::uint32_t textHint(std::string_view text);
// Whole minutes of a second count, 0 when negative.
std::int64_t wholeMinutes(std::int64_t seconds);

// A text cell written inside the cell (not shared), in the given font.
Cell inlineTextCell(SheetStyles& wb, std::string text, std::uint8_t font);

// Rows 1 to 7 of a table sheet: the brand line, the title line, one labelled row per fact
// ("Fahrer: name", "-" for an empty value), empty rows, and the clock note in row 7.
void addHeadBlock(SheetStyles& wb, Sheet& sheet, std::string titleLine,
                  const std::vector<std::pair<std::string_view, std::string>>& facts,
                  std::string clockNote);
Sheet newDriverSheet(Workbook& wb, std::string title);
void addHeaderRow(SheetStyles& wb, Sheet& sheet, const std::vector<ColumnSpec>& columns);
// The translated titles with the "Monat" column in front when the workbook spans months.
std::vector<ColumnSpec> driverColumns(const Workbook& wb,
                                      std::initializer_list<std::pair<const char*, bool>> titles);
void addDataRow(Workbook& wb, Sheet& sheet, std::string_view monthKey, SheetRow cells);
void finishTable(SheetStyles& wb, Sheet& sheet, std::string_view emptyText);
// What an empty list of findings says: the translated clean text while some view of the workbook
// holds activity data and the analysis is whole; that none was found in an analysis that may be
// incomplete; else that no activity data was found (never a clean result).
std::string noFindingsText(const Workbook& wb, std::string_view cleanGerman);
bool holdsAnyActivityData(const Workbook& wb);
// A download of the driver lacks what the analysis reads (the overview names it).
bool analysisIncomplete(const Workbook& wb);
void addNoteRow(Workbook& wb, Sheet& sheet, std::string text, std::uint32_t lastColumn,
                std::uint32_t height);

// Caption and bold value, appended without widening.
void addOverviewFactRow(Workbook& wb, Sheet& sheet, std::string_view label, std::string value);
void addOverviewCountRow(Workbook& wb, Sheet& sheet, std::string_view label, std::int32_t numFmtId,
                         std::string value, std::uint8_t font);
// The clock caption as an inline text in font 3, or nothing when there is none.
std::vector<Cell> clockCaptionCells(SheetStyles& wb);

}  // namespace ddd::report
