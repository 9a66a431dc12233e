#include "ddd/report/timeline/GermanTime.h"

#include <gtest/gtest.h>

#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

std::int64_t utc(int y, unsigned m, int d, int hh, int mm) {
    return daysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60;
}

TEST(GermanTime, DayAndWeekStarts) {
    struct Case {
        std::int64_t t, day, week;
    };
    const Case cases[] = {
        // Summer time: German midnight is 22:00 UTC; 2024-07-10 is a Wednesday.
        {utc(2024, 7, 10, 12, 0), utc(2024, 7, 9, 22, 0), utc(2024, 7, 7, 22, 0)},
        // 00:30 German time on 11 January belongs to the 11th.
        {utc(2024, 1, 10, 23, 30), utc(2024, 1, 10, 23, 0), utc(2024, 1, 7, 23, 0)},
        // The 23-hour day summer time begins on (a Sunday): six German days back.
        {utc(2024, 3, 31, 12, 0), utc(2024, 3, 30, 23, 0), utc(2024, 3, 24, 23, 0)},
        // The 25-hour day summer time ends on (a Sunday).
        {utc(2024, 10, 27, 12, 0), utc(2024, 10, 26, 22, 0), utc(2024, 10, 20, 22, 0)},
        // A Monday: the week starts with the day.
        {utc(2024, 7, 8, 5, 0), utc(2024, 7, 7, 22, 0), utc(2024, 7, 7, 22, 0)},
        // The first week after the spring switch.
        {utc(2024, 4, 3, 12, 0), utc(2024, 4, 2, 22, 0), utc(2024, 3, 31, 22, 0)},
        // Before 1970.
        {utc(1969, 12, 31, 12, 0), utc(1969, 12, 30, 23, 0), utc(1969, 12, 28, 23, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(germanDayStartUtc(c.t), c.day) << formatUtcTimestamp(c.t);
        EXPECT_EQ(germanWeekStartUtc(c.t), c.week) << formatUtcTimestamp(c.t);
    }
}

TEST(GermanTime, DayStartIsStableInsideTheDay) {
    // Every instant of a German day maps to the same start, and the start maps to itself.
    const std::int64_t start = utc(2024, 10, 26, 22, 0);  // the 25-hour day
    for (std::int64_t t = start; t < start + 25 * 3600; t += 1800) {
        EXPECT_EQ(germanDayStartUtc(t), start);
    }
    EXPECT_EQ(germanDayStartUtc(start + 25 * 3600), start + 25 * 3600);
}

}  // namespace
}  // namespace ddd::report
