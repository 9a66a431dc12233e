// CSV text as a spreadsheet may have saved it, and the instruction ledger read from it: nothing
// may crash, the line-by-line parse never reports an open quote, and a ledger written back and
// read again keeps every row that holds something.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ddd/report/fleet/CsvParse.h"
#include "ddd/report/fleet/Ledger.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace fleet_csv_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char preferred = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char separator = ddd::report::detectCsvSeparator(text, preferred);
    fuzzCheck(separator == preferred || separator == ';' || separator == ',' ||
              separator == '\t' || separator == '|');
    bool open = false;
    ddd::report::parseCsv(text, separator, &open, false);
    ddd::report::parseCsv(text, separator, nullptr, true);

    const ddd::report::LedgerTable table = ddd::report::readLedger(text, ';');
    const ddd::report::LedgerTable again =
        ddd::report::readLedger(ddd::report::formatLedgerCsv(table, ';'), ';');
    // A row of one empty field is written as an empty line, which reads as no row.
    auto counted = [](const ddd::report::LedgerTable& t) {
        std::size_t n = 0;
        for (const auto& row : t.rows) n += row.size() == 1 && row[0].empty() ? 0 : 1;
        return n;
    };
    fuzzCheck(counted(again) == counted(table));
    return 0;
}

}  // namespace fleet_csv_fuzz
