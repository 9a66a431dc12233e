#include "ddd/report/rules/EuRules.h"

#include <gtest/gtest.h>

#include "ddd/report/timeline/MergedCardData.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using ddd::report::EuRuleOptions;
using ddd::testing::describeAll;
using ddd::testing::scenario;
using ddd::testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kEuRulesMonday = utc(2024, 1, 1);

// Saturday and Sunday off, then a working week with a few faults, then a weekly rest.
const char* const kWeek =
    "R 48:00, "
    "W 0:30, D 4:30, B 0:45, D 4:30, W 0:30, R 13:15, "  // Monday: clean
    "W 0:30, D 4:31, B 0:45, D 4:00, W 0:30, R 13:44, "  // 4:31 unbroken
    "W 0:30, D 4:00, B 0:15, D 0:30, B 0:30, D 4:00, B 0:45, D 1:30, W 0:30, R 11:30, "  // 10 h
    "W 0:30, D 4:30, B 0:45, D 4:30, B 0:45, D 1:30, W 0:30, R 8:00, "  // 10:30, short rest
    "W 0:30, D 4:30, B 0:45, D 4:30, W 0:30, R 45:00, W 1:00";

TEST(EuRules, EmptyInputGivesAnEmptyResult) {
    EuRuleOptions options;
    options.averagingMode = 2;
    const auto r = ddd::report::checkEuRules(std::vector<ddd::ActivitySpan>{}, options);
    EXPECT_TRUE(r.timeline.rests.empty() && r.timeline.days.empty() &&
                r.timeline.restBlocks.empty());
    EXPECT_TRUE(r.violations.empty());
    EXPECT_TRUE(r.averageWindows.empty());
    EXPECT_TRUE(r.allowances.empty());
    EXPECT_EQ(r.averagingMode, 2);
    EXPECT_FALSE(r.driverListed);
}

// The same activity with the crew bit on every span.
std::string asCrew(const std::string& activity) {
    std::string out;
    for (std::size_t i = 0; i < activity.size(); ++i) {
        out += activity[i];
        const bool code = std::string("DWABRU").find(activity[i]) != std::string::npos;
        if (code && i + 1 < activity.size() && activity[i + 1] == ' ') out += '*';
    }
    return out;
}

TEST(EuRules, AWeekGoesInTheExactFindingsComeOut) {
    const std::int64_t origin = kEuRulesMonday - 48 * 3600;
    const auto r = ddd::report::checkEuRules(scenario(origin, kWeek), EuRuleOptions{});
    // Thursday's 8-hour rest is no daily rest: Thursday and Friday form one day of 19:30
    // driving (the week's second extension), and the 24 hours after Wednesday's rest hold only
    // the 8 hours. Wednesday and Thursday start before 07:00 German time, so the directive's
    // ten hours with night work apply to them (the long day is classed by its heaviest 24 h).
    const Lines expected = {
        "eu.561.breaks.driving_without_break 4:31:00/4:30:00 [+24:30:00,+29:01:00) @+29:00:00 MI",
        "eu.2002_15.night_work.daily_cap 11:00:00/10:00:00 [+48:00:00,+60:30:00) @+60:30:00 "
        "SI/ANNEX_I",
        "eu.561.daily_rest.reduced_too_short 8:00:00/9:00:00 [+72:00:00,+96:00:00) @+96:00:00 MI",
        "eu.2002_15.night_work.daily_cap 21:30:00/10:00:00 [+72:00:00,+103:45:00) @+103:45:00 "
        "VSI/ANNEX_I",
        "eu.561.daily_driving.extended 19:30:00/10:00:00 [+72:00:00,+103:45:00) @+103:45:00 MSI",
    };
    EXPECT_EQ(describeAll(r.violations, kEuRulesMonday), expected);

    // Every daily-driving and daily-rest finding has its allowance evidence; no other has.
    ASSERT_EQ(r.allowances.size(), 2u);
    EXPECT_EQ(r.allowances[0].rule, "eu.561.daily_driving.extended");
    EXPECT_EQ(r.allowances[0].kind, ddd::report::extension);
    EXPECT_EQ(r.allowances[0].allowed, 2);
    EXPECT_EQ(r.allowances[0].periodBeg, kEuRulesMonday + 72 * 3600);
    EXPECT_EQ(r.allowances[0].when, kEuRulesMonday + 103 * 3600 + 2700);
    ASSERT_EQ(r.allowances[0].used.size(), 1u);  // Wednesday took the first extension
    EXPECT_EQ(r.allowances[0].used[0].first, kEuRulesMonday + 48 * 3600);
    EXPECT_EQ(r.allowances[1].rule, "eu.561.daily_rest.reduced_too_short");
    EXPECT_EQ(r.allowances[1].kind, ddd::report::reducedRest);
    EXPECT_EQ(r.allowances[1].allowed, 3);
    EXPECT_EQ(r.allowances[1].since, kEuRulesMonday);  // the end of the weekend's weekly rest
    EXPECT_EQ(r.allowances[1].when, kEuRulesMonday + 96 * 3600);

    // Multi-manning: the crew bit changes only the daily rest, which is judged over the 30
    // hours after Wednesday's rest; they hold no more than the 8 hours either.
    const auto crew = ddd::report::checkEuRules(scenario(origin, asCrew(kWeek)), EuRuleOptions{});
    Lines crewExpected = expected;
    crewExpected[2] =
        "eu.561.daily_rest.reduced_too_short 8:00:00/9:00:00 [+72:00:00,+102:00:00) @+102:00:00 MI";
    EXPECT_EQ(describeAll(crew.violations, kEuRulesMonday), crewExpected);
}

TEST(EuRules, MarksOnlyListedWeeksOverSixtyHours) {
    std::vector<ddd::report::Violation> list(3);
    list[0].rule = "eu.2002_15.weekly_working_time.over_60h";
    list[0].periodBeg = 100;
    list[0].severity = 1;
    list[0].severitySource = ddd::report::OWN;
    list[1] = list[0];
    list[1].periodBeg = 200;
    list[2] = list[0];
    list[2].rule = "eu.2002_15.weekly_working_time.over_60h.x";
    ddd::report::markWorkingTimeAnnexI(list, {100, 300});
    EXPECT_EQ(list[0].severity, 3);
    EXPECT_EQ(list[0].severitySource, ddd::report::EU_2016_403_ANNEX_I);
    EXPECT_EQ(list[1].severity, 1);
    EXPECT_EQ(list[1].severitySource, ddd::report::OWN);
    EXPECT_EQ(list[2].severity, 1);
}

TEST(EuRules, AppendMovesFindingsInOrder) {
    ddd::report::EuRuleResult r;
    std::vector<ddd::report::Violation> found(2);
    found[0].rule = "a";
    found[1].rule = "b";
    r.appendViolations(found);
    std::vector<ddd::report::Violation> none;
    r.appendViolations(none);
    ASSERT_EQ(r.violations.size(), 2u);
    EXPECT_EQ(r.violations[0].rule, "a");
    EXPECT_EQ(r.violations[1].rule, "b");
}

}  // namespace

namespace {

TEST(EuRules, ChecksTheSpansOfTheMergedCardData) {
    ddd::report::MergedCardData data;
    data.spans = scenario(kEuRulesMonday, "R 11:00, D 4:31, R 11:00");
    const auto r = ddd::report::checkEuRules(data, EuRuleOptions{});
    ASSERT_EQ(r.violations.size(), 1u);
    EXPECT_EQ(r.violations[0].rule, "eu.561.breaks.driving_without_break");
    EXPECT_EQ(r.timeline.rests.size(), 2u);
}

}  // namespace
