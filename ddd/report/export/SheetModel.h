#pragma once

// The in-memory workbook of every XLSX export: cells, rows, sheets and the registry of cell and
// number formats. Sheet builders fill it; writeXlsxPackage turns it into a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::report {

// One cell format (one xf of the style sheet).
struct CellFormat {
    std::int32_t numFmtId = 0;  // 0 General; 164 and up: CellStyles::numberFormats
    std::uint8_t font = 0;      // 0..8 of the fixed font table
    std::uint8_t fill = 0;      // 0 none, 1 light green, 2 light red, 3 light amber
    std::uint8_t border = 0;    // 0 none, 1 thin grey bottom, 2 thin green bottom, 3 medium top
    std::uint8_t align = 0;     // 0 general, 1 left indent 1, 2 right, 3 right indent 2
    bool wrap = false;          // top-aligned, wrapped text

    friend bool operator==(const CellFormat&, const CellFormat&) = default;
};

// The style registry of one workbook. Indices and ids never change once given out.
struct CellStyles {
    std::vector<CellFormat> cellFormats{CellFormat{}};
    std::vector<std::string> numberFormats;  // id 164 + index

    // Index of the equal format, added when new.
    std::uint32_t cellFormat(const CellFormat& format);
    // 164 + index of the byte-equal code, added when new.
    std::int32_t numberFormat(std::string_view code);
};

enum class CellKind : std::uint8_t {
    blank = 0,         // no value; written only with a style, for its border
    text = 1,          // shared string
    labelledText = 2,  // shared string of two runs: label (font 4), then text (font 1)
    number = 3,        // text holds the decimal value
    inlineText = 4,    // text written inside the cell
};

struct Cell {
    CellKind kind = CellKind::blank;
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t widthHint = 0;
    std::string label;
};

using SheetRow = std::vector<Cell>;

// A row merged from column A to lastColumn, with a fixed height when height is not 0.
struct MergedRow {
    std::uint32_t row = 0;
    std::uint32_t lastColumn = 0;
    std::uint32_t height = 0;
};

struct Sheet {
    std::string title;
    std::string name;
    std::vector<SheetRow> rows;  // element i is row i + 1
    std::vector<std::uint32_t> columnWidths;
    std::uint32_t headerRow = 0;  // 0: no table (no frozen pane, filter, print titles)
    std::uint32_t lastRow = 0;
    std::uint32_t columnCount = 0;
    std::uint64_t dataRows = 0;
    std::uint64_t entryCount = 0;
    std::vector<MergedRow> mergedRows;
    bool landscape = false;
    std::string footerRight;

    // Widens the columns to the cells' hints + 2, then appends the row.
    void addRow(SheetRow row);
};

// Width of every column clamped to 6..62 characters.
void clampColumnWidths(Sheet& sheet);

// Gives every sheet its tab name: the safe name of its title, made unique (A-Z folded) with
// " (2)", " (3)" ... cut so that name and suffix fit 31 units.
void assignSheetNames(std::vector<Sheet>& sheets);

}  // namespace ddd::report
