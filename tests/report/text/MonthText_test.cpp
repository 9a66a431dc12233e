/*
 * Checks German month names, long dates, the wording for a set of months and the begin and end
 * labels. The month description takes unsorted keys with repeats and joins neighbouring months
 * into runs.
 */
#include "ddd/report/text/MonthText.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"

namespace {

using Keys = std::vector<std::string>;

TEST(MonthText, MonthNamesAndLongDatesInGerman) {
    const ddd::report::LanguageScope german("de");
    EXPECT_EQ(ddd::report::monthName(3), "März");
    EXPECT_EQ(ddd::report::monthName(12), "Dezember");
    // Months outside 1 to 12 fall back to January, in the long date as well.
    EXPECT_EQ(ddd::report::monthName(0), "Januar");
    EXPECT_EQ(ddd::report::monthName(13), "Januar");
    EXPECT_EQ(ddd::report::formatLongDate(5, 3, 2024), "05. März 2024");
    EXPECT_EQ(ddd::report::formatLongDate(12, 12, 2023), "12. Dezember 2023");
    EXPECT_EQ(ddd::report::formatLongDate(1, 13, 2024), "01. Januar 2024");
    // The year is printed as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(ddd::report::formatLongDate(31, 7, 0xFFFFFFFF), "31. Juli -1");
}

TEST(MonthText, DescribeMonthsGroupsRunsAndSharesYears) {
    const ddd::report::LanguageScope german("de");
    // Neighbouring parts within one year state it once, after the last of them. A run that crosses
    // the new year names both years, and the part before it must then carry its own: "Januar 2024,
    // November 2024 bis Januar 2025". Malformed keys are ignored.
    const std::pair<Keys, const char*> cases[] = {
        {{"2024/01", "2024/02", "2024/03", "2024/05", "2025/01"},
         "Januar bis März, Mai 2024, Januar 2025"},
        {{"2024/11", "2024/12", "2025/01"}, "November 2024 bis Januar 2025"},
        {{"2024/01", "2024/11", "2024/12", "2025/01"},
         "Januar 2024, November 2024 bis Januar 2025"},
        {{"2024/12", "2025/01", "2025/03"}, "Dezember 2024 bis Januar 2025, März 2025"},
        {{"2024/01", "2024/03"}, "Januar, März 2024"},
        {{"2024/03", "2024/03"}, "März 2024"},
        {{"2025/01", "2024/05", "2024/03", "2024/02", "2024/01"},
         "Januar bis März, Mai 2024, Januar 2025"},
        {{}, ""},
        {{"2024/13", "2024-03", "24/03"}, ""},
    };
    for (const auto& [keys, label] : cases) EXPECT_EQ(ddd::report::describeMonths(keys), label);
}

TEST(MonthText, BeginEndLabel) {
    const ddd::report::LanguageScope german("de");
    EXPECT_EQ(ddd::report::beginEndLabel(0), "Beginn");
    EXPECT_EQ(ddd::report::beginEndLabel(2), "Beginn");
    EXPECT_EQ(ddd::report::beginEndLabel(1), "Ende");
    EXPECT_EQ(ddd::report::beginEndLabel(3), "Ende");
    // Even numbers give the begin and odd ones the end; -1 counts as odd although its remainder in
    // C++ is negative.
    EXPECT_EQ(ddd::report::beginEndLabel(-1), "Ende");
}

}  // namespace
