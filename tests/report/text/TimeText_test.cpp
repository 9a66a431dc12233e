/*
 * Pins the text that instants, durations and date ranges turn into, with the display zone as the
 * state most cases depend on. The fixture saves that zone before a test and puts it back
 * afterwards, so a test may set it freely. Inputs are built as UTC seconds by a helper, and the
 * expected text is what a clock in the chosen zone shows. Range checks work the other way, from
 * calendar days to the instants at which they begin and end.
 */
#include "ddd/report/text/TimeText.h"

#include <gtest/gtest.h>

#include "ddd/tz/Calendar.h"

namespace {

using ddd::report::DateRange;

// One hour ahead of UTC in winter and two in summer, as the cases below show: 06:05 UTC reads
// 07:05 in March and 22:00 UTC is midnight in May.
constexpr ddd::tz::Zone kDefaultClock{1, true};
constexpr ddd::tz::Zone kUtcClock{0, false};

// Sets the display zone for one test and restores the previous one.
class TimeText : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = ddd::displayZone(); }
    void TearDown() override { ddd::setDisplayZone(saved_); }

  private:
    ddd::tz::Zone saved_;
};

// Takes its fields as UTC, so the result does not depend on the display zone: 5 March 2024 06:05
// is day 19787, and 19787 * 86400 + 21600 + 300 = 1709618700.
std::int64_t timeTextUtc(int year, unsigned month, int day, int hour = 0, int minute = 0) {
    return ddd::daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

TEST_F(TimeText, DurationsAndMinutesOfTheDay) {
    // Seconds are cut off, not rounded, a negative duration reads as zero, and hours run on past a
    // day: 90000 / 3600 = 25.
    const std::pair<std::int64_t, const char*> durations[] = {
        {-1, "00:00"}, {59, "00:00"}, {3599, "00:59"}, {90000, "25:00"}, {360000, "100:00"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(ddd::report::formatDuration(seconds), text) << seconds;
    // Unlike a duration, a minute of the day wraps at 1440: 1500 - 1440 = 60 gives 01:00.
    const std::pair<std::uint32_t, const char*> dial[] = {
        {0, "00:00"}, {1439, "23:59"}, {1440, "00:00"}, {1500, "01:00"}, {1920, "08:00"}};
    for (const auto& [minutes, text] : dial)
        EXPECT_EQ(ddd::report::formatMinuteOfDay(minutes), text) << minutes;
}

TEST_F(TimeText, InstantsInTheDisplayClock) {
    ddd::setDisplayZone(kDefaultClock);
    const std::int64_t t = timeTextUtc(2024, 3, 5, 6, 5);  // 07:05 in winter time
    EXPECT_EQ(ddd::report::formatDate(t), "05.03.2024");
    EXPECT_EQ(ddd::report::formatTime(t), "07:05");
    EXPECT_EQ(ddd::report::formatDateTime(t), "05.03.2024 07:05");
    EXPECT_EQ(ddd::report::formatDateTimeDot(t), "05.03.2024 \xC2\xB7 07:05");
    // Summer time moves the evening of 31 March into 1 April.
    const std::int64_t late = timeTextUtc(2024, 3, 31, 22, 30);
    EXPECT_EQ(ddd::report::formatDateTimeDot(late), "01.04.2024 \xC2\xB7 00:30");
    EXPECT_EQ(ddd::report::monthKey(late), "2024/04");
    // Zero stands for no month in either clock, although formatDateTime below still writes it as
    // the first instant of 1970.
    EXPECT_EQ(ddd::report::monthKey(0), "0000/00");

    ddd::setDisplayZone(kUtcClock);
    EXPECT_EQ(ddd::report::monthKey(late), "2024/03");
    EXPECT_EQ(ddd::report::monthKey(0), "0000/00");
    // One second before 1970 belongs to the previous day, so the day count has to round down
    // rather than toward zero.
    EXPECT_EQ(ddd::report::formatDate(-1), "31.12.1969");
    EXPECT_EQ(ddd::report::formatDateTime(0), "01.01.1970 00:00");
}

TEST_F(TimeText, DateInAGivenZoneIgnoresTheDisplayClock) {
    ddd::setDisplayZone(kUtcClock);
    const std::int64_t t = timeTextUtc(2024, 7, 15, 22, 30);
    EXPECT_EQ(ddd::report::formatDate(t), "15.07.2024");
    // 22:30 UTC plus two hours and one of summer time is 01:30 on the 16th, while the display
    // clock stays on UTC.
    EXPECT_EQ(ddd::report::formatDateInZone(t, ddd::tz::Zone{2, true}), "16.07.2024");
    EXPECT_EQ(ddd::report::formatDateInZone(t, ddd::tz::Zone{0, false}), "15.07.2024");
}

TEST_F(TimeText, SingleDay) {
    ddd::setDisplayZone(kDefaultClock);
    const std::int64_t midnight = timeTextUtc(2024, 5, 9, 22);  // 10.05.2024 00:00 summer time
    // The end is exclusive: the next midnight still closes the same day, and one second more
    // reaches into the following one. Empty and reversed ranges are no day at all.
    EXPECT_TRUE(ddd::report::isSingleDay({midnight, midnight + 86400}));
    EXPECT_FALSE(ddd::report::isSingleDay({midnight, midnight + 86401}));
    EXPECT_TRUE(ddd::report::isSingleDay({midnight + 3600, midnight + 7200}));
    EXPECT_FALSE(ddd::report::isSingleDay({midnight, midnight}));
    EXPECT_FALSE(ddd::report::isSingleDay({midnight + 10, midnight}));
}

TEST_F(TimeText, DateRanges) {
    ddd::setDisplayZone(kDefaultClock);
    const auto leapDay = ddd::report::makeDateRange(2024, 2, 29, 2024, 2, 29);
    ASSERT_TRUE(leapDay.has_value());
    EXPECT_EQ(leapDay->to - leapDay->from, 86400);
    // The day summer time begins has 23 hours.
    const auto switchDay = ddd::report::makeDateRange(2024, 3, 31, 2024, 3, 31);
    ASSERT_TRUE(switchDay.has_value());
    // Midnight is 23:00 UTC before the switch and 22:00 UTC after it, which leaves 82800 seconds,
    // so the end cannot be the start plus 86400.
    EXPECT_EQ(*switchDay, (DateRange{timeTextUtc(2024, 3, 30, 23), timeTextUtc(2024, 3, 31, 22)}));
    // The last day of the last month rolls over into the next year.
    const auto lastDay = ddd::report::makeDateRange(2105, 12, 31, 2105, 12, 31);
    ASSERT_TRUE(lastDay.has_value());
    EXPECT_EQ(lastDay->to - lastDay->from, 86400);
    const auto year = ddd::report::makeDateRange(2023, 1, 1, 2023, 12, 31);
    ASSERT_TRUE(year.has_value());
    // Both ends lie in winter time, so the short day in spring and the long one in autumn cancel
    // out.
    EXPECT_EQ(year->to - year->from, 365 * 86400);

    // No input is corrected to a nearby date: a day or month that does not exist, a year outside
    // the accepted span or a last day before the first gives no range.
    EXPECT_FALSE(ddd::report::makeDateRange(2023, 2, 29, 2023, 2, 29));
    EXPECT_FALSE(ddd::report::makeDateRange(1989, 1, 1, 2024, 1, 1));
    EXPECT_FALSE(ddd::report::makeDateRange(2024, 1, 1, 2106, 1, 1));
    EXPECT_FALSE(ddd::report::makeDateRange(2024, 3, 2, 2024, 3, 1));
    EXPECT_FALSE(ddd::report::makeDateRange(2024, 13, 1, 2024, 13, 1));
    EXPECT_FALSE(ddd::report::makeDateRange(2024, 4, 31, 2024, 5, 1));
    EXPECT_FALSE(ddd::report::makeDateRange(2024, 4, 0, 2024, 5, 1));
    // 2000 is divisible by 400 and has a 29 February; 2100 is divisible by 100 only and has none.
    EXPECT_TRUE(ddd::report::makeDateRange(2000, 2, 29, 2000, 2, 29));
    EXPECT_FALSE(ddd::report::makeDateRange(2100, 2, 29, 2100, 2, 29));
}

}  // namespace
