/*
 * Checks the calendar arithmetic with fixed expected values: day numbers, EU summer time switches,
 * zone offsets, conversions between local time and UTC, day bounds and formatted texts. Expected
 * instants mostly come from utcAt, which relies on daysFromCivil, so a fault in the day numbers
 * shows up in nearly all the other tests too; look at the day number test first. One test changes
 * the process-wide display zone and sets German time again as its last change.
 */
#include "ddd/tz/Calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ddd {
namespace {

constexpr tz::Zone kBerlin{1, true};
constexpr tz::Zone kUtc{0, false};

// UTC instant of a date and time, built independently of localToUtc.
std::int64_t utcAt(std::int32_t y, std::uint32_t mo, std::int32_t d, int h, int mi, int s = 0) {
    // Adds plain seconds with no zone involved, so expectations for localToUtc do not depend on
    // its own offset choice.
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

TEST(Calendar, DayNumbersRoundTripWithFloorDivision) {
    EXPECT_EQ(civilFromDays(0), (CivilDate{1970, 1, 1}));
    EXPECT_EQ(civilFromDays(-1), (CivilDate{1969, 12, 31}));
    // 30 years to 2000-01-01 are 10957 days, plus 31 for January and 28 in February: 11016.
    EXPECT_EQ(civilFromDays(11016), (CivilDate{2000, 2, 29}));
    EXPECT_EQ(daysFromCivil(2000, 2, 29), 11016);
    // The day argument is linear: 32 January is 1 February and day 0 of March is the last of
    // February. Callers can step a day without knowing the month's length.
    EXPECT_EQ(daysFromCivil(2024, 1, 32), daysFromCivil(2024, 2, 1));
    EXPECT_EQ(daysFromCivil(2024, 3, 0), daysFromCivil(2024, 2, 29));
    EXPECT_EQ(daysFromCivil(1900, 3, 1) - daysFromCivil(1900, 2, 28), 1);  // no leap day in 1900
    // Years count through zero: the day after 31 December of year -1 is in year 0.
    EXPECT_EQ(civilFromDays(daysFromCivil(-1, 12, 31) + 1), (CivilDate{0, 1, 1}));
    // Samples roughly 2190 years either side of 1970; the step of 997 days lands on varying months
    // and weekdays.
    for (std::int64_t day = -800000; day <= 800000; day += 997) {
        const CivilDate date = civilFromDays(day);
        ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), day) << day;
    }
}

TEST(Calendar, SummerTimeSwitches) {
    struct Case {
        std::int32_t year;
        std::int32_t marchDay;
        std::int32_t octoberDay;
    };
    // The days are the last Sundays of March and October. 1969 makes the day number negative,
    // where a weekday taken with a truncating remainder would go wrong.
    for (const Case c : {Case{2024, 31, 27}, Case{2026, 29, 25}, Case{1970, 29, 25},
                         Case{1969, 30, 26}, Case{2000, 26, 29}}) {
        const auto [start, end] = euSummerTimeSwitches(c.year);
        EXPECT_EQ(start, utcAt(c.year, 3, c.marchDay, 1, 0)) << c.year;
        EXPECT_EQ(end, utcAt(c.year, 10, c.octoberDay, 1, 0)) << c.year;
    }
}

TEST(Calendar, OffsetsChangeExactlyAtTheSwitch) {
    const std::int64_t start = utcAt(2024, 3, 31, 1, 0);
    const std::int64_t end = utcAt(2024, 10, 27, 1, 0);
    // Summer time is half open: the start instant already has 7200, the end instant is back at
    // 3600.
    EXPECT_EQ(germanOffsetAt(start - 1), 3600);
    EXPECT_EQ(germanOffsetAt(start), 7200);
    EXPECT_EQ(germanOffsetAt(end - 1), 7200);
    EXPECT_EQ(germanOffsetAt(end), 3600);
    // Every summer time zone switches at the same UTC instant, so hours 2 give 2 * 3600 + 3600 =
    // 10800 here.
    EXPECT_EQ(zoneOffsetAt({2, true}, start), 10800);
    EXPECT_EQ(zoneOffsetAt({0, true}, start - 1), 0);
    EXPECT_EQ(zoneOffsetAt({-5, false}, start), -18000);
    EXPECT_EQ(germanOffsetAt(utcAt(1965, 7, 1, 0, 0)), 7200);  // the rule applies before 1970
}

TEST(Calendar, LocalTimesIncludingNegativeInstants) {
    // Truncating division would put -1 on 1 January 1970 with a negative minute; rounding down
    // gives minute 1439 of the day before.
    EXPECT_EQ(toLocalTime(kUtc, -1), (CivilTime{1969, 12, 31, 1439}));
    EXPECT_EQ(toLocalTime(kUtc, -86400), (CivilTime{1969, 12, 31, 0}));
    EXPECT_EQ(toLocalTime(kUtc, -86401), (CivilTime{1969, 12, 30, 1439}));
    EXPECT_EQ(toLocalTime(kBerlin, -3600), (CivilTime{1970, 1, 1, 0}));
    // 00:59 UTC plus two hours is 02:59, minute 179; one minute later the offset is one hour and
    // the clock shows 02:00, minute 120.
    EXPECT_EQ(toGermanTime(utcAt(2024, 10, 27, 0, 59)), (CivilTime{2024, 10, 27, 179}));
    EXPECT_EQ(toGermanTime(utcAt(2024, 10, 27, 1, 0)), (CivilTime{2024, 10, 27, 120}));
    EXPECT_EQ(toLocalTime({-5, false}, utcAt(2024, 1, 1, 3, 0)), (CivilTime{2023, 12, 31, 1320}));
}

