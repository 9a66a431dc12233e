#include "ddd/report/rules/EuRest.h"

#include <gtest/gtest.h>

#include "tests/support/ScenarioBuilder.h"

namespace {

using ddd::report::ReducedRestUse;
using ddd::testing::describeAll;
using ddd::testing::hms;
using ddd::testing::scenario;
using ddd::testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kEuRestMonday = utc(2024, 1, 1);
const std::int64_t kEuRestNoOffset = 0;
const std::int64_t kHour = 3600;

std::vector<ddd::report::Violation> dailyRest(const std::string& activity,
                                              std::vector<ReducedRestUse>* evidence = nullptr) {
    const auto spans = scenario(kEuRestMonday, activity);
    const auto timeline = ddd::report::buildRuleTimeline(spans, kEuRestNoOffset);
    return ddd::report::checkDailyRest(spans, timeline, evidence);
}

std::vector<ddd::report::Violation> weeklyRest(const std::string& activity) {
    const auto spans = scenario(kEuRestMonday, activity);
    const auto timeline = ddd::report::buildRuleTimeline(spans, kEuRestNoOffset);
    return ddd::report::checkWeeklyRest(spans, timeline, kEuRestNoOffset);
}

// An activity scenario and the daily-rest findings it must give.
struct EuRestCase {
    const char* activity;
    Lines expected;
};
const std::string reduced = "eu.561.daily_rest.reduced_too_short ";

TEST(EuRest, DailyRestScenarios) {
    const EuRestCase cases[] = {
        {"", {}},
        {"W 15:00", {}},
        // 9:00:00 in the 24 hours after a rest counts as a reduced rest; 8:59:59 is too short.
        {"R 11:00, W 15:00, R 9:00, W 2:00, R 11:00, W 1:00", {}},
        {"R 11:00, W 15:00, R 8:59:59, W 2:00, R 11:00, W 1:00",
         {reduced + "8:59:59/9:00:00 [+11:00:00,+35:00:00) @+35:00:00 MI"}},
        {"R 11:00, W 15:00, R 6:59:59, W 2:00, R 11:00, W 1:00",
         {reduced + "6:59:59/9:00:00 [+11:00:00,+35:00:00) @+35:00:00 VSI"}},
        {"R 11:00, W 15:00, R 7:00, W 2:00, R 11:00, W 1:00",
         {reduced + "7:00:00/9:00:00 [+11:00:00,+35:00:00) @+35:00:00 SI"}},
        // Only the part of a rest inside the 24 hours counts.
        {"R 11:00, W 20:00, R 10:00, W 1:00",
         {reduced + "4:00:00/9:00:00 [+11:00:00,+35:00:00) @+35:00:00 VSI"}},
        // Split rest: 3 h, then 8 h as the longest rest of the window: the second part is short.
        {"R 11:00, W 5:00, R 3:00, W 5:00, R 8:00, W 2:00, R 11:00, W 1:00",
         {"eu.561.daily_rest.split_second_part_short 8:00:00/9:00:00 [+11:00:00,+35:00:00) "
          "@+35:00:00 MI"}},
        {"R 11:00, W 5:00, R 3:00, W 5:00, R 9:00, W 2:00, R 11:00, W 1:00", {}},
        // The stretch before the first rest is never judged.
        {"W 20:00, R 11:00, W 13:00, R 11:00, W 1:00", {}},
        // A window with unknown activity or a hole, or beyond the data, is not judged.
        {"R 11:00, W 10:00, U 1:00, W 3:00, R 7:00, W 5:00", {}},
        {"R 11:00, W 10:00, G 1:00, W 3:00, R 7:00, W 5:00", {}},
        {"R 11:00, W 15:00, R 7:00, W 0:59:59", {}},
        // After a rest whose last part after a download's open rest is short: not judged.
        {"R 11:00, R~ 1:00, R 1:00, W 15:00, R 7:00, W 5:00", {}},
    };
    for (const EuRestCase& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(describeAll(dailyRest(c.activity), kEuRestMonday), c.expected);
    }
}

TEST(EuRest, MultiManningDutiesHaveThirtyHoursForNineHoursOfRest) {
    const EuRestCase cases[] = {
        // A team duty of 21 hours, then 9 hours of rest ending exactly 30 hours after the rest.
        {"R 11:00, D* 4:30, A* 4:30, D* 4:30, A* 4:30, D* 3:00, R 9:00, W* 1:00, R 11:00, W 1:00",
         {}},
        // The same alone at the wheel: the 24 hours after the rest hold only 3 hours of it.
        {"R 11:00, D 4:30, A 4:30, D 4:30, A 4:30, D 3:00, R 9:00, W 1:00, R 11:00, W 1:00",
         {reduced + "3:00:00/9:00:00 [+11:00:00,+35:00:00) @+35:00:00 VSI"}},
        // A second short of 9 hours, or a second too late: the rest inside 30 hours is short.
        {"R 11:00, D* 4:30, A* 4:30, D* 4:30, A* 4:30, D* 3:00, R 8:59:59, W* 1:00, R 11:00, "
         "W 1:00",
         {reduced + "8:59:59/9:00:00 [+11:00:00,+41:00:00) @+41:00:00 MI"}},
        {"R 11:00, D* 4:30, A* 4:30, D* 4:30, A* 4:30, D* 3:00:01, R 9:00, W* 1:00, R 11:00, "
         "W 1:00",
         {reduced + "8:59:59/9:00:00 [+11:00:00,+41:00:00) @+41:00:00 MI"}},
        // The co-driver may join during the first hour of the duty, not later.
        {"R 11:00, W 0:59:59, D 0:30, D* 4:00, A* 4:30, D* 4:30, A* 4:30, D* 2:00:01, R 9:00, "
         "W* 1:00, R 11:00, W 1:00",
         {}},
        {"R 11:00, W* 1:00, D 0:30, D* 4:00, A* 4:30, D* 4:30, A* 4:30, D* 2:00, R 9:00, "
         "W* 1:00, R 11:00, W 1:00",
         {reduced + "3:00:00/9:00:00 [+11:00:00,+35:00:00) @+35:00:00 VSI"}},
        // Four team duties in a row with 9 hours of rest each: no reduction is counted, so none
        // runs out.
        {"R 11:00, 4x(D* 4:30, A* 4:30, D* 4:30, A* 4:30, D* 3:00, R 9:00), W* 1:00, R 11:00, "
         "W 1:00",
         {}},
    };
    for (const EuRestCase& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto found = dailyRest(c.activity);
        EXPECT_EQ(describeAll(found, kEuRestMonday), c.expected);
        for (const auto& v : found) {
            const bool team = v.periodEnd - v.periodBeg == 30 * kHour;
            EXPECT_EQ(ddd::report::isMultiManningRestFinding(v), team);
            EXPECT_EQ(v.article, team ? "Art. 8(5)" : "Art. 8(2)");
        }
    }
}

TEST(EuRest, FourthReducedRestNeedsElevenHours) {
    struct EuRestCase {
        const char* fourth;
        const char* expected;
    };
    const EuRestCase cases[] = {
        {"R 11:00", nullptr},
        {"R 10:00", "10:00:00/11:00:00 [+111:00:00,+135:00:00) @+135:00:00 MI"},
        {"R 9:00", "9:00:00/11:00:00 [+111:00:00,+135:00:00) @+135:00:00 SI"},
        {"R 8:29:59", "8:29:59/11:00:00 [+111:00:00,+135:00:00) @+135:00:00 VSI"},
    };
    for (const EuRestCase& c : cases) {
        SCOPED_TRACE(c.fourth);
        std::vector<ReducedRestUse> evidence;
        const auto found = dailyRest(std::string("R 45:00, 3x(W 13:00, R 9:00), W 13:00, ") +
                                         c.fourth + ", W 13:00, R 11:00, W 1:00",
                                     &evidence);
        if (c.expected == nullptr) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        EXPECT_EQ(
            describeAll(found, kEuRestMonday),
            (Lines{std::string("eu.561.daily_rest.regular_required_too_short ") + c.expected}));
        ASSERT_EQ(evidence.size(), 1u);
        EXPECT_EQ(evidence[0],
                  (ReducedRestUse{3,
                                  kEuRestMonday + 45 * kHour,
                                  {{kEuRestMonday + 58 * kHour, kEuRestMonday + 67 * kHour},
                                   {kEuRestMonday + 80 * kHour, kEuRestMonday + 89 * kHour},
                                   {kEuRestMonday + 102 * kHour, kEuRestMonday + 111 * kHour}}}));
        EXPECT_EQ(found[0].direction, ddd::report::LimitDirection::min);
        EXPECT_EQ(found[0].family, "eu.561.daily_rest");
    }
}

TEST(EuRest, HoleOrAssumedRestForgetsTheCount) {
    // A hole between two rests, or a next rest that holds a download's open trailing rest,
    // resets the count of reduced rests and forgets the weekly rest: the finding after it has
    // no evidence of earlier reductions.
    const char* cases[] = {
        "R 45:00, W 13:00, R 9:00, W 5:00, G 0:00:01, W 7:59:59, R 9:00, W 13:00, R 8:00, "
        "W 13:00, R 11:00, W 1:00",
        "R 45:00, W 13:00, R 9:00, W 13:00, R~ 0:00:01, R 9:00, W 13:00, R 8:00, W 13:00, "
        "R 11:00, W 1:00",
    };
    for (const char* activity : cases) {
        SCOPED_TRACE(activity);
        std::vector<ReducedRestUse> evidence;
        const auto found = dailyRest(activity, &evidence);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].rule, "eu.561.daily_rest.reduced_too_short");
        EXPECT_EQ(found[0].valNumber, hms("8:00"));
        ASSERT_EQ(evidence.size(), 1u);
        EXPECT_EQ(evidence[0].since, 0);
        EXPECT_TRUE(evidence[0].used.empty());
    }
    // Without the cut the same finding lists the reduced rests since the weekly rest.
    std::vector<ReducedRestUse> evidence;
    dailyRest(
        "R 45:00, W 13:00, R 9:00, W 13:00, R 9:00, W 13:00, R 8:00, W 13:00, R 11:00, "
        "W 1:00",
        &evidence);
    ASSERT_EQ(evidence.size(), 1u);
    EXPECT_EQ(evidence[0].since, kEuRestMonday + 45 * kHour);
    EXPECT_EQ(evidence[0].used.size(), 2u);
}

