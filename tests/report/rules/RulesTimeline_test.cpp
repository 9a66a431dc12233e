/*
 * Checks buildRuleTimeline, which turns activity spans into rest blocks, rest periods and the days
 * between the rests, together with calendar helpers for weeks, months and averages. scenario lays
 * the listed activities end to end from a start time, so a case is read by adding up its
 * durations. The tests go from the length classes of a rest through split rests and joined blocks
 * to the marks on days, which decide what assessableDays keeps.
 */
#include <gtest/gtest.h>

#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using ddd::report::buildRuleTimeline;
using ddd::report::RestPeriod;
using ddd::report::RuleDay;
using ddd::testing::hms;
using ddd::testing::scenario;
using ddd::testing::utc;

const std::int64_t kRulesTimelineMonday = utc(2024, 1, 1);  // a Monday
const std::int64_t kRulesTimelineNoOffset = 0;

TEST(RulesTimeline, EmptyAndRestlessData) {
    const auto empty = buildRuleTimeline({}, kRulesTimelineNoOffset);
    EXPECT_TRUE(empty.rests.empty() && empty.days.empty() && empty.restBlocks.empty());

    const auto t = buildRuleTimeline(scenario(kRulesTimelineMonday, "W 1:00, D 2:00, A 0:30"),
                                     kRulesTimelineNoOffset);
    EXPECT_TRUE(t.rests.empty());
    EXPECT_TRUE(t.restBlocks.empty());
    ASSERT_EQ(t.days.size(), 1u);
    EXPECT_EQ(t.days[0], (RuleDay{kRulesTimelineMonday, kRulesTimelineMonday + hms("3:30"),
                                  hms("2:00"), kRulesTimelineMonday, 0, 0, 1, 0}));
}

TEST(RulesTimeline, ClassifiesRestsAtTheirExactBounds) {
    // The cases sit one second apart around 9, 11, 24 and 45 h; each of these lengths itself
    // already belongs to the higher class.
    struct Case {
        const char* rest;
        bool isPeriod;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"R 8:59:59", false, 0},
        {"R 9:00", true, ddd::report::reducedDaily},
        {"R 10:59:59", true, ddd::report::reducedDaily},
        {"R 11:00", true, ddd::report::regularDaily},
        {"R 23:59:59", true, ddd::report::regularDaily},
        {"R 24:00", true, ddd::report::reducedWeekly},
        {"R 44:59:59", true, ddd::report::reducedWeekly},
        {"R 45:00", true, ddd::report::regularWeekly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        const auto t = buildRuleTimeline(
            scenario(kRulesTimelineMonday, std::string("W 1:00, ") + c.rest + ", W 1:00"),
            kRulesTimelineNoOffset);
        // The block is there even at 8:59:59; only from 9 h on does it also become a rest period.
        ASSERT_EQ(t.restBlocks.size(), 1u);
        ASSERT_EQ(t.rests.size(), c.isPeriod ? 1u : 0u);
        if (c.isPeriod) {
            EXPECT_EQ(t.rests[0].kind, c.kind);
            EXPECT_EQ(t.rests[0].split, 0);
        }
    }
}

TEST(RulesTimeline, RecognisesASplitDailyRestWithin24Hours) {
    // 3 h from 08:00, then 9 h from 08:00 the next day: the second part of a split rest.
    auto t =
        buildRuleTimeline(scenario(kRulesTimelineMonday, "W 8:00, R 3:00, W 21:00, R 9:00, W 1:00"),
                          kRulesTimelineNoOffset);
    // The starts of the two parts lie 3:00 + 21:00 = 24:00 apart, the longest distance that still
    // counts. The 3 h part makes no period of its own.
    ASSERT_EQ(t.rests.size(), 1u);
    // Nine hours alone are a reduced daily rest; as the second part of a split they count as
    // regular.
    EXPECT_EQ(t.rests[0].kind, ddd::report::regularDaily);
    EXPECT_EQ(t.rests[0].split, 1);
    EXPECT_EQ(t.rests[0].firstPartEnd, kRulesTimelineMonday + hms("11:00"));

    // One second later it is a plain reduced daily rest.
    t = buildRuleTimeline(
        scenario(kRulesTimelineMonday, "W 8:00, R 3:00, W 21:00:01, R 9:00, W 1:00"),
        kRulesTimelineNoOffset);
    ASSERT_EQ(t.rests.size(), 1u);
    EXPECT_EQ(t.rests[0].kind, ddd::report::reducedDaily);
    EXPECT_EQ(t.rests[0].split, 0);
    EXPECT_EQ(t.rests[0].firstPartEnd, 0);

    // A rest of 8:59:59 is no rest period but can be the first part.
    t = buildRuleTimeline(
        scenario(kRulesTimelineMonday, "W 1:00, R 8:59:59, W 2:00, R 9:00, W 1:00"),
        kRulesTimelineNoOffset);
    ASSERT_EQ(t.rests.size(), 1u);
    EXPECT_EQ(t.rests[0].split, 1);
}

