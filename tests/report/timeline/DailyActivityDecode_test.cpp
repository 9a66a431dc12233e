/*
 * Pins down how decodeDailyActivity turns the change words of daily records into spans in absolute
 * seconds. A word gives its span an activity and a start, the day start plus its minute times 60;
 * the span runs to the next word or, for a day's last word with a later day behind it, to
 * midnight. The very last word of the input has no successor and gets an empty span, unless it is
 * the only one. The cases go from these plain rules to gaps between days, absent cards, words out
 * of order and a repeated day.
 */
#include "ddd/report/timeline/DailyActivityDecode.h"

#include <gtest/gtest.h>

#include "tests/report/timeline/TimelineFixtures.h"

namespace ddd::report {
namespace {

using testing::dayRecord;
using testing::kDay;
using testing::kMarch1;
using testing::word;

// Leaves orderFault, noData and source at their defaults, so an expectation that needs them must
// set them on the returned span.
ActivitySpan decoded(std::int64_t start, std::int64_t end, std::uint32_t activity,
                     std::uint16_t changeWord, std::uint8_t cardAbsent = 0) {
    ActivitySpan s;
    s.start = start;
    s.end = end;
    s.activity = activity;
    s.cardAbsent = cardAbsent;
    s.changeWord = changeWord;
    return s;
}

// A record without change words yields no span, not even an unknown one for its day.
TEST(DecodeDailyActivity, NothingToDecode) {
    EXPECT_TRUE(decodeDailyActivity({}).empty());
    EXPECT_TRUE(decodeDailyActivity({dayRecord(kMarch1, {})}).empty());
    // A day before 1970 makes the whole input unusable.
    EXPECT_TRUE(decodeDailyActivity({dayRecord(-kDay, {0}), dayRecord(kMarch1, {0})}).empty());
}

TEST(DecodeDailyActivity, LoneSpanKeepsItsMidnightEnd) {
    EXPECT_EQ(decodeDailyActivity({dayRecord(kMarch1, {0x0000})}),
              (std::vector<ActivitySpan>{decoded(kMarch1, kMarch1 + kDay, 0, 0x0000)}));
}

// 0x0258 is minute 600 with activity 0, so it starts at 600 * 60 = 36000 s. Being last of several
// words, it stays as an empty span at that second instead of being stretched to midnight.
TEST(DecodeDailyActivity, LatestChangeEndsAtItsOwnStart) {
    EXPECT_EQ(decodeDailyActivity({dayRecord(kMarch1, {0x1800, 0x0258})}),
              (std::vector<ActivitySpan>{decoded(kMarch1, kMarch1 + 36000, 3, 0x1800),
                                         decoded(kMarch1 + 36000, kMarch1 + 36000, 0, 0x0258)}));
}

// The later day is handed in first: the spans come out by time, not by input order. The word at
// minute 1200 (72000 s) runs to midnight because another day follows, while the one at minute 60
// of the last day stays empty.
TEST(DecodeDailyActivity, ConsecutiveDaysMeetAtMidnight) {
    const auto spans = decodeDailyActivity({dayRecord(kMarch1 + kDay, {word(0, 3), word(60, 0)}),
                                            dayRecord(kMarch1, {word(0, 2), word(1200, 0)})});
    EXPECT_EQ(spans, (std::vector<ActivitySpan>{
                         decoded(kMarch1, kMarch1 + 72000, 2, word(0, 2)),
                         decoded(kMarch1 + 72000, kMarch1 + kDay, 0, word(1200, 0)),
                         decoded(kMarch1 + kDay, kMarch1 + kDay + 3600, 3, word(0, 3)),
                         decoded(kMarch1 + kDay + 3600, kMarch1 + kDay + 3600, 0, word(60, 0)),
                     }));
}

TEST(DecodeDailyActivity, MissingDaysAreFilledOnePiecePerDay) {
    // Unknown while the card was inserted before the gap.
    auto spans = decodeDailyActivity({dayRecord(kMarch1, {word(0, 0)}),
                                      dayRecord(kMarch1 + 3 * kDay, {word(0, 3), word(10, 0)})});
    // One span of the first day, one for each of the two missing days, two of the last day. The
    // filled spans have no word behind them, so their change word is 0.
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[1], decoded(kMarch1 + kDay, kMarch1 + 2 * kDay, kActivityUnknown, 0, 1));
    EXPECT_EQ(spans[2], decoded(kMarch1 + 2 * kDay, kMarch1 + 3 * kDay, kActivityUnknown, 0, 1));
    EXPECT_EQ(spans[3].start, kMarch1 + 3 * kDay);

    // An activity entered for a stretch without card goes on through the gap.
    const std::uint16_t absentRest = word(0, 0, true, true);
    spans = decodeDailyActivity({dayRecord(kMarch1, {absentRest}),
                                 dayRecord(kMarch1 + 3 * kDay, {word(0, 3), word(10, 0)})});
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0], decoded(kMarch1, kMarch1 + kDay, 0, absentRest, 1));
    // The gap takes over activity 0 and the absent flag, but not the word that told them: the
    // change word is 0 here, unlike in spans[0].
    EXPECT_EQ(spans[1], decoded(kMarch1 + kDay, kMarch1 + 2 * kDay, 0, 0, 1));
    EXPECT_EQ(spans[2], decoded(kMarch1 + 2 * kDay, kMarch1 + 3 * kDay, 0, 0, 1));
}

