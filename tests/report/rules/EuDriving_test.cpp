/*
 * Tests the EU 561 limits on daily, weekly and fortnight driving, from whole scenarios down to the
 * severity functions. Daily checks work on days cut out between rests, which dailyDriving obtains
 * by building a timeline and keeping its assessable days; weekly and fortnight checks take the
 * spans directly and cut them at local Monday 00:00. The daily check also depends on order within
 * a week, since earlier long days use up the extensions that decide a later day's limit. Severity
 * is tested on both sides of many class boundaries.
 */
#include "ddd/report/rules/EuDriving.h"

#include <gtest/gtest.h>

#include "tests/support/ScenarioBuilder.h"

namespace {

using ddd::report::DrivingDay;
using ddd::report::ExtensionUse;
using ddd::testing::describeAll;
using ddd::testing::hms;
using ddd::testing::scenario;
using ddd::testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kEuDrivingMonday = utc(2024, 1, 1);
const std::int64_t kEuDrivingNoOffset = 0;

// Runs the path from activity string to daily findings: spans, timeline, assessable days, check.
// With the default null evidence the check runs without recording extension use.
std::vector<ddd::report::Violation> dailyDriving(const std::string& activity,
                                                 std::vector<ExtensionUse>* evidence = nullptr) {
    const auto timeline =
        ddd::report::buildRuleTimeline(scenario(kEuDrivingMonday, activity), kEuDrivingNoOffset);
    return ddd::report::checkDailyDriving(ddd::report::assessableDays(timeline), evidence);
}

// Most rows end with an hour of work after the last rest; that forms an open day, which is never
// judged. In the first row the days start 24 hours apart at +11, so the fourth, the third above 9
// hours, runs from +83:00 to +92:30.
TEST(EuDriving, DailyDrivingScenarios) {
    struct Case {
        const char* activity;
        Lines expected;
    };
    const Case cases[] = {
        // 9:00:00 takes no extension; the third day over 9 hours breaks the plain limit.
        {"R 11:00, D 9:00, R 15:00, D 9:30, R 14:30, D 9:30, R 14:30, D 9:30, R 14:30, W 1:00",
         {"eu.561.daily_driving 9:30:00/9:00:00 [+83:00:00,+92:30:00) @+92:30:00 MI"}},
        // An extension day of 10:00:00 is allowed, 10:00:01 is not.
        {"R 11:00, D 10:00, R 14:00, D 10:00:01, R 13:59:59, W 1:00",
         {"eu.561.daily_driving.extended 10:00:01/10:00:00 [+35:00:00,+45:00:01) @+45:00:01 MI"}},
        {"R 11:00, D 11:00, R 13:00, D 12:00, R 12:00, D 15:00, R 9:00, W 1:00",
         {"eu.561.daily_driving.extended 11:00:00/10:00:00 [+11:00:00,+22:00:00) @+22:00:00 SI",
          "eu.561.daily_driving.extended 12:00:00/10:00:00 [+35:00:00,+47:00:00) @+47:00:00 VSI",
          "eu.561.daily_driving 15:00:00/9:00:00 [+59:00:00,+74:00:00) @+74:00:00 MSI"}},
        // The days before the first and after the last rest are open: never judged.
        {"D 12:00, R 11:00, D 12:00", {}},
        // A day with unknown activity or a hole is not judged either.
        {"R 11:00, D 6:00, U 0:01, D 6:00, R 11:00, D 6:00, G 0:01, D 6:00, R 11:00, W 1:00", {}},
        // The week is the one the day starts in: Sunday 20:00 to Monday 05:30 is the third
        // long day of the first week, Monday's day the first of the second.
        {"R 11:00, D 9:30, R 14:30, D 9:30, R 14:30, R 105:00, D 9:30, R 11:00, D 9:30, R 11:00, "
         "W 1:00",
         {"eu.561.daily_driving 9:30:00/9:00:00 [+164:00:00,+173:30:00) @+173:30:00 MI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(describeAll(dailyDriving(c.activity), kEuDrivingMonday), c.expected);
    }
}

// Evidence runs parallel to the findings, one entry each in the same order, and lists the
// extension days taken before the reported day, not that day itself. The first entry is therefore
// empty and the third holds two days.
TEST(EuDriving, DailyDrivingEvidenceListsTheExtensionDaysBefore) {
    std::vector<ExtensionUse> evidence{{2, {{1, 2}}}};  // cleared by the check
    const auto found = dailyDriving(
        "R 11:00, D 10:30, R 13:30, D 10:30, R 13:30, D 9:30, R 14:30, W 1:00", &evidence);
    EXPECT_EQ(describeAll(found, kEuDrivingMonday),
              (Lines{"eu.561.daily_driving.extended 10:30:00/10:00:00 [+11:00:00,+21:30:00) "
                     "@+21:30:00 MI",
                     "eu.561.daily_driving.extended 10:30:00/10:00:00 [+35:00:00,+45:30:00) "
                     "@+45:30:00 MI",
                     "eu.561.daily_driving 9:30:00/9:00:00 [+59:00:00,+68:30:00) @+68:30:00 MI"}));
    const std::int64_t h = 3600;
    ASSERT_EQ(evidence.size(), 3u);
    EXPECT_EQ(evidence[0], (ExtensionUse{2, {}}));
    EXPECT_EQ(evidence[1],
              (ExtensionUse{2, {{kEuDrivingMonday + 11 * h, kEuDrivingMonday + 21 * h + 1800}}}));
    EXPECT_EQ(evidence[2],
              (ExtensionUse{2,
                            {{kEuDrivingMonday + 11 * h, kEuDrivingMonday + 21 * h + 1800},
                             {kEuDrivingMonday + 35 * h, kEuDrivingMonday + 45 * h + 1800}}}));

    // The vector still holds three entries here. A run without findings must empty it, or old
    // evidence would be paired with new results.
    dailyDriving("R 11:00, D 5:00, R 11:00, W 1:00", &evidence);
    EXPECT_TRUE(evidence.empty());
}

TEST(EuDriving, DailyDrivingOrdersDaysAndSkipsInconsistentOnes) {
    const std::int64_t w = kEuDrivingMonday;
    const std::int64_t h = 3600;
    // Handled by (start, end): the day at 10 h takes the first extension although listed last.
    std::vector<DrivingDay> days = {
        {w + 40 * h, w + 60 * h, 10 * h + 60, w},
        {w + 10 * h, w + 30 * h, 11 * h, w},
        {w + 10 * h, w + 25 * h, 10 * h + 30, w},
    };
    // The two days starting at +10 tie, so the earlier end goes first. Both take an extension and
    // are held to 10 hours, which leaves 9 hours for the day at +40.
    EXPECT_EQ(describeAll(ddd::report::checkDailyDriving(days), w),
              (Lines{"eu.561.daily_driving.extended 10:00:30/10:00:00 [+10:00:00,+25:00:00) "
                     "@+25:00:00 MI",
                     "eu.561.daily_driving.extended 11:00:00/10:00:00 [+10:00:00,+30:00:00) "
                     "@+30:00:00 SI",
                     "eu.561.daily_driving 10:01:00/9:00:00 [+40:00:00,+60:00:00) @+60:00:00 SI"}));

    // More driving than the day is long (overlapping spans) or a reversed day: skipped, takes
    // no extension, and says so on the diagnostic log.
    days = {{w, w + 10 * h, 11 * h, w},
            {w + 20 * h, w + 10 * h, 10 * h, w},
            {w + 30 * h, w + 50 * h, 10 * h, w}};
    testing::internal::CaptureStderr();
    // The valid third day drives exactly 10 hours, which passes only with an extension. Had the
    // two skipped days used them up, it would be reported against 9 hours.
    EXPECT_TRUE(ddd::report::checkDailyDriving(days).empty());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DIAG: rule checks: daily driving: 2 day(s)"), std::string::npos) << log;
    // A day is consistent when its driving is not negative and not longer than the day; driving
    // for its full length is still accepted.
    EXPECT_FALSE((DrivingDay{w + 20 * h, w + 10 * h, 10 * h, w}).isConsistent());
    EXPECT_FALSE((DrivingDay{w, w + 10, -1, w}).isConsistent());
    EXPECT_TRUE((DrivingDay{w, w + 10, 10, w}).isConsistent());
}

// The flag selects the 10-hour limit. Each class starts at its boundary value, and class 4 at one
// and a half times the limit: 13:30 for 9 hours, 15:00 for 10.
TEST(EuDriving, DailyDrivingSeverityBands) {
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("9:59:59"), false), 1);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("10:00"), false), 2);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("11:00"), false), 3);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("13:29:59"), false), 3);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("13:30"), false), 4);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("10:59:59"), true), 1);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("11:00"), true), 2);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("12:00"), true), 3);
    EXPECT_EQ(ddd::report::dailyDrivingSeverity(hms("15:00"), true), 4);
}