TEST(EuRest, RestSeverityBands) {
    for (auto f : {ddd::report::splitRestSeverity, ddd::report::reducedRestSeverity}) {
        EXPECT_EQ(f(hms("8:00")), 1);
        EXPECT_EQ(f(hms("7:59:59")), 2);
        EXPECT_EQ(f(hms("7:00")), 2);
        EXPECT_EQ(f(hms("6:59:59")), 3);
    }
    EXPECT_EQ(ddd::report::regularRestSeverity(hms("10:00")), 1);
    EXPECT_EQ(ddd::report::regularRestSeverity(hms("9:59:59")), 2);
    EXPECT_EQ(ddd::report::regularRestSeverity(hms("8:30")), 2);
    EXPECT_EQ(ddd::report::regularRestSeverity(hms("8:29:59")), 3);
}

TEST(EuRest, WeeklyRestStartScenarios) {
    struct EuRestCase {
        const char* activity;
        Lines expected;
    };
    const char* late = "eu.561.weekly_rest.start_late ";
    const EuRestCase cases[] = {
        {"", {}},
        // 144 hours from the end of one weekly rest to the start of the next.
        {"R 45:00, 5x(W 13:00, R 11:00), W 24:00, R 45:00, W 1:00", {}},
        {"R 45:00, 5x(W 13:00, R 11:00), W 24:00:01, R 45:00, W 1:00",
         {std::string(late) + "144:00:01/144:00:00 [+45:00:00,+189:00:01) @+189:00:00 MI"}},
        {"R 45:00, 5x(W 13:00, R 11:00), W 26:59:59, R 24:00, W 1:00",
         {std::string(late) + "146:59:59/144:00:00 [+45:00:00,+191:59:59) @+189:00:00 MI"}},
        {"R 45:00, 5x(W 13:00, R 11:00), W 27:00, R 45:00, W 1:00",
         {std::string(late) + "147:00:00/144:00:00 [+45:00:00,+192:00:00) @+189:00:00 SI"}},
        {"R 45:00, 5x(W 13:00, R 11:00), W 36:00, R 45:00, W 1:00",
         {std::string(late) + "156:00:00/144:00:00 [+45:00:00,+201:00:00) @+189:00:00 VSI"}},
        // Unknown activity or a hole in the stretch suppresses the finding.
        {"R 45:00, 5x(W 13:00, R 11:00), W 20:00, U 0:01, W 10:00, R 45:00, W 1:00", {}},
        {"R 45:00, 5x(W 13:00, R 11:00), W 20:00, G 0:01, W 10:00, R 45:00, W 1:00", {}},
        // No weekly rest in ten days: from the end of the first rest block to the data end.
        {"R 1:00, 9x(D 13:00, R 11:00), D 13:00",
         {std::string(late) + "229:00:00/144:00:00 [+1:00:00,+230:00:00) @+145:00:00 VSI"}},
        // A short first block followed by seven days before the first weekly rest.
        {"R 0:30, 7x(W 13:00, R 11:00), W 2:00, R 45:00",
         {std::string(late) + "170:00:00/144:00:00 [+0:30:00,+170:30:00) @+144:30:00 VSI"}},
        // The data end in a rest that began within 144 hours and may still become weekly.
        {"R 45:00, 5x(W 13:00, R 11:00), W 10:00, R 20:00", {}},
        {"R 45:00, 5x(W 13:00, R 11:00), W 10:00, D 20:00",
         {std::string(late) + "150:00:00/144:00:00 [+45:00:00,+195:00:00) @+189:00:00 SI"}},
        // Trailing unknown activity does not count as data.
        {"R 45:00, 5x(W 13:00, R 11:00), W 10:00, D 20:00, U 48:00",
         {std::string(late) + "150:00:00/144:00:00 [+45:00:00,+195:00:00) @+189:00:00 SI"}},
    };
    for (const EuRestCase& c : cases) {
        SCOPED_TRACE(c.activity);
        EXPECT_EQ(describeAll(weeklyRest(c.activity), kEuRestMonday), c.expected);
    }
}

