// Outside text through the XLSX writer and the page arguments of the exports. The text goes
// into every kind of cell, a sheet title and a footer of a one-sheet package: the package must
// be written, every worksheet must be valid UTF-8 and every text cut within its limit. The
// page arguments must parse without a crash, and a month key they give must name a month.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/app/documents/ExportRequests.h"
#include "ddd/common/Text.h"
#include "ddd/report/export/Worksheet.h"
#include "ddd/report/export/XlsxPackage.h"
#include "ddd/report/export/XlsxText.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace xlsx_export_fuzz {

std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace ddd::report;

    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{31}, kCellTextUnits}) {
        const std::string clean = cleanXlsxText(text, limit);
        fuzzCheck(ddd::validUtf8(clean) == clean);
        fuzzCheck(utf16Units(clean) <= limit);
    }
    const std::string name = safeSheetName(text);
    fuzzCheck(!name.empty() && utf16Units(name) <= kSheetNameUnits + 1);

    Sheet sheet;
    sheet.title = std::string(text);
    sheet.name = name;
    sheet.footerRight = std::string(text);
    sheet.headerRow = 1;
    sheet.columnCount = 5;
    sheet.lastRow = 1;
    sheet.rows = {{Cell{CellKind::text, std::string(text), 0, 0, {}},
                   Cell{CellKind::labelledText, std::string(text), 0, 0, std::string(text)},
                   Cell{CellKind::inlineText, std::string(text), 0, 0, {}},
                   Cell{CellKind::number, "1.5", 0, 0, {}}, Cell{}}};
    SharedStrings strings;
    const std::string xml = worksheetXml(sheet, true, strings);
    fuzzCheck(ddd::validUtf8(xml) == xml);
    fuzzCheck(!writeXlsxPackage({sheet}, CellStyles{}, text, 1).empty());

    if (const auto range = ddd::app::parseDateRange(text)) fuzzCheck(range->from < range->to);
    for (const std::string& key : ddd::app::parseMonthKeyList(text)) {
        fuzzCheck(key.size() == 7 && key[4] == '/');
    }
    (void)ddd::app::splitOutputPath(text);
    return 0;
}

}  // namespace xlsx_export_fuzz
