/*
 * Checks which spans a merge of card files yields, minute by minute. Most cases build small cards
 * from change words, send them through mergeCardFiles by way of spansOf and compare the result
 * with spans worked out by hand; two also or only call the detail functions directly. A day counts
 * as complete once a later day follows it, which is why many cards carry a second day that just
 * rests. In the expected spans source 0 marks recorded activity, 1 minutes left over by words that
 * give no segment, 3 no data, 4 copies that disagree and 5 a tail still open.
 */
#include "ddd/report/timeline/MergedSpans.h"

#include <gtest/gtest.h>

#include "ddd/report/timeline/CardMerge.h"
#include "tests/report/timeline/TimelineFixtures.h"

namespace ddd::report {
namespace {

using namespace ddd::testing;

// Takes the files by value, so the pointers handed to the merge stay valid until it returns.
std::vector<ActivitySpan> spansOf(std::vector<DriverCardFile> files) {
    return mergeCardFiles(pointers(files)).spans;
}

TEST(MergedSpans, CompleteDayIsCoveredByRunsOfOneStatus) {
    const std::vector<std::uint16_t> w = {word(0, 0), word(360, 3), word(600, 3, false, true),
                                          word(660, 2), word(1080, 0, true, true)};
    // A later day makes the first one complete.
    const auto spans =
        spansOf({gen1Card({dayRecord(kMarch1, w), dayRecord(kMarch1 + kDay, {word(0, 0)})})});
    // Each word runs to the minute of the next one, and the last to 1440. The fifth word has the
    // card out but its activity known, so its span keeps activity 0 and sets cardAbsent. The
    // second day is the latest one, so its rest carries source 5.
    EXPECT_EQ(spans, (std::vector<ActivitySpan>{
                         span(kMarch1, 0, 360, 0, w[0]),
                         span(kMarch1, 360, 600, 3, w[1]),
                         span(kMarch1, 600, 660, 3, w[2]),  // crew: another status, its own run
                         span(kMarch1, 660, 1080, 2, w[3]),
                         span(kMarch1, 1080, 1440, 0, w[4], 0, 0, 1),
                         span(kMarch1 + kDay, 0, 1440, 0, word(0, 0), 5),
                     }));
}

TEST(MergedSpans, StillRunningLatestDay) {
    // Last word driving at 14:00: known up to 14:00, then no data from the day's end minute.
    EXPECT_EQ(spansOf({gen1Card({dayRecord(kMarch1, {word(0, 0), word(480, 2), word(840, 3)})})}),
              (std::vector<ActivitySpan>{span(kMarch1, 0, 480, 0, word(0, 0)),
                                         span(kMarch1, 480, 840, 2, word(480, 2)),
                                         span(kMarch1, 840, 1440, kActivityUnknown, 0, 3, 1)}));
    // Last word a rest: it runs to the end of the day as an open tail.
    EXPECT_EQ(spansOf({gen1Card({dayRecord(kMarch1, {word(0, 3), word(840, 0)})})}),
              (std::vector<ActivitySpan>{span(kMarch1, 0, 840, 3, word(0, 3)),
                                         span(kMarch1, 840, 1440, 0, word(840, 0), 5)}));
    // Last word card absent without known activity: nothing runs on.
    EXPECT_EQ(spansOf({gen1Card({dayRecord(kMarch1, {word(0, 3), word(840, 0, true)})})}),
              (std::vector<ActivitySpan>{span(kMarch1, 0, 840, 3, word(0, 3)),
                                         span(kMarch1, 840, 1440, kActivityUnknown, 0, 3, 1)}));
}

// Both copies of the first day are complete, so neither outranks the other: driving against work
// from 600 to 630 leaves those 30 minutes unknown, while the rest around them is agreed and keeps
// its change word.
TEST(MergedSpans, DownloadsThatDisagreeGiveUnknownMinutes) {
    const std::int64_t next = kMarch1 + kDay;
    auto a = gen1Card({dayRecord(kMarch1, {word(0, 0), word(600, 3), word(630, 0)}),
                       dayRecord(next, {word(0, 0)})});
    auto b = gen1Card({dayRecord(kMarch1, {word(0, 0), word(600, 2), word(630, 0)}),
                       dayRecord(next, {word(0, 0)})});
    const auto spans = spansOf({std::move(a), std::move(b)});
    // Three stretches of the first day and the open rest of the next; the assertion also keeps the
    // indexing below in range.
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0], span(kMarch1, 0, 600, 0, word(0, 0)));
    EXPECT_EQ(spans[1], span(kMarch1, 600, 630, kActivityUnknown, 0, 4, 1));
    EXPECT_EQ(spans[2], span(kMarch1, 630, 1440, 0, word(630, 0)));
}

