/*
 * Builds driver activity values byte by byte or with the card writer, decodes them and compares
 * the days and counters that come back. A value starts with two 2-byte pointers, followed by a
 * cyclic area of chained day records. The tests separate three outcomes: a refused value, a day
 * that is skipped or flagged while the walk goes on, and a broken chain that ends the walk but
 * keeps the days already read.
 */
#include "ddd/tacho/CardActivity.h"

#include <gtest/gtest.h>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::changeWord;
using testing::DaySpec;
using testing::kDay2024;

DaySpec day(std::int64_t start, std::vector<unsigned> minutes) {
    DaySpec d;
    d.dayStart = start;
    for (unsigned m : minutes) d.changes.push_back(changeWord(m, 3));
    return d;
}

// A refused value makes std::get throw, which fails the test that expected days.
DriverActivityData decode(const Bytes& value) {
    return std::get<DriverActivityData>(decodeDriverActivityData(value));
}

// Compares the four counts together, so that a problem counted under the wrong heading shows up
// too.
void expectCounters(const DriverActivityData& a, std::size_t days, std::uint32_t stops,
                    std::uint32_t skipped, std::uint32_t nonIncreasing) {
    EXPECT_EQ(a.days.size(), days);
    EXPECT_EQ(a.malformedStops, stops);
    EXPECT_EQ(a.skippedRecords, skipped);
    EXPECT_EQ(a.nonIncreasingDays, nonIncreasing);
}

TEST(CardActivity, RefusesTinyValuesAndPointersOutsideTheArea) {
    EXPECT_EQ(std::get<ParseError>(decodeDriverActivityData(Bytes(15, 0))).message,
              "EF Driver_Activity_Data: too small (15 bytes)");
    expectCounters(decode(Bytes(16, 0)), 0, 0, 0, 0);
    // These 20 bytes are 4 of pointers and an area of 16, whose last position is 15. A pointer of
    // 16 is therefore just outside, and 15 passes below.
    Bytes v(20, 0);
    v[1] = 16;
    const auto e = std::get<ParseError>(decodeDriverActivityData(v));
    EXPECT_EQ(e.offset, 0u);
    EXPECT_EQ(e.message, "EF Driver_Activity_Data: pointer outside cyclic area");
    v[1] = 15;
    v[3] = 15;
    EXPECT_TRUE(std::holds_alternative<DriverActivityData>(decodeDriverActivityData(v)));
}

TEST(CardActivity, DecodesADay) {
    DaySpec d = day(kDay2024, {0, 480});
    // The counter is binary-coded decimal: 0x0042 reads as 42, not 66.
    d.presenceBcd = 0x0042;
    d.distanceKm = 321;
    const auto a = decode(testing::activityValue({d}, 64));
    expectCounters(a, 1, 0, 0, 0);
    EXPECT_EQ(a.days[0].dayStart, kDay2024);
    EXPECT_EQ(a.days[0].presenceCounter, 42u);
    EXPECT_TRUE(a.days[0].presenceCounterValid);
    EXPECT_EQ(a.days[0].distanceKm, 321u);
    EXPECT_EQ(a.days[0].changes,
              (std::vector<std::uint16_t>{changeWord(0, 3), changeWord(480, 3)}));

    // The digit A is not decimal, so the counter becomes 0 and is marked invalid, but the day
    // itself stays.
    d.presenceBcd = 0x1A00;
    const auto invalid = decode(testing::activityValue({d}, 64));
    EXPECT_EQ(invalid.days[0].presenceCounter, 0u);
    EXPECT_FALSE(invalid.days[0].presenceCounterValid);
}

TEST(CardActivity, SkipsImplausibleDaysAndCountsThem) {
    // The field days tells how many of the odd day remain. The first four cases drop it as
    // skipped; minutes that repeat or go back keep it and are counted separately.
    const struct {
        const char* name;
        DaySpec day;
        std::size_t days;
        std::uint32_t skipped, nonIncreasing;
    } cases[] = {
        {"not a midnight", day(kDay2024 + 60, {0, 480}), 0, 1, 0},
        {"no change at midnight", day(kDay2024, {10, 480}), 0, 1, 0},
        {"minute 1440", day(kDay2024, {0, 300, 1440}), 0, 1, 0},
        {"no change words", day(kDay2024, {}), 0, 1, 0},
        {"repeated minute", day(kDay2024, {0, 480, 480}), 1, 0, 1},
        {"decreasing minutes", day(kDay2024, {0, 600, 480}), 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The odd day sits between two good ones: the walk goes on after it.
        const auto a = decode(testing::activityValue(
            {day(kDay2024 - 86400, {0}), c.day, day(kDay2024 + 86400, {0, 60})}, 200));
        expectCounters(a, c.days + 2, 0, c.skipped, c.nonIncreasing);
        EXPECT_EQ(a.days.back().dayStart, kDay2024 + 86400);
    }
}

TEST(CardActivity, WalksRecordsWrappedAtEveryPosition) {
    const std::vector<DaySpec> days = testing::sampleDays(kDay2024, 5, 3);
    // A record is a 12-byte header and 2 bytes per change, so three changes make 18. The 7 spare
    // bytes give an area of 97, and moving the start through it puts the wrap at different bytes
    // of the records.
    const std::size_t area = 5 * 18 + 7;
    for (std::size_t oldest = 0; oldest < area; ++oldest) {
        SCOPED_TRACE(oldest);
        const auto a = decode(testing::activityValue(days, area, oldest));
        expectCounters(a, 5, 0, 0, 0);
        EXPECT_EQ(a.days[4].dayStart, kDay2024 + 4 * 86400);
        EXPECT_EQ(a.days[2].changes, days[2].changes);
        EXPECT_EQ(a.days[3].distanceKm, days[3].distanceKm);
    }
}

TEST(CardActivity, StopsOnABrokenChain) {
    const std::vector<DaySpec> days = testing::sampleDays(kDay2024, 3, 2);  // records of 16 bytes
    {
        Bytes v = testing::activityValue(days, 100);
        // The offset is the 4 pointer bytes, the first record of 16, and the low byte of the
        // length field. The true value is 16, so the walk stops after one day.
        v[4 + 16 + 1] = 99;  // previous length of the second record
        expectCounters(decode(v), 1, 1, 0, 0);
    }
    {
        Bytes v = testing::activityValue(days, 100);
        v[4 + 1] = 5;  // the oldest record claims a predecessor
        expectCounters(decode(v), 0, 1, 0, 0);
    }
    {
        Bytes v = testing::activityValue(days, 100);
        v[4 + 3] = 11;  // the oldest record is shorter than its header
        expectCounters(decode(v), 0, 1, 0, 0);
    }
    {
        Bytes v = testing::activityValue(days, 100);
        // Changes take 2 bytes each after the 12-byte header, so a record length must be even.
        v[4 + 16 + 3] = 17;  // odd length of the second record
        expectCounters(decode(v), 1, 1, 0, 0);
    }
    {
        Bytes v = testing::activityValue(days, 48);  // the area is exactly full
        v[3] = 7;                                    // a newest pointer that is no record start
        const auto a = decode(v);
        // The three records are read, yet none starts at the newest pointer, which counts as one
        // stop.
        EXPECT_EQ(a.malformedStops, 1u);
        EXPECT_EQ(a.days.size(), 3u);
    }
}

}  // namespace
}  // namespace ddd
