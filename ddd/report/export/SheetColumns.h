#pragma once

#include <string>
#include <vector>

namespace ddd::report {

// One column of a sheet table: its header text (already in the report language) and whether it
// holds values (times, durations, numbers) whose header the sheet writer aligns to the right.
struct ColumnSpec {
    std::string title;
    bool rightAligned = false;

    friend bool operator==(const ColumnSpec&, const ColumnSpec&) = default;
};

// The columns of a sheet, with a left-aligned "Monat" column (in the report language) put in
// front when the workbook covers several months; unchanged otherwise.
std::vector<ColumnSpec> withMonthColumn(bool severalMonths, std::vector<ColumnSpec> columns);

}  // namespace ddd::report