TEST(EuDriving, WeeklyAndFortnightScenarios) {
    struct Case {
        const char* activity;
        Lines expected;
    };
    // In the last row the driving week starts at +168. Three days give 45 hours and 11 more reach
    // 56 at 168 + 72 + 11 = +251; five days give 75 and 15 more reach 90 at 168 + 120 + 15 = +303.
    // The preceding idle week and the driving week also total 95 hours, yet only the pair starting
    // with the driving week is reported.
    const Case cases[] = {
        {"7x(D 8:00, R 16:00)", {}},
        {"6x(D 8:00, R 16:00), D 8:00:01",
         {"eu.561.weekly_driving.limit 56:00:01/56:00:00 [+0:00:00,+168:00:00) @+152:00:00 MI"}},
        // Six days of 10 hours: 60 hours, reached 56 hours after 6 hours of the sixth day.
        {"6x(D 10:00, R 14:00)",
         {"eu.561.weekly_driving.limit 60:00:00/56:00:00 [+0:00:00,+168:00:00) @+126:00:00 SI"}},
        // Two weeks of 50 hours: only the pair exceeds; the 90 hours are reached when the
        // fifth day of the second week begins.
        {"2x(5x(D 10:00, R 14:00), R 48:00)",
         {"eu.561.fortnight_driving.limit 100:00:00/90:00:00 [+0:00:00,+336:00:00) @+264:00:00 "
          "SI"}},
        // 95 hours in one week between weeks without driving: weekly class 4, fortnight 1.
        {"W 168:00, 5x(D 15:00, R 9:00), D 20:00, R 28:00, W 168:00",
         {"eu.561.weekly_driving.limit 95:00:00/56:00:00 [+168:00:00,+336:00:00) @+251:00:00 MSI",
          "eu.561.fortnight_driving.limit 95:00:00/90:00:00 [+168:00:00,+504:00:00) "
          "@+303:00:00 MI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto spans = scenario(kEuDrivingMonday, c.activity);
        auto found = ddd::report::checkWeeklyDriving(spans, kEuDrivingNoOffset);
        const auto fortnight = ddd::report::checkFortnightDriving(spans, kEuDrivingNoOffset);
        // Weekly findings come first and fortnight findings are appended, so the expected lines
        // follow that order and not time.
        found.insert(found.end(), fortnight.begin(), fortnight.end());
        EXPECT_EQ(describeAll(found, kEuDrivingMonday), c.expected);
    }
}

TEST(EuDriving, WeekTotalsSplitAtLocalMonday) {
    // Starting on Sunday at 23:00, the two hours of driving give one hour to each week. Work,
    // availability and the zero-length drive add nothing.
    const auto spans = scenario(kEuDrivingMonday - 3600, "D 2:00, W 5:00, D 0:00, A 1:00");
    auto totals = ddd::report::weeklyDrivingTotals(spans, kEuDrivingNoOffset);
    EXPECT_EQ(totals, (std::map<std::int64_t, std::int64_t>{{kEuDrivingMonday - 7 * 86400, 3600},
                                                            {kEuDrivingMonday, 3600}}));
    const std::int64_t plusOne = 3600;
    totals = ddd::report::weeklyDrivingTotals(spans, plusOne);
    // One hour ahead of UTC, local Monday begins at 23:00 UTC on Sunday, so both hours fall into
    // one week. The key is that local midnight expressed in UTC.
    EXPECT_EQ(totals, (std::map<std::int64_t, std::int64_t>{{kEuDrivingMonday - 3600, 7200}}));
    EXPECT_TRUE(ddd::report::weeklyDrivingTotals({}, kEuDrivingNoOffset).empty());
}

// Boundary values belong to the higher class here too. Class 4 starts at a quarter above the
// limit: 70 hours against 56, and 112:30 against 90.
TEST(EuDriving, WeeklyAndFortnightSeverityBands) {
    EXPECT_EQ(ddd::report::weeklyDrivingSeverity(hms("59:59:59")), 1);
    EXPECT_EQ(ddd::report::weeklyDrivingSeverity(hms("60:00")), 2);
    EXPECT_EQ(ddd::report::weeklyDrivingSeverity(hms("65:00")), 3);
    EXPECT_EQ(ddd::report::weeklyDrivingSeverity(hms("70:00")), 4);
    EXPECT_EQ(ddd::report::fortnightDrivingSeverity(hms("99:59:59")), 1);
    EXPECT_EQ(ddd::report::fortnightDrivingSeverity(hms("100:00")), 2);
    EXPECT_EQ(ddd::report::fortnightDrivingSeverity(hms("105:00")), 3);
    EXPECT_EQ(ddd::report::fortnightDrivingSeverity(hms("112:29:59")), 3);
    EXPECT_EQ(ddd::report::fortnightDrivingSeverity(hms("112:30")), 4);
}

}  // namespace
