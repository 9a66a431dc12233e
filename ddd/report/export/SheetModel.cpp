/*
 * Holds the style registry, column sizing and tab naming of a workbook in memory. Formats are
 * looked up before they are added, and entries are only appended, so cells can store bare indices.
 */
#include "ddd/report/export/SheetModel.h"

#include <algorithm>
#include <set>

#include "ddd/report/export/XlsxText.h"

namespace ddd::report {

std::uint32_t CellStyles::cellFormat(const CellFormat& format) {
    const auto found = std::find(cellFormats.begin(), cellFormats.end(), format);
    if (found != cellFormats.end()) return static_cast<std::uint32_t>(found - cellFormats.begin());
    cellFormats.push_back(format);
    return static_cast<std::uint32_t>(cellFormats.size() - 1);
}

// The first code gets 164, the second 165; asking for the first again returns 164.
std::int32_t CellStyles::numberFormat(std::string_view code) {
    const auto found = std::find(numberFormats.begin(), numberFormats.end(), code);
    if (found == numberFormats.end()) {
        numberFormats.emplace_back(code);
        return static_cast<std::int32_t>(164 + numberFormats.size() - 1);
    }
    return static_cast<std::int32_t>(164 + (found - numberFormats.begin()));
}

// Widths only grow: a hint of 10 makes a column at least 12 wide.
void Sheet::addRow(SheetRow row) {
    if (columnWidths.size() < row.size()) columnWidths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) {
        columnWidths[i] = std::max(columnWidths[i], row[i].widthHint + 2);
    }
    rows.push_back(std::move(row));
}

void clampColumnWidths(Sheet& sheet) {
    for (auto& width : sheet.columnWidths) width = std::clamp<std::uint32_t>(width, 6, 62);
}

// Names go out in sheet order, so the earlier of two equal titles keeps the plain name.
void assignSheetNames(std::vector<Sheet>& sheets) {
    const auto folded = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    std::set<std::string> used;
    for (Sheet& sheet : sheets) {
        const std::string base = safeSheetName(sheet.title);
        std::string candidate = base;
        for (int i = 2; used.contains(folded(candidate)); ++i) {
            const std::string suffix = " (" + std::to_string(i) + ")";
            // The base is cut, not the suffix: " (2)" takes 4 of the 31 units and leaves 27.
            candidate = cleanXlsxText(base, kSheetNameUnits - suffix.size()) + suffix;
        }
        used.insert(folded(candidate));
        sheet.name = std::move(candidate);
    }
}

}  // namespace ddd::report