TEST(RulesTimeline, RestBlocksJoinTouchingSpansOnly) {
    auto t = buildRuleTimeline(scenario(kRulesTimelineMonday, "W 1:00, R 5:00, R+ 5:00, W 1:00"),
                               kRulesTimelineNoOffset);
    ASSERT_EQ(t.restBlocks.size(), 1u);
    // One filled span marks the whole joined block, and the rest period takes the mark over.
    // Neither 5 h span would reach 9 h alone.
    EXPECT_EQ(t.restBlocks[0].flags, 1u);
    ASSERT_EQ(t.rests.size(), 1u);
    EXPECT_EQ(t.rests[0].filled, 1u);

    t = buildRuleTimeline(
        scenario(kRulesTimelineMonday, "W 1:00, R 5:00, G 0:00:01, R 5:00, W 1:00"),
        kRulesTimelineNoOffset);
    // One second without data is enough to part the blocks, and 5 h each is too short for a rest
    // period.
    EXPECT_EQ(t.restBlocks.size(), 2u);
    EXPECT_TRUE(t.rests.empty());
}

TEST(RulesTimeline, DaysBetweenRestsCarryTheirMarks) {
    const auto spans = scenario(kRulesTimelineMonday,
                                "R 11:00, D 2:00, U 0:10, D 1:00, R 11:00, D 3:00, G 0:05, W 1:00, "
                                "R 11:00, D 4:00, A 1:00, R 11:00, W 0:30");
    const auto t = buildRuleTimeline(spans, kRulesTimelineNoOffset);
    ASSERT_EQ(t.rests.size(), 4u);
    // The first rest starts the data: no day before it; only the day after the last is edge.
    ASSERT_EQ(t.days.size(), 4u);
    EXPECT_EQ(t.days[0].driving, hms("3:00"));
    EXPECT_EQ(t.days[0].unknownInside, 1);
    EXPECT_EQ(t.days[0].gapInside, 0);
    EXPECT_EQ(t.days[1].driving, hms("3:00"));
    EXPECT_EQ(t.days[1].gapInside, 1);
    EXPECT_EQ(t.days[1].unknownInside, 0);
    EXPECT_EQ(t.days[2].driving, hms("4:00"));
    EXPECT_EQ((t.days[2].unknownInside | t.days[2].gapInside | t.days[2].edge), 0);
    EXPECT_EQ(t.days[3].edge, 1);
    EXPECT_EQ(t.days[0].edge, 0);

    const auto days = ddd::report::assessableDays(t);
    // The other three drop out for unknown time, a gap and the edge. The day left starts 40:15
    // after Monday midnight, on Tuesday, so its last field is still that Monday.
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0], (ddd::report::DrivingDay{t.days[2].start, t.days[2].end, hms("4:00"),
                                                kRulesTimelineMonday}));
}

TEST(RulesTimeline, AssumedRestPartMarksTheRestAndItsNeighbours) {
    // A 12-hour rest whose middle hour is a download's open trailing rest.
    const auto t = buildRuleTimeline(
        scenario(kRulesTimelineMonday,
                 "W 2:00, R 11:00, W 2:00, R 5:00, R~ 1:00, R 6:00, W 2:00, R 11:00, "
                 "W 1:00"),
        kRulesTimelineNoOffset);
    ASSERT_EQ(t.rests.size(), 3u);
    const RestPeriod& r = t.rests[1];
    EXPECT_EQ(r.end - r.start, hms("12:00"));
    EXPECT_EQ(r.kind, ddd::report::regularDaily);
    EXPECT_EQ(r.hasOrigin5, 1);
    // The parts on either side of the assumed hour are 5 h and 6 h, and neither flag is set. The
    // first rest, which has no assumed part, has restBeforeOk 1.
    EXPECT_EQ(r.restBeforeOk, 0);
    EXPECT_EQ(r.restAfterOk, 0);
    ASSERT_EQ(t.days.size(), 4u);
    EXPECT_EQ(t.days[0].shortRestPartAdjacent, 0);
    EXPECT_EQ(t.days[1].shortRestPartAdjacent, 1);
    EXPECT_EQ(t.days[2].shortRestPartAdjacent, 1);
    EXPECT_EQ(t.days[3].shortRestPartAdjacent, 0);
    EXPECT_EQ(t.rests[0].restBeforeOk, 1);
}