TEST(EuRest, ReducedWeeklyRestsInConsecutiveWeeks) {
    // Week 1: reduced 30 h; week 2: reduced 40 h; both weeks fully covered.
    const std::string week1 = "W 10:00, R 30:00, 5x(W 13:00, R 11:00), W 8:00";
    // Week 2: a weekly rest of the given length, filled up to exactly 168 hours.
    const auto week2 = [](const char* rest, const char* cut) {
        const std::int64_t length = hms(std::string_view(rest).substr(2));
        return std::string("W 10:00, ") + rest + ", 4x(W 13:00, R 11:00), " + cut + "W " +
               ddd::testing::hmsText(hms("62:00") - length);
    };
    const char* pair =
        "eu.561.weekly_rest.second_reduced_in_pair 40:00:00/45:00:00 [+178:00:00,+218:00:00) "
        "@+218:00:00 SI";
    EXPECT_EQ(describeAll(weeklyRest(week1 + ", " + week2("R 40:00", "")), kEuRestMonday),
              (Lines{pair}));
    // A regular weekly rest, a hole anywhere in the two weeks, or an assumed rest part: none.
    EXPECT_TRUE(weeklyRest(week1 + ", " + week2("R 45:00", "")).empty());
    EXPECT_TRUE(weeklyRest(week1 + ", " + week2("R 40:00", "G 0:01, ")).empty());
    EXPECT_TRUE(
        weeklyRest(week1 + ", W 10:00, R 39:00, R~ 1:00, 4x(W 13:00, R 11:00), W 22:00").empty());
    // The week 2 data one second short: the pair is not judged.
    EXPECT_TRUE(weeklyRest(week1 + ", W 10:00, R 40:00, 4x(W 13:00, R 11:00), W 21:59:59").empty());
    // Severity by length.
    const auto length = [&](const char* rest) {
        const auto found = weeklyRest(week1 + ", " + week2(rest, ""));
        return found.size() == 1 ? found[0].severity : -1;
    };
    EXPECT_EQ(length("R 42:00"), 1);
    EXPECT_EQ(length("R 41:59:59"), 2);
    EXPECT_EQ(length("R 36:00"), 2);
    EXPECT_EQ(length("R 35:59:59"), 3);
}

