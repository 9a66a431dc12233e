#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::testing {

// One entry of a ZIP archive as its central directory and its local header describe it.
struct ZipEntry {
    std::string name;
    std::string data;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint32_t localOffset = 0;
    bool localMatches =
        false;  // the local header sits at localOffset and agrees with the directory
};

// The entries in central-directory order; throws std::runtime_error on a malformed archive.
std::vector<ZipEntry> readZip(std::string_view archive);

// The data of the named entry; throws when there is none.
std::string zipPart(std::string_view archive, std::string_view name);

}  // namespace ddd::testing

namespace ddd::testing {

// The tab names of an XLSX package, in workbook order.
std::vector<std::string> xlsxSheetNames(std::string_view xlsx);
// The rows of the sheet with that tab name as text: shared and inline strings resolved, numbers
// as their written value, an empty text for a cell without a value; columns in order, gaps
// filled with empty texts. Throws when there is no such sheet.
std::vector<std::vector<std::string>> xlsxSheetRows(std::string_view xlsx, std::string_view sheetName);

// Makes the display clock a fixed zone of `hours` east of UTC without summer time (UTC itself
// for 0); the default clock again with `restoreDisplayClock`.
void useFixedClock(int hours);
void restoreDisplayClock();

}  // namespace ddd::testing
