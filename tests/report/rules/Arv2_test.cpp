#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/rules/Arv2Rules.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::report {
namespace {

using testing::describeAll;
using testing::hms;
using testing::scenario;
using testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kArv2Monday = utc(2024, 1, 8);
const std::int64_t kArv2NoOffset = 0;

struct Arv2Case {
    const char* activity;
    Lines expected;
};

TEST(Arv2, DailyDrivingNineHoursEveryDay) {
    const std::string rule = "ch.arv2.driving.daily ";
    struct DayCase {
        const char* driving;
        Lines expected;
    };
    const DayCase cases[] = {
        {"9:00", {}},
        {"9:00:01", {rule + "9:00:01/9:00:00 [+0:00:00,+20:00:00) @+20:00:00 MI/OWN"}},
        {"10:00", {rule + "10:00:00/9:00:00 [+0:00:00,+20:00:00) @+20:00:00 SI/OWN"}},
        {"11:00", {rule + "11:00:00/9:00:00 [+0:00:00,+20:00:00) @+20:00:00 VSI/OWN"}},
        {"13:30", {rule + "13:30:00/9:00:00 [+0:00:00,+20:00:00) @+20:00:00 MSI/OWN"}},
    };
    for (const DayCase& c : cases) {
        const std::vector<DrivingDay> days = {
            {kArv2Monday, kArv2Monday + 72000, hms(c.driving), kArv2Monday}};
        EXPECT_EQ(describeAll(checkArv2DailyDriving(days), kArv2Monday), c.expected);
    }
    // No extension days: every day above 9 hours of a week is reported, also the first two;
    // inconsistent days are skipped.
    const std::vector<DrivingDay> week = {
        {kArv2Monday, kArv2Monday + 72000, 34200, kArv2Monday},
        {kArv2Monday + 86400, kArv2Monday + 158400, 34200, kArv2Monday},
        {kArv2Monday + 172800, kArv2Monday + 172800, 34200, kArv2Monday},
        {kArv2Monday + 259200, kArv2Monday + 331200, 34200, kArv2Monday}};
    EXPECT_EQ(checkArv2DailyDriving(week).size(), 3u);
}

TEST(Arv2, WeeklyDrivingFortyFiveHours) {
    const std::string rule = "ch.arv2.driving.weekly ";
    const Arv2Case cases[] = {
        {"5x(D 9:00, R 15:00)", {}},
        // The finding is dated to the second in which the 45th hour was completed.
        {"4x(D 9:00, R 15:00), D 9:00:01",
         {rule + "45:00:01/45:00:00 [+0:00:00,+168:00:00) @+105:00:00 MI/OWN"}},
        {"4x(D 9:00, R 15:00), D 16:13:55",
         {rule + "52:13:55/45:00:00 [+0:00:00,+168:00:00) @+105:00:00 SI/OWN"}},
        {"4x(D 9:00, R 15:00), D 16:13:56",
         {rule + "52:13:56/45:00:00 [+0:00:00,+168:00:00) @+105:00:00 VSI/OWN"}},
        {"4x(D 9:00, R 15:00), D 20:15",
         {rule + "56:15:00/45:00:00 [+0:00:00,+168:00:00) @+105:00:00 MSI/OWN"}},
        // Driving over Monday 00:00 is split between the weeks.
        {"R 163:00, D 10:00, R 14:00, 4x(D 9:00, R 15:00)", {}},
    };
    for (const Arv2Case& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(
            describeAll(checkArv2WeeklyDriving(scenario(kArv2Monday, c.activity), kArv2NoOffset),
                        kArv2Monday),
            c.expected);
    }
}

TEST(Arv2, WorkingTimeFiftyTwoHours) {
    const std::string rule = "ch.arv2.working_time.over_max ";
    const auto line = [&](const char* value, const char* cls) {
        return rule + value + "/52:00:00 [+0:00:00,+168:00:00) @+168:00:00 " + cls + "/OWN";
    };
    const Arv2Case cases[] = {
        {"W 52:00", {}},
        {"W 52:00:01", {line("52:00:01", "MI")}},
        {"W 56:19:59", {line("56:19:59", "MI")}},
        {"W 56:20", {line("56:20:00", "SI")}},
        {"W 60:40", {line("60:40:00", "VSI")}},
        // Availability counts, and breaks under 15 minutes count as working time.
        {"A 20:00, D 32:00", {}},
        {"A 20:00, D 24:00, B 0:14:59, W 7:45:02", {line("52:00:01", "MI")}},
        {"A 20:00, D 24:00, B 0:15, W 8:00:01", {line("52:00:01", "MI")}},
        // Two contiguous rests of 10 minutes are one break of 20 minutes.
        {"W 44:00, B 0:10, B 0:10, W 8:00", {}},
        {"W 44:00, B 0:10, W 0:01, B 0:10, W 7:49", {line("52:10:00", "MI")}},
        // A short rest at the end of the data, before a hole or before unknown activity counts.
        {"W 51:50:01, B 0:10", {line("52:00:01", "MI")}},
        {"W 51:50:01, B 0:10, G 1:00, W 0:01", {line("52:01:01", "MI")}},
        {"W 51:50:01, B 0:10, U 1:00", {line("52:00:01", "MI")}},
        // Working time over Monday 00:00 is split between the weeks, short breaks too.
        {"R 160:00, W 7:55, B 0:10, W 51:50", {}},
    };
    for (const Arv2Case& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(
            describeAll(checkArv2WorkingTime(scenario(kArv2Monday, c.activity), kArv2NoOffset),
                        kArv2Monday),
            c.expected);
    }
}

TEST(Arv2, DrivingBreaks) {
    const std::string rule = "ch.arv2.breaks.driving_without_break ";
    const Arv2Case cases[] = {
        {"D 4:00, B 0:30, D 4:00", {}},
        {"D 4:30, B 0:30, D 4:30, B 0:30", {}},
        // A 30-minute break begun after 4:30 of driving does not qualify; 45 minutes do.
        {"D 5:00, B 0:30, D 1:00, B 0:45",
         {rule + "6:00:00/4:30:00 [+0:00:00,+6:30:00) @+4:30:00 VSI/OWN"}},
        {"D 4:31, B 0:30, D 1:00", {rule + "5:31:00/4:30:00 [+0:00:00,+6:01:00) @+4:30:00 SI/OWN"}},
        // Two parts of 20 minutes, both begun within the first 4:30.
        {"D 3:00, B 0:20, D 1:00, B 0:20, D 3:00", {}},
        {"D 2:00, B 0:20, D 2:00, B 0:25, D 2:00", {}},
        {"D 4:00, B 0:20, D 1:00, B 0:20, D 1:00",
         {rule + "6:00:00/4:30:00 [+0:00:00,+6:40:00) @+4:50:00 VSI/OWN"}},
        // One rest of 25 minutes is only a first part.
        {"D 4:00, B 0:25, D 1:00", {rule + "5:00:00/4:30:00 [+0:00:00,+5:25:00) @+4:55:00 SI/OWN"}},
        // 15 minutes is no first part here, though the EU check accepts this sequence.
        {"D 2:00, B 0:15, D 2:40, B 0:30, D 1:00",
         {rule + "5:40:00/4:30:00 [+0:00:00,+6:25:00) @+4:45:00 SI/OWN"}},
        // A break stored as two contiguous rest spans is one break.
        {"D 4:00, B 0:20, B 0:25, D 4:00", {}},
        // Holes and unknown activity close the sequence.
        {"D 4:31, G 1:00, D 1:00", {rule + "4:31:00/4:30:00 [+0:00:00,+4:31:00) @+4:30:00 MI/OWN"}},
        {"D 3:00, U 0:10, D 3:00", {}},
    };
    for (const Arv2Case& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(describeAll(checkArv2Breaks(scenario(kArv2Monday, c.activity)), kArv2Monday),
                  c.expected);
    }
}

TEST(Arv2, DailyRestPerCalendarWeek) {
    const std::string reduced = "ch.arv2.daily_rest.reduced_too_short ";
    const std::string regular = "ch.arv2.daily_rest.regular_required_too_short ";
    const Arv2Case cases[] = {
        // Rest ends 06:00, work until 21:00, rest until 08:00: 9 hours inside the 24 hours, the
        // week's first reduction.
        {"R 30:00, W 15:00, R 11:00, W 1:00, R 12:00", {}},
        {"R 12:00, W 12:00, R 8:59:59, W 10:00, R 12:00",
         {reduced + "8:59:59/9:00:00 [+12:00:00,+36:00:00) @+36:00:00 MI/OWN"}},
        {"R 12:00, W 12:00, R 7:59:59, W 10:00, R 12:00",
         {reduced + "7:59:59/9:00:00 [+12:00:00,+36:00:00) @+36:00:00 SI/OWN"}},
        {"R 12:00, W 12:00, R 6:59:59, W 10:00, R 12:00",
         {reduced + "6:59:59/9:00:00 [+12:00:00,+36:00:00) @+36:00:00 VSI/OWN"}},
        // A hole or unknown activity in the 24 hours: nothing is judged.
        {"R 12:00, W 6:00, G 0:10, W 5:50, R 8:59:59, W 10:00, R 12:00", {}},
        {"R 12:00, W 6:00, U 0:10, W 5:50, R 8:59:59, W 10:00, R 12:00", {}},
        // After three reductions in the week, the fourth rest under 11 hours is too short.
        {"R 12:00, 4x(W 14:00:01, R 9:59:59), W 2:00, R 12:00",
         {regular + "9:59:59/11:00:00 [+84:00:00,+108:00:00) @+108:00:00 SI/OWN"}},
        {"R 12:00, 4x(W 14:00, R 10:00), W 2:00, R 12:00",
         {regular + "10:00:00/11:00:00 [+84:00:00,+108:00:00) @+108:00:00 MI/OWN"}},
        {"R 12:00, 3x(W 14:00:01, R 9:59:59), W 15:30:01, R 8:29:59, W 10:00, R 12:00",
         {regular + "8:29:59/11:00:00 [+84:00:00,+108:00:00) @+108:00:00 VSI/OWN"}},
        // Reductions are counted per calendar week: the fourth falls into the next week.
        {"R 12:00, 4x(W 14:00, R 10:00), W 2:00, R 12:00", {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Arv2Case& c = cases[i];
        SCOPED_TRACE(c.activity);
        // The last case starts on Thursday, so its rests fall into two weeks.
        const std::int64_t start =
            i + 1 == std::size(cases) ? kArv2Monday + 3 * 86400 : kArv2Monday;
        const auto spans = scenario(start, c.activity);
        const std::int64_t week = 0;
        EXPECT_EQ(describeAll(checkArv2DailyRest(spans, buildRuleTimeline(spans, week)), start),
                  c.expected);
    }
}

TEST(Arv2, RuleSetRunsItsChecksInTimeOrder) {
    EXPECT_TRUE(checkArv2Rules({}, kArv2NoOffset).violations.empty());
    const std::int64_t start = kArv2Monday - 12 * 3600;
    const auto spans = scenario(start, "R 12:00, D 4:31, B 0:45, D 4:30, R 12:00");
    const SwissRuleResult r = checkArv2Rules(spans, kArv2NoOffset);
    EXPECT_EQ(describeAll(r.violations, kArv2Monday),
              (Lines{"ch.arv2.breaks.driving_without_break 4:31:00/4:30:00 [+0:00:00,+4:31:00) "
                     "@+4:30:00 MI/OWN",
                     "ch.arv2.driving.daily 9:01:00/9:00:00 [+0:00:00,+9:46:00) @+9:46:00 "
                     "MI/OWN"}));
    EXPECT_EQ(r.timeline.rests.size(), 2u);
}

}  // namespace
}  // namespace ddd::report
