#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/rules/NightWork.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::report {
namespace {

using testing::describeAll;
using testing::scenario;
using testing::utc;
using Lines = std::vector<std::string>;

Lines capLines(const std::vector<ActivitySpan>& spans, const NightRuleParameters& p,
               std::int64_t origin) {
    const std::int64_t week = 0;
    return describeAll(checkNightWorkDailyCap(spans, buildRuleTimeline(spans, week), p), origin);
}

NightRuleParameters national(std::int32_t start, std::int32_t end, std::int32_t measure) {
    NightRuleParameters p;
    p.windowStart = start;
    p.windowEnd = end;
    p.measure = measure;
    p.ruleId = "xx.test.night_work";
    p.instrument = "Test act";
    p.article = "art. 1";
    return p;
}

// The directive's rule: night 00:00-07:00 German time (23:00-06:00 UTC in winter), ten hours
// between two rests. Every scenario starts on Sunday 12:00 UTC with a rest, so the day begins
// at Monday 05:30 UTC (06:30 German time).
TEST(NightWorkCap, DirectiveScenarios) {
    const std::int64_t start = utc(2024, 1, 7, 12);
    const std::int64_t day = utc(2024, 1, 8, 5, 30);
    const std::string rule = "eu.2002_15.night_work.daily_cap ";
    struct Case {
        const char* activity;
        Lines expected;
    };
    const Case cases[] = {
        // 30 minutes of work before 07:00 German time make the ten hours apply.
        {"R 17:30, W 10:30, R 12:00",
         {rule + "10:30:00/10:00:00 [+0:00:00,+10:30:00) @+10:30:00 MI/OWN"}},
        {"R 17:30, W 5:00, B 1:00, D 6:00, R 12:00",
         {rule + "11:00:00/10:00:00 [+0:00:00,+12:00:00) @+12:00:00 SI/ANNEX_I"}},
        {"R 17:30, W 13:00, R 12:00",
         {rule + "13:00:00/10:00:00 [+0:00:00,+13:00:00) @+13:00:00 VSI/ANNEX_I"}},
        // Exactly ten hours is allowed; availability is not working time.
        {"R 17:30, W 10:00, R 12:00", {}},
        {"R 17:30, W 9:00, A 3:00, R 12:00", {}},
        // No working time between 00:00 and 07:00 German time: the cap does not apply.
        {"R 18:00, W 10:30, R 12:00", {}},
        // Days with unknown activity or a hole, and days open at an edge, are not measured.
        {"R 17:30, W 5:00, U 0:10, W 6:00, R 12:00", {}},
        {"R 17:30, W 5:00, G 0:10, W 6:00, R 12:00", {}},
        {"R 17:30, W 10:30", {}},
        {"W 10:30, R 12:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(capLines(scenario(start, c.activity), directiveNightRuleParameters(), day),
                  c.expected);
    }
}

TEST(NightWorkCap, ClassFollowsTheHeaviest24HoursOfTheDay) {
    // Between rests: 26 hours of day with 12 hours of work; the class is judged on the heaviest
    // 24 hours from the start of a piece of work (11:00 from the second piece on).
    const std::int64_t start = utc(2024, 1, 7, 12);
    const auto spans = scenario(start, "R 17:30, W 1:00, B 8:30, W 6:00, B 5:30, W 5:00, R 12:00");
    EXPECT_EQ(capLines(spans, directiveNightRuleParameters(), utc(2024, 1, 8, 5, 30)),
              (Lines{"eu.2002_15.night_work.daily_cap 12:00:00/10:00:00 [+0:00:00,+26:00:00) "
                     "@+26:00:00 SI/ANNEX_I"}));
}

TEST(NightWorkCap, TwentyFourHoursFromTheRest) {
    // Night 00:00-04:00 local (German time); the day starts at local midnight and lasts 26
    // hours with 13 hours of work: 11 hours in the first 24 hours, 2 in the last 2.
    const std::int64_t day = utc(2024, 1, 7, 23);
    const auto spans =
        scenario(day - 12 * 3600, "R 12:00, W 6:00, B 8:59, W 5:00, B 4:01, W 2:00, R 12:00");
    EXPECT_EQ(capLines(spans, national(0, 240, 1), day),
              (Lines{"xx.test.night_work.daily_cap 11:00:00/10:00:00 [+0:00:00,+24:00:00) "
                     "@+24:00:00 SI/ANNEX_I"}));
}

TEST(NightWorkCap, AnyTwentyFourHoursWithSmallNights) {
    // Night 00:00-05:00 German time, two small nights (at most 2 hours) a week may go over the
    // limit. Monday: 3 hours of night work, a finding at once; Tuesday and Wednesday: 1 hour,
    // the week's two exceptions; Thursday: 1 hour, a finding.
    NightRuleParameters p = national(0, 300, 2);
    p.smallNight = 7200;
    p.smallNightPerWeek = 2;
    const std::int64_t monday = utc(2024, 1, 8, 1);  // 02:00 German time
    const auto spans =
        scenario(monday - 12 * 3600, "R 12:00, W 10:30, R 15:30, 3x(W 10:30, R 13:30)");
    const std::string rule = "xx.test.night_work.daily_cap 10:30:00/10:00:00 ";
    EXPECT_EQ(capLines(spans, p, monday),
              (Lines{rule + "[+0:00:00,+24:00:00) @+24:00:00 MI/OWN",
                     rule + "[+74:00:00,+98:00:00) @+98:00:00 MI/OWN"}));
}

TEST(NightWorkCap, NightSeconds) {
    NightRuleParameters p = national(23 * 60, 6 * 60, 0);
    p.zone = tz::Zone{0, false};
    // A window over midnight: 22:00 to 01:00 holds two hours of it.
    EXPECT_EQ(nightWorkSeconds(utc(2024, 1, 8, 22), utc(2024, 1, 9, 1), p), 7200);
    EXPECT_EQ(nightWorkSeconds(utc(2024, 1, 8, 0), utc(2024, 1, 10, 0), p), 2 * 7 * 3600);
    EXPECT_EQ(nightWorkSeconds(utc(2024, 1, 9, 1), utc(2024, 1, 8, 22), p), 0);
    p.windowEnd = p.windowStart;
    EXPECT_EQ(nightWorkSeconds(utc(2024, 1, 8, 0), utc(2024, 1, 10, 0), p), 0);
    // 00:00-07:00 German time on the Sunday summer time ends is eight hours long.
    const NightRuleParameters directive = directiveNightRuleParameters();
    EXPECT_EQ(nightWorkSeconds(utc(2024, 10, 26, 12), utc(2024, 10, 27, 12), directive), 28800);
    EXPECT_EQ(nightWorkSeconds(utc(2024, 3, 30, 12), utc(2024, 3, 31, 12), directive), 21600);
    // Long spans cross both switches of a year.
    EXPECT_EQ(nightWorkSeconds(utc(2024, 1, 1, 0), utc(2025, 1, 1, 0), directive), 366 * 25200);
}

TEST(NightWorkCap, PeriodsOfOneRuleCheckedApart) {
    // The limit rises from 10 to 11 hours between two days; each period has its own days.
    const std::int64_t start = utc(2024, 1, 7, 12);
    const auto spans = scenario(start, "R 17:30, W 10:30, R 13:30, W 10:30, R 12:00");
    const std::int64_t boundary = utc(2024, 1, 9);
    NightRulePeriod before{kOpenStart, boundary, national(0, 420, 0)};
    NightRulePeriod after{boundary, kOpenEnd, national(0, 420, 0)};
    after.parameters.limit = 39600;
    const std::int64_t week = 0;
    const auto found =
        checkNightRulePeriods(spans, buildRuleTimeline(spans, week), {before, after, {5, 5, {}}});
    EXPECT_EQ(describeAll(found, utc(2024, 1, 8, 5, 30)),
              (Lines{"xx.test.night_work.daily_cap 10:30:00/10:00:00 [+0:00:00,+10:30:00) "
                     "@+10:30:00 MI/OWN"}));
}

}  // namespace
}  // namespace ddd::report
