/*
 * Pins the Swiss ARV 1 checks to the second at their limits by comparing findings, rendered as
 * text, with exact expected lines. Activity strings become spans through scenario, go into one
 * check and come back through describeAll; the daily driving and relabelling tests build their
 * input by hand instead. The last test runs the whole rule set, where findings of several checks
 * meet in one list. Offsets in the expected lines count from kMonday, so moving a scenario's start
 * shifts them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/rules/Arv1Rules.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::report {
namespace {

using testing::describeAll;
using testing::hms;
using testing::scenario;
using testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kMonday = utc(2024, 1, 8);
const std::int64_t kNoOffset = 0;

struct Case {
    const char* activity;
    // One line per finding: rule, measured value/limit, half-open period, @ the time it is dated
    // to, class/source. An empty list means that the check must stay silent.
    Lines expected;
};

// Two days a week may exceed 9 hours and are then held to 10. In the last case 9:00 uses no
// extension, 11:00 and 12:00 take both, and 15:00:01 is measured against 9 hours again.
TEST(Arv1, DailyDrivingWithTwoExtensionDaysAWeek) {
    // Days of one calendar week, each given by its driving; day i runs [i d, i d + 20 h).
    struct DayCase {
        std::vector<const char*> driving;
        Lines expected;
    };
    const std::string daily = "ch.arv1.driving.daily ";
    const std::string extended = "ch.arv1.driving.daily_extended ";
    const DayCase cases[] = {
        {{"9:00"}, {}},
        {{"9:00:01", "9:00:01"}, {}},
        // The third day above 9 hours has no extension left, even at 9:30.
        {{"9:00:01", "9:30", "9:30"},
         {daily + "9:30:00/9:00:00 [+48:00:00,+68:00:00) @+68:00:00 MI/OWN"}},
        {{"10:00:01"}, {extended + "10:00:01/10:00:00 [+0:00:00,+20:00:00) @+20:00:00 MI/OWN"}},
        {{"9:00", "11:00", "12:00", "15:00:01"},
         {extended + "11:00:00/10:00:00 [+24:00:00,+44:00:00) @+44:00:00 SI/OWN",
          extended + "12:00:00/10:00:00 [+48:00:00,+68:00:00) @+68:00:00 VSI/OWN",
          daily + "15:00:01/9:00:00 [+72:00:00,+92:00:00) @+92:00:00 MSI/OWN"}},
    };
    for (const DayCase& c : cases) {
        std::vector<DrivingDay> days;
        for (std::size_t i = 0; i < c.driving.size(); ++i) {
            const std::int64_t start = kMonday + static_cast<std::int64_t>(i) * 86400;
            days.push_back({start, start + 72000, hms(c.driving[i]), kMonday});
        }
        // An inconsistent day (more driving than it is long) is skipped and uses no extension.
        days.push_back({kMonday + 500000, kMonday + 500000 + 3600, 40000, kMonday});
        // The added day's 40000 seconds are 11:06:40, above both limits, so it would add a line to
        // each case if it were judged.
        EXPECT_EQ(describeAll(checkArv1DailyDriving(days), kMonday), c.expected);
    }
}

TEST(Arv1, WeeklyAndFortnightDriving) {
    // 5 x 10 hours plus 6 hours is exactly 56 and passes. The finding is dated to the moment the
    // limit is reached, 5 x 24 + 6 = +126 hours, while its period is the whole week.
    const Case weekly[] = {
        {"5x(D 10:00, R 14:00), D 6:00", {}},
        {"5x(D 10:00, R 14:00), D 6:00:01",
         {"ch.arv1.driving.weekly 56:00:01/56:00:00 [+0:00:00,+168:00:00) @+126:00:00 MI/OWN"}},
    };
    for (const Case& c : weekly) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(
            describeAll(checkArv1WeeklyDriving(scenario(kMonday, c.activity), kNoOffset), kMonday),
            c.expected);
    }
    // Each week holds 45 hours, so only the pair can fail. The 90th hour ends at 168 + 4 x 24 + 9
    // = +273 hours.
    const Case fortnight[] = {
        {"5x(D 9:00, R 15:00), R 48:00, 5x(D 9:00, R 15:00)", {}},
        {"5x(D 9:00, R 15:00), R 48:00, 4x(D 9:00, R 15:00), D 9:00:01",
         {"ch.arv1.driving.fortnight 90:00:01/90:00:00 [+0:00:00,+336:00:00) @+273:00:00 "
          "MI/OWN"}},
    };
    for (const Case& c : fortnight) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(describeAll(checkArv1FortnightDriving(scenario(kMonday, c.activity), kNoOffset),
                              kMonday),
                  c.expected);
    }
}

TEST(Arv1, WorkingTimeWeekAndTwentySixWeeks) {
    const std::string over60 = "ch.arv1.working_time.over_60h ";
    const std::string avg = "ch.arv1.working_time.avg_26w ";
    // Driving and other work add up, and findings are dated to the end of their period. The
    // 26-week limit is 26 x 48 = 1248 hours. Rests fill each week to 168 hours, so after 48:00:01
    // of work the rest is 119:59:59; otherwise later work would drift off Monday 00:00.
    const Case cases[] = {
        {"W 60:00", {}},
        {"W 60:00:01", {over60 + "60:00:01/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 MI/OWN"}},
        {"W 65:00", {over60 + "65:00:00/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 SI/OWN"}},
        {"D 40:00, W 30:00",
         {over60 + "70:00:00/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 VSI/OWN"}},
        // Availability is not working time.
        {"D 50:00, A 15:00", {}},
        // A span over Monday 00:00 counts in both weeks.
        {"R 140:00, W 56:00", {}},
        {"26x(W 48:00, R 120:00)", {}},
        {"W 48:00:01, R 119:59:59, 25x(W 48:00, R 120:00)",
         {avg + "1248:00:01/1248:00:00 [+0:00:00,+4368:00:00) @+4368:00:00 MI/OWN"}},
        // A 60-hour week inside a failed 26-week window becomes class 3.
        {"W 61:00, R 107:00, 25x(W 48:00, R 120:00)",
         {over60 + "61:00:00/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 VSI/OWN",
          avg + "1261:00:00/1248:00:00 [+0:00:00,+4368:00:00) @+4368:00:00 MI/OWN"}},
        // A short data set is compared with the full 26-week limit.
        {"W 60:00, R 108:00, W 40:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(
            describeAll(checkArv1WorkingTime(scenario(kMonday, c.activity), kNoOffset), kMonday),
            c.expected);
    }
}

TEST(Arv1, BorrowedChecksAreRelabelled) {
    Violation eu;
    eu.rule = "eu.561.breaks.driving_without_break";
    eu.severity = serious;
    Violation other = eu;
    other.rule = "xx.other";
    const auto out = reprefixViolations({eu, other}, "eu.561", refs::chArv1Break);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rule, "ch.arv1.breaks.driving_without_break");
    EXPECT_EQ(out[1].rule, "xx.other");
    // Family, instrument and source are replaced even on the finding whose rule name lacks the
    // prefix; only its name stays.
    for (const Violation& v : out) {
        EXPECT_EQ(v.family, "ch.arv1.break");
        EXPECT_EQ(v.instrument, refs::chArv1Break.instrument);
        EXPECT_EQ(v.severity, serious);  // the class of the EU tables stays
        EXPECT_EQ(v.severitySource, OWN);
    }
    EXPECT_EQ(reprefixViolations({eu}, "eu.2002_15", refs::chArv1WorkBreak)[0].rule, eu.rule);
}

// The first rest ends at +11 hours and the duty lasts 21, so rest begins at +32. The crew's 30
// hours end at +41 and hold 9 hours of rest; one more second of driving leaves 8:59:59. Without
// the starred crew spans the window is 24 hours, ends at +35 and holds only 3.
TEST(Arv1, DailyRestOfATeamDutyWithinThirtyHours) {
    // Swiss law knows the same multi-manning rest as the EU: 9 hours within 30 hours.
    const Case cases[] = {
        {"R 11:00, D* 4:30, A* 4:30, D* 4:30, A* 4:30, D* 3:00, R 9:00, W* 1:00, R 11:00, W 1:00",
         {}},
        {"R 11:00, D* 4:30, A* 4:30, D* 4:30, A* 4:30, D* 3:00:01, R 9:00, W* 1:00, R 11:00, "
         "W 1:00",
         {"ch.arv1.daily_rest.reduced_too_short 8:59:59/9:00:00 [+11:00:00,+41:00:00) "
          "@+41:00:00 MI/OWN"}},
        {"R 11:00, D 4:30, A 4:30, D 4:30, A 4:30, D 3:00, R 9:00, W 1:00, R 11:00, W 1:00",
         {"ch.arv1.daily_rest.reduced_too_short 3:00:00/9:00:00 [+11:00:00,+35:00:00) "
          "@+35:00:00 VSI/OWN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto spans = scenario(kMonday, c.activity);
        EXPECT_EQ(
            describeAll(checkArv1DailyRest(spans, buildRuleTimeline(spans, kNoOffset)), kMonday),
            c.expected);
    }
}

TEST(Arv1, RuleSetRunsItsChecksInTimeOrder) {
    EXPECT_TRUE(checkArv1Rules({}, kNoOffset).violations.empty());
    const std::int64_t start = kMonday - 12 * 3600;
    const auto spans = scenario(start, "R 12:00, D 4:31, B 0:45, D 5:30, R 12:00");
    const SwissRuleResult r = checkArv1Rules(spans, kNoOffset);
    // The break ends at +5:16, so the second 4:30 is used up at +9:46. Both drives belong to one
    // day of 10:01, because 45 minutes of break do not end it. The lines are ordered by the time
    // after the @.
    EXPECT_EQ(describeAll(r.violations, kMonday),
              (Lines{"ch.arv1.breaks.driving_without_break 4:31:00/4:30:00 [+0:00:00,+4:31:00) "
                     "@+4:30:00 MI/OWN",
                     "ch.arv1.breaks.driving_without_break 5:30:00/4:30:00 [+5:16:00,+10:46:00) "
                     "@+9:46:00 SI/OWN",
                     "ch.arv1.driving.daily_extended 10:01:00/10:00:00 [+0:00:00,+10:46:00) "
                     "@+10:46:00 MI/OWN"}));
    EXPECT_EQ(r.timeline.rests.size(), 2u);
    for (const Violation& v : r.violations) EXPECT_EQ(v.rule.rfind("ch.arv1.", 0), 0u);
}

}  // namespace
}  // namespace ddd::report