TEST(DecodeDailyActivity, CardAbsentWords) {
    // Card absent, activity unknown: 255 whatever the activity bits; known: the activity bits.
    for (std::uint16_t w : {std::uint16_t{0x2000}, std::uint16_t{0x3800}}) {
        const auto spans = decodeDailyActivity({dayRecord(kMarch1, {w})});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].activity, kActivityUnknown);
        EXPECT_EQ(spans[0].cardAbsent, 1);
    }
    // 0x6000 is the absent bit 0x2000 together with 0x4000, which makes the activity bits count; 3
    // << 11 puts activity 3 in them. The word 0x3800 above carries the same 3 without 0x4000 and
    // so reads as unknown.
    const auto known = decodeDailyActivity({dayRecord(kMarch1, {0x6000 | (3 << 11)})});
    EXPECT_EQ(known[0].activity, kActivityDriving);
    EXPECT_EQ(known[0].cardAbsent, 1);
    // Slot and crew bits stay in the change word only.
    const std::uint16_t crewCoDriver = word(0, 3, false, true, true);
    const auto crew = decodeDailyActivity({dayRecord(kMarch1, {crewCoDriver})});
    EXPECT_EQ(crew[0], decoded(kMarch1, kMarch1 + kDay, 3, crewCoDriver));
}

// The first word of minute 60 ends where the second starts, at 3600 s, and is kept with no length.
// A word followed by an earlier one is treated differently: it leaves no span at all.
TEST(DecodeDailyActivity, SameMinuteLeavesAnEmptySpan) {
    const auto spans = decodeDailyActivity(
        {dayRecord(kMarch1, {word(0, 0), word(60, 2), word(60, 3), word(90, 0)})});
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1], decoded(kMarch1 + 3600, kMarch1 + 3600, 2, word(60, 2)));
    EXPECT_EQ(spans[2], decoded(kMarch1 + 3600, kMarch1 + 5400, 3, word(60, 3)));
}

TEST(DecodeDailyActivity, ChangesThatGoBackAreReadAsTheRuleChecksReadThem) {
    // The earliest day's minute-0 word stored after its minute-5 word: the minute-5 word holds
    // nothing (the next word is earlier), the minute-0 word holds up to the minute-30 word.
    auto flagged = [](ActivitySpan s) {
        // The mark goes on spans of the whole day, also on those whose own words stand in order;
        // the following day stays unmarked.
        s.orderFault = 1;
        return s;
    };
    const auto spans =
        decodeDailyActivity({dayRecord(kMarch1, {word(5, 3), word(0, 0), word(30, 2)}),
                             dayRecord(kMarch1 + kDay, {word(0, 0), word(1, 0)})});
    // Five words give four spans, as the minute-5 word is dropped. The minute-30 word still
    // reaches midnight because a day follows.
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0], flagged(decoded(kMarch1, kMarch1 + 1800, 0, word(0, 0))));
    EXPECT_EQ(spans[1], flagged(decoded(kMarch1 + 1800, kMarch1 + kDay, 2, word(30, 2))));
    EXPECT_EQ(spans[2], decoded(kMarch1 + kDay, kMarch1 + kDay + 60, 0, word(0, 0)));

    // Words that still overlap after the reading: where they tell different activities the
    // minutes are unknown, and nothing is counted twice.
    const auto overlap = decodeDailyActivity(
        {dayRecord(kMarch1, {word(0, 0), word(300, 3), word(600, 0), word(500, 2), word(700, 0)}),
         dayRecord(kMarch1 + kDay, {word(0, 0)})});
    // The word at 300 holds to 600, the next one stored; the word at 600 holds nothing, since 500
    // follows; the word at 500 holds to 700. So 500 to 600 is claimed by activities 3 and 2 and
    // becomes unknown with change word 0. What is left of the word at 500 starts at 600 but keeps
    // its original word, so a span's start need not match the minute in its change word.
    ActivitySpan unknown = decoded(kMarch1 + 500 * 60, kMarch1 + 600 * 60, kActivityUnknown, 0);
    unknown.noData = 1;
    unknown.source = 4;
    EXPECT_EQ(overlap,
              (std::vector<ActivitySpan>{
                  flagged(decoded(kMarch1, kMarch1 + 300 * 60, 0, word(0, 0))),
                  flagged(decoded(kMarch1 + 300 * 60, kMarch1 + 500 * 60, 3, word(300, 3))),
                  flagged(unknown),
                  flagged(decoded(kMarch1 + 600 * 60, kMarch1 + 700 * 60, 2, word(500, 2))),
                  flagged(decoded(kMarch1 + 700 * 60, kMarch1 + kDay, 0, word(700, 0))),
                  decoded(kMarch1 + kDay, kMarch1 + kDay, 0, word(0, 0)),
              }));
}

// Copies of a day are not merged here: a caller that wants each day once must hand it in once. The
// last word of the first copy also stays empty at 3600 s, although another record follows it,
// because that record is not of a later day.
TEST(DecodeDailyActivity, RepeatedDayProducesItsSpansAgain) {
    const auto rec = dayRecord(kMarch1, {word(0, 0), word(60, 3)});
    const auto spans = decodeDailyActivity({rec, rec});
    EXPECT_EQ(spans, (std::vector<ActivitySpan>{
                         decoded(kMarch1, kMarch1 + 3600, 0, word(0, 0)),
                         decoded(kMarch1 + 3600, kMarch1 + 3600, 3, word(60, 3)),
                         decoded(kMarch1, kMarch1 + 3600, 0, word(0, 0)),
                         decoded(kMarch1 + 3600, kMarch1 + 3600, 3, word(60, 3)),
                     }));
}

}  // namespace
}  // namespace ddd::report