TEST(EuRest, LongestWeeklyRestRepresentsItsWeek) {
    // Week 2 holds a reduced 30 h and a regular 50 h weekly rest: the regular one counts.
    const std::string week1 = "W 10:00, R 30:00, 5x(W 13:00, R 11:00), W 8:00";
    EXPECT_TRUE(weeklyRest(week1 + ", W 2:00, R 30:00, W 10:00, R 50:00, W 76:00").empty());
    // Two reduced rests of equal length in week 2: the earlier one is reported.
    const auto found = weeklyRest(week1 + ", W 2:00, R 30:00, W 10:00, R 30:00, W 96:00");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].periodBeg, kEuRestMonday + 170 * kHour);
}

TEST(EuRest, WeeklyRestStartLateMaker) {
    std::vector<ddd::report::Violation> out;
    ddd::report::addWeeklyRestStartLate(out, 1000, 1000 + 518400 + 10799);
    ddd::report::addWeeklyRestStartLate(out, 1000, 1000 + 518400 + 43199);
    ddd::report::addWeeklyRestStartLate(out, 1000, 1000 + 518400 + 43200);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].severity, 1);
    EXPECT_EQ(out[1].severity, 2);
    EXPECT_EQ(out[2].severity, 3);
    EXPECT_EQ(out[0].family, "eu.561.weekly_rest_start");
    EXPECT_EQ(out[0].when, 1000 + 518400);
    EXPECT_EQ(out[0].valNumber, 518400 + 10799);
}

}  // namespace
