#pragma once

// The worksheet part (xl/worksheets/sheetN.xml) of one sheet, and the shared-string table that
// all worksheets of a package fill.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ddd/report/export/SheetModel.h"
#include "ddd/report/text/Languages.h"

namespace ddd::report {

struct SharedStrings {
    // Body of an item (the XML between <si> and </si>) to its id.
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> index;
    std::vector<std::string_view> items;  // bodies in id order (keys of index)
    std::uint64_t references = 0;         // cells that use the table, repeats included

    // The id of the body, entered when new; counts one use.
    std::uint32_t intern(std::string_view body);
};

// The worksheet XML of the sheet; firstSheet marks the selected tab. Throws
// std::invalid_argument when a number cell's text is not a decimal number, rather than
// writing a part no spreadsheet program would open.
std::string worksheetXml(const Sheet& sheet, bool firstSheet, SharedStrings& strings);

}  // namespace ddd::report
