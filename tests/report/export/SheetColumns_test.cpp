/*
 * Checks that withMonthColumn puts a month column in front only when several months are shown, and
 * otherwise returns the columns unchanged.
 */
#include "ddd/report/export/SheetColumns.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"

namespace {

using ddd::report::ColumnSpec;

TEST(SheetColumns, MonthColumnOnlyForSeveralMonths) {
    // The added title is translated, so the language is fixed before "Monat" is expected.
    const ddd::report::LanguageScope german("de");
    const std::vector<ColumnSpec> columns = {{"Datum", false}, {"Start", true}};
    EXPECT_EQ(ddd::report::withMonthColumn(false, columns), columns);
    EXPECT_EQ(ddd::report::withMonthColumn(true, columns),
              (std::vector<ColumnSpec>{{"Monat", false}, {"Datum", false}, {"Start", true}}));
    // Without other columns the month column stands alone.
    EXPECT_EQ(ddd::report::withMonthColumn(true, {}), (std::vector<ColumnSpec>{{"Monat", false}}));
}

}  // namespace