TEST(MergedSpans, OlderCopyOfARunningDayYieldsToTheCompleteOne) {
    // The older download stopped at 12:00 with a trailing rest; the newer one holds the day.
    auto older = gen1Card({dayRecord(kMarch1, {word(0, 0), word(360, 3), word(720, 0)})});
    auto newer = gen1Card(
        {dayRecord(kMarch1, {word(0, 0), word(360, 3), word(720, 0), word(780, 2), word(900, 0)}),
         dayRecord(kMarch1 + kDay, {word(0, 0)})});
    // The newer file goes in first, so the result cannot come from the last file simply
    // overwriting the others.
    const auto spans = spansOf({std::move(newer), std::move(older)});
    // The older copy's rest from 720 on is only its unfinished tail. It therefore raises no
    // conflict with the work the newer copy records from 780 to 900. The sixth span, the next
    // day's rest, is left out of the comparison.
    EXPECT_EQ(
        std::vector<ActivitySpan>(spans.begin(), spans.begin() + 5),
        (std::vector<ActivitySpan>{
            span(kMarch1, 0, 360, 0, word(0, 0)), span(kMarch1, 360, 720, 3, word(360, 3)),
            span(kMarch1, 720, 780, 0, word(720, 0)), span(kMarch1, 780, 900, 2, word(780, 2)),
            span(kMarch1, 900, 1440, 0, word(900, 0))}));
}

TEST(MergedSpans, MissingDaysBetweenMergedDays) {
    const auto spans = spansOf({gen1Card(
        {dayRecord(kMarch1, {word(0, 0)}), dayRecord(kMarch1 + 3 * kDay, {word(0, 0)})})});
    ASSERT_EQ(spans.size(), 4u);
    // Each missing day gets its own span of 1440 minutes; the gap is not joined into one span of
    // two days.
    EXPECT_EQ(spans[1], span(kMarch1 + kDay, 0, 1440, kActivityUnknown, 0, 3, 1));
    EXPECT_EQ(spans[2], span(kMarch1 + 2 * kDay, 0, 1440, kActivityUnknown, 0, 3, 1));
}

TEST(MergedSpans, BackwardMinutesMarkTheWholeDay) {
    const auto spans =
        spansOf({gen1Card({dayRecord(kMarch1, {word(0, 0), word(600, 3), word(300, 2)}),
                           dayRecord(kMarch1 + kDay, {word(0, 0)})})});
    // One step back marks every span of its day, even the part from 0 to 300 that the step does
    // not touch, and leaves the next day unmarked.
    for (const auto& s : spans) {
        EXPECT_EQ(s.orderFault, s.start < kMarch1 + kDay ? 1 : 0);
    }
    // 600 -> 300 gives no segment; the rest before it and the last word overlap from 300 to 600.
    EXPECT_EQ(spans[0], span(kMarch1, 0, 300, 0, word(0, 0), 0, 0, 0, 1));
    EXPECT_EQ(spans[1], span(kMarch1, 300, 600, kActivityUnknown, 0, 4, 1, 0, 1));
    // The span starts at 600 but keeps the word of minute 300, because the merge cuts off only the
    // disputed minutes of that segment.
    EXPECT_EQ(spans[2], span(kMarch1, 600, 1440, 2, word(300, 2), 0, 0, 0, 1));
}

TEST(MergedSpans, MinutesBeyondTheDayGiveNoSegment) {
    // A word at minute 1500, and a word followed by one above 1440.
    const auto segs = detail::daySegments({word(0, 0), word(600, 3), 1500, word(700, 2)}, false);
    // The bare 1500 is a word with minute bits only. The step from 600 to 1500 ends past 1440 and
    // the step from 1500 to 700 runs backwards, so both drop out and 0 to 600 and 700 to 1440
    // remain.
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].endMinute, 600u);
    EXPECT_EQ(segs[1].startMinute, 700u);
    const auto spans =
        spansOf({gen1Card({dayRecord(kMarch1, {word(0, 0), word(600, 3), 1500, word(700, 2)}),
                           dayRecord(kMarch1 + kDay, {word(0, 0)})})});
    // The minutes between the two segments are filled as unknown with source 1, so the day still
    // has no hole.
    EXPECT_EQ(spans[1], span(kMarch1, 600, 700, kActivityUnknown, 0, 1, 1, 0, 1));
}

// A second-generation card's two activity blocks for one day, the next day making it complete.
DriverCardFile twoBlocks(std::vector<std::uint16_t> gen1Day, std::vector<std::uint16_t> gen2Day) {
    // A change word of 0 is minute 0, activity 0 and no flags: a rest from midnight. Both blocks
    // hold the same two days, so any disagreement arises inside a single file.
    DriverCardFile f =
        gen1Card({dayRecord(kMarch1, std::move(gen1Day)), dayRecord(kMarch1 + kDay, {0})});
    f.gen2 = application(
        true, identification(1, "D1234567890123"),
        std::vector{dayRecord(kMarch1, std::move(gen2Day)), dayRecord(kMarch1 + kDay, {0})});
    return f;
}

// The parts of a span the block cases compare. The change word is left out, so a case fixes which
// activity wins but not which word tells it.
struct Stretch {
    unsigned from, to;
    std::uint32_t activity;
    std::uint8_t cardAbsent;
    std::int32_t source;

    friend bool operator==(const Stretch&, const Stretch&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Stretch& s) {
        return os << "[" << s.from << "," << s.to << ") act " << s.activity << " abs "
                  << int(s.cardAbsent) << " src " << s.source;
    }
};