TEST(RulesTimeline, WeekStartCutsMondayInTheOffsetFrame) {
    // 1 January 1970 was a Thursday, so its week starts three days earlier: 3 x 86400 = 259200.
    EXPECT_EQ(ddd::report::weekStart(0, kRulesTimelineNoOffset), -259200);
    EXPECT_EQ(ddd::report::weekStart(kRulesTimelineMonday, kRulesTimelineNoOffset),
              kRulesTimelineMonday);
    EXPECT_EQ(ddd::report::weekStart(kRulesTimelineMonday - 1, kRulesTimelineNoOffset),
              kRulesTimelineMonday - 7 * 86400);
    const std::int64_t plusOne = 3600;
    // The cut is made in local time and handed back in UTC: local Monday 00:00 is Sunday 23:00
    // UTC. One second before that belongs to the previous week.
    EXPECT_EQ(ddd::report::weekStart(kRulesTimelineMonday, plusOne), kRulesTimelineMonday - 3600);
    EXPECT_EQ(ddd::report::weekStart(kRulesTimelineMonday - 3601, plusOne),
              kRulesTimelineMonday - 3600 - 7 * 86400);
}

TEST(RulesTimeline, CountsDailyRestRuns) {
    EXPECT_EQ(ddd::report::countDailyRests({}), 0);
    // This count takes spans directly. 8:59:59 is too short, 4:30 + 4:30 join to 9 h, 50 h counts
    // once, and the gap keeps the last 9 h apart, which makes 3.
    EXPECT_EQ(ddd::report::countDailyRests(
                  scenario(kRulesTimelineMonday,
                           "R 8:59:59, W 1:00, R 4:30, R~ 4:30, W 1:00, R 50:00, G 0:01, R 9:00")),
              3);
}

TEST(RulesTimeline, CalendarFunctions) {
    const std::int64_t jan31 = ddd::daysFromCivil(2023, 1, 31);
    // 31 January plus 89 days is 30 April, three months on with the day cut to the month's end. 90
    // days, to 1 May, still count as three; 91 match no whole number of months and give 0.
    EXPECT_EQ(ddd::report::monthsSpanned(jan31, 89), 3);
    EXPECT_EQ(ddd::report::monthsSpanned(jan31, 90), 3);
    EXPECT_EQ(ddd::report::monthsSpanned(jan31, 91), 0);
    const std::int64_t mar15 = ddd::daysFromCivil(2024, 3, 15);
    EXPECT_EQ(ddd::report::monthsSpanned(mar15, ddd::daysFromCivil(2024, 9, 15) - mar15), 6);
    EXPECT_EQ(ddd::report::monthsSpanned(mar15, 0), 0);

    const std::int64_t monday = kRulesTimelineMonday / 86400;
    EXPECT_EQ(ddd::report::countMondayToSaturday(monday, 14), 12);
    EXPECT_EQ(ddd::report::countMondayToFriday(monday, 14), 10);
    EXPECT_EQ(ddd::report::countMondayToFriday(monday, -3), 0);

    // The last Sunday of October 2024 is the 27th; the 20th is not a switch day.
    EXPECT_TRUE(ddd::report::containsSummerTimeEnd(ddd::daysFromCivil(2024, 10, 27), 1));
    // Seven days from the 20th are the 20th to the 26th, so the end of the range is not included.
    EXPECT_FALSE(ddd::report::containsSummerTimeEnd(ddd::daysFromCivil(2024, 10, 20), 7));
    const std::int64_t oct21 = ddd::daysFromCivil(2024, 10, 21);
    // The values are seconds times 7, so 48 h a week becomes a whole 48 x 3600 = 172800 per day.
    // The hour gained when summer time ends adds 48/168 h, or 7200 in this scale. Without it both
    // sides would be 16934400, so that hour decides the result.
    EXPECT_EQ(ddd::report::averagingAllowance(oct21, 98),
              std::max<std::int64_t>(98 * 172800 + 7200, 84 * 201600));
    // Six whole months (6 x 208.8 h) lose against the 158 days from Monday to Saturday (8 h).
    EXPECT_EQ(ddd::report::monthsSpanned(mar15, 184), 6);
    EXPECT_EQ(ddd::report::averagingAllowance(mar15, 184), 158 * std::int64_t{201600});
    // February 2023 to April 2023: 89 days, 3 months (626.4 h) beat 76 days x 8 h (608 h).
    const std::int64_t feb1 = ddd::daysFromCivil(2023, 2, 1);
    // The weekly average loses as well: 48 h a week over 89 days comes to about 610 h.
    EXPECT_EQ(ddd::report::averagingAllowance(feb1, 89), 3 * std::int64_t{5261760});
}

}  // namespace
