/*
 * Keeps the month column in one place, so that sheets of one and several months share their column
 * lists.
 */
#include "ddd/report/export/SheetColumns.h"

#include "ddd/report/text/Translate.h"

namespace ddd::report {

std::vector<ColumnSpec> withMonthColumn(bool severalMonths, std::vector<ColumnSpec> columns) {
    if (!severalMonths) return columns;
    columns.insert(columns.begin(), ColumnSpec{translate("Monat"), false});
    return columns;
}

}  // namespace ddd::report