std::vector<Stretch> firstDay(const std::vector<ActivitySpan>& spans) {
    std::vector<Stretch> out;
    for (const ActivitySpan& s : spans) {
        // Stopping at the first later span relies on the spans being in order of start.
        if (s.start >= kMarch1 + kDay) break;
        out.push_back({static_cast<unsigned>((s.start - kMarch1) / 60),
                       static_cast<unsigned>((s.end - kMarch1) / 60), s.activity, s.cardAbsent,
                       s.source});
    }
    return out;
}

TEST(MergedSpans, CardNotInsertedYieldsToWhatTheOtherBlockRecords) {
    constexpr std::uint32_t u = kActivityUnknown;
    // Card not inserted with activity unknown, and with rest known.
    auto absent = [](unsigned minute) { return static_cast<std::uint16_t>(0x2000 | minute); };
    // Both forms set 0x2000 for the missing card. This one also sets 0x4000, which together with a
    // missing card means the activity was entered and is known.
    auto absentRest = [](unsigned minute) { return word(minute, 0, true, true); };
    // The cases follow one ranking for each minute: an activity with the card in comes first, then
    // one known without it, then card absent with nothing known. Different activities of equal
    // rank give an unknown stretch with source 4.
    const struct {
        const char* what;
        std::vector<std::uint16_t> gen1, gen2;
        std::vector<Stretch> expected;
    } cases[] = {
        {"the whole day card not inserted in the second block",
         {word(0, 0), word(300, 3), word(600, 0)},
         {absent(0)},
         {{0, 300, 0, 0, 0}, {300, 600, 3, 0, 0}, {600, 1440, 0, 0, 0}}},
        {"card not inserted exactly over the driving, the same rest around it",
         {word(0, 0), word(300, 3), word(600, 0)},
         {word(0, 0), absent(300), word(600, 0)},
         {{0, 300, 0, 0, 0}, {300, 600, 3, 0, 0}, {600, 1440, 0, 0, 0}}},
        {"either block may be the one without the card",
         {word(0, 0), absent(299), word(601, 0)},
         {word(0, 0), word(299, 2), word(300, 3), word(600, 2), word(601, 0)},
         {{0, 299, 0, 0, 0}, {299, 300, 2, 0, 0}, {300, 600, 3, 0, 0}, {600, 601, 2, 0, 0},
          {601, 1440, 0, 0, 0}}},
        {"rest known wins over activity unknown",
         {word(0, 0), absentRest(300), word(600, 0)},
         {word(0, 0), absent(300), word(600, 0)},
         {{0, 300, 0, 0, 0}, {300, 600, 0, 1, 0}, {600, 1440, 0, 0, 0}}},
        {"a card in the slot wins over rest known without it",
         {word(0, 0), word(300, 1), word(600, 0)},
         {word(0, 0), absentRest(300), word(600, 0)},
         {{0, 300, 0, 0, 0}, {300, 600, 1, 0, 0}, {600, 1440, 0, 0, 0}}},
        {"two recorded activities disagree",
         {word(0, 0), word(300, 3), word(600, 0)},
         {word(0, 0), word(300, 2), word(600, 0)},
         {{0, 300, 0, 0, 0}, {300, 600, u, 0, 4}, {600, 1440, 0, 0, 0}}},
        {"two activities entered without the card disagree",
         {word(0, 0), absentRest(300), word(600, 0)},
         {word(0, 0), word(300, 2, true, true), word(600, 0)},
         {{0, 300, 0, 0, 0}, {300, 600, u, 0, 4}, {600, 1440, 0, 0, 0}}},
        {"driving and card not inserted from one minute on, work in the other block",
         {word(0, 0), word(300, 3), word(600, 0)},
         {word(0, 0), word(300, 2), absent(450), word(600, 0)},
         {{0, 300, 0, 0, 0}, {300, 450, u, 0, 4}, {450, 600, 3, 0, 0}, {600, 1440, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        // Each case runs with the blocks swapped too, so the ranking must not depend on which
        // generation holds which record.
        EXPECT_EQ(firstDay(spansOf({twoBlocks(c.gen1, c.gen2)})), c.expected) << c.what;
        EXPECT_EQ(firstDay(spansOf({twoBlocks(c.gen2, c.gen1)})), c.expected) << c.what;
    }
}

// The status is the word without its minute. With the card in, slot, crew and activity all stay:
// 0x8000 + 0x4000 + 0x1800 = 0xD800. With the card out the slot bit goes, and activity 1 stays
// only because the known bit is set: 0x4000 + 0x2000 + 0x0800 = 0x6800. Without that bit activity
// 3 goes as well, leaving 0x2000.
TEST(MergedSpans, ChangeStatus) {
    EXPECT_EQ(detail::changeStatus(word(100, 3, false, true, true)), 0xD800);
    EXPECT_EQ(detail::changeStatus(word(100, 1, true, true, true)), 0x6800);
    EXPECT_EQ(detail::changeStatus(word(100, 3, true, false, true)), 0x2000);
}

}  // namespace
}  // namespace ddd::report