TEST(Calendar, LocalToUtcInTheGapAndTheRepeatedHour) {
    // 02:30 does not exist on this day; the winter offset is used, giving 01:30 UTC, which a
    // German clock shows as 03:30.
    EXPECT_EQ(localToUtc(kBerlin, 2024, 3, 31, 2, 30), utcAt(2024, 3, 31, 1, 30));
    // 02:30 occurs twice on this day; the first, still in summer time, is chosen: 02:30 minus two
    // hours.
    EXPECT_EQ(localToUtc(kBerlin, 2024, 10, 27, 2, 30), utcAt(2024, 10, 27, 0, 30));
    EXPECT_EQ(localToUtc(kBerlin, 2024, 10, 27, 3, 0), utcAt(2024, 10, 27, 2, 0));
    EXPECT_EQ(localToUtc(kBerlin, 2024, 7, 1, 12, 0), utcAt(2024, 7, 1, 10, 0));
    EXPECT_EQ(localToUtc(kBerlin, 2024, 1, 1, 0, 0), utcAt(2023, 12, 31, 23, 0));
    // With standard hours 2 the gap lies from 03:00 to 04:00 local time.
    EXPECT_EQ(localToUtc({2, true}, 2024, 3, 31, 3, 30), utcAt(2024, 3, 31, 1, 30));
    // Without summer time the summer candidate is never taken.
    for (const std::uint32_t month : {1u, 3u, 7u, 10u}) {
        EXPECT_EQ(localToUtc({1, false}, 2024, month, 27, 2, 30), utcAt(2024, month, 27, 1, 30));
    }
    // Hours and minutes are linear, also when negative or beyond a day.
    EXPECT_EQ(localToUtc(kUtc, 2024, 1, 1, -1, 0), utcAt(2023, 12, 31, 23, 0));
    EXPECT_EQ(localToUtc(kUtc, 2024, 1, 1, 24, 90), utcAt(2024, 1, 2, 1, 30));
}

TEST(Calendar, DayBoundsLast23To25Hours) {
    // 23:00 to 22:00 UTC is 23 hours, as the day begins in winter time and ends in summer time;
    // the October day below has 25.
    const auto [springStart, springEnd] = localDayBounds(kBerlin, utcAt(2024, 3, 31, 12, 0));
    EXPECT_EQ(springStart, utcAt(2024, 3, 30, 23, 0));
    EXPECT_EQ(springEnd, utcAt(2024, 3, 31, 22, 0));
    const auto [autumnStart, autumnEnd] = localDayBounds(kBerlin, utcAt(2024, 10, 27, 12, 0));
    EXPECT_EQ(autumnStart, utcAt(2024, 10, 26, 22, 0));
    EXPECT_EQ(autumnEnd, utcAt(2024, 10, 27, 23, 0));
    // Month end rolls over (day 32) and an instant just before local midnight stays in its day.
    const auto [janStart, janEnd] = localDayBounds(kBerlin, utcAt(2024, 1, 31, 22, 59, 59));
    EXPECT_EQ(janStart, utcAt(2024, 1, 30, 23, 0));
    EXPECT_EQ(janEnd, utcAt(2024, 1, 31, 23, 0));
    const auto [oldStart, oldEnd] = localDayBounds(kUtc, -1);
    EXPECT_EQ(oldStart, -86400);
    EXPECT_EQ(oldEnd, 0);
}

// The start value of the word (German time) is checked in a fresh process by the clock tests.
TEST(Calendar, DisplayZoneWord) {
    setDisplayZone({1, true});
    EXPECT_EQ(displayOffsetAt(utcAt(2024, 1, 15, 12, 0)), 3600);
    EXPECT_EQ(displayOffsetAt(utcAt(2024, 7, 15, 12, 0)), 7200);

    // Hours outside -14 to 14 are ignored and the former zone stays; both limits are accepted.
    setDisplayZone({15, false});
    setDisplayZone({-15, true});
    EXPECT_EQ(displayZone(), (tz::Zone{1, true}));
    setDisplayZone({-14, false});
    EXPECT_EQ(displayZone(), (tz::Zone{-14, false}));
    setDisplayZone({14, true});
    EXPECT_EQ(displayZone(), (tz::Zone{14, true}));
    setDisplayZone({0, false});
    EXPECT_EQ(toDisplayTime(-1), (CivilTime{1969, 12, 31, 1439}));
    // The same wall time as in the German gap, but UTC has no gap, so it maps to itself.
    EXPECT_EQ(fromDisplayTime(2024, 3, 31, 2, 30), utcAt(2024, 3, 31, 2, 30));
    setDisplayZone({1, true});
    EXPECT_EQ(fromDisplayTime(2024, 3, 31, 2, 30), utcAt(2024, 3, 31, 1, 30));
    EXPECT_EQ(toDisplayTime(utcAt(2024, 7, 1, 22, 0)), (CivilTime{2024, 7, 2, 0}));
}

TEST(Calendar, Texts) {
    EXPECT_EQ(formatDayMonthYear({2024, 3, 5, 0}), "05.03.2024");
    // The year is padded to four digits.
    EXPECT_EQ(formatDayMonthYear({5, 12, 31, 0}), "31.12.0005");
    EXPECT_EQ(formatClockTime({2024, 1, 1, 0}), "00:00");
    EXPECT_EQ(formatClockTime({2024, 1, 1, 150}), "02:30");
    EXPECT_EQ(formatClockTime({2024, 1, 1, 1439}), "23:59");
    EXPECT_EQ(formatUtcTimestamp(0), "1970-01-01 00:00:00");
    EXPECT_EQ(formatUtcTimestamp(-1), "1969-12-31 23:59:59");
    EXPECT_EQ(formatUtcTimestamp(utcAt(2024, 3, 31, 1, 0)), "2024-03-31 01:00:00");
}

}  // namespace
}  // namespace ddd
