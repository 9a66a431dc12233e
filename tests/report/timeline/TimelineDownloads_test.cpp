// The activity timeline from synthetic card downloads, written, parsed and merged as the
// analysis does it, down to the exact spans.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tacho/CardDownload.h"
#include "tests/report/timeline/TimelineFixtures.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"

namespace ddd::report {
namespace {

using testing::changeWord;
using testing::DaySpec;
using testing::DriverCardSpec;
using testing::kDay;
using testing::kDay2024;
using testing::span;

// Parsed downloads together with the bytes their records point into.
struct Downloads {
    std::vector<testing::Bytes> bytes;
    std::vector<DriverCardFile> files;

    void add(const DriverCardSpec& spec) {
        bytes.push_back(testing::driverCardDownload(spec));
        auto parsed = parseCardDownload(bytes.back());
        ASSERT_TRUE(std::holds_alternative<DriverCardFile>(parsed));
        files.push_back(std::move(std::get<DriverCardFile>(parsed)));
    }
    std::vector<const DriverCardFile*> pointers() const { return testing::pointers(files); }
};

DriverCardSpec cardWith(std::vector<DaySpec> days) {
    DriverCardSpec s;
    s.days = std::move(days);
    s.vehicles.clear();
    s.places.clear();
    s.events.clear();
    return s;
}

DaySpec day(int index, std::vector<std::uint16_t> changes) {
    return DaySpec{kDay2024 + index * kDay, 0x0001, 0, std::move(changes)};
}

// Every field of every span, so that equal texts mean byte-identical span lists.
std::string fieldBytes(const std::vector<ActivitySpan>& spans) {
    std::string out;
    auto put = [&](std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    for (const ActivitySpan& s : spans) {
        put(static_cast<std::uint64_t>(s.start), 8);
        put(static_cast<std::uint64_t>(s.end), 8);
        put(s.activity, 4);
        put(s.cardAbsent, 1);
        put(s.noData, 1);
        put(static_cast<std::uint32_t>(s.source), 4);
        put(s.orderFault, 1);
        put(s.changeWord, 2);
    }
    return out;
}

std::vector<ActivitySpan> onDay(const std::vector<ActivitySpan>& spans, std::int64_t dayStart) {
    std::vector<ActivitySpan> out;
    for (const auto& s : spans) {
        if (s.start >= dayStart && s.start < dayStart + kDay) out.push_back(s);
    }
    return out;
}

TEST(TimelineDownloads, OverlappingDownloadsOfOneCard) {
    const auto d2 = changeWord(0, 0), d2b = changeWord(420, 3), d2c = changeWord(700, 2);
    // The older download was taken on day 2 at 14:00 while driving; the newer one holds day 2
    // completed and the days after it.
    Downloads dl;
    dl.add(cardWith({day(0, {changeWord(0, 0)}), day(1, {changeWord(0, 0), changeWord(480, 3)}),
                     day(2, {d2, d2b, changeWord(840, 3)})}));
    dl.add(cardWith({day(1, {changeWord(0, 0), changeWord(480, 3)}),
                     day(2, {d2, d2b, changeWord(840, 3), changeWord(900, 0)}),
                     day(3, {changeWord(0, 0)})}));
    // A third download whose complete copy says work from 11:40 on.
    dl.add(cardWith({day(2, {d2, d2b, d2c}), day(3, {changeWord(0, 0)})}));

    const MergedCardData m = mergeCardFiles(dl.pointers());
    ASSERT_EQ(m.merged.days.size(), 4u);
    EXPECT_EQ(m.merged.days[2].changes.size(), 4u);  // the most complete copy
    EXPECT_EQ(m.merged.lastDayOnly, std::vector<std::int64_t>{kDay2024 + 3 * kDay});
    ASSERT_EQ(m.merged.dayConflicts.size(), 1u);
    EXPECT_EQ(m.merged.dayConflicts[0].variants.size(), 3u);

    const std::int64_t s2 = kDay2024 + 2 * kDay;
    // 00:00-07:00 rest and 07:00-11:40 driving in all copies; from 11:40 the two complete copies
    // disagree (work against driving, then rest). The running copy's driving from 14:00 opens
    // no segment: nothing is known of it.
    EXPECT_EQ(onDay(m.spans, s2),
              (std::vector<ActivitySpan>{span(s2, 0, 420, 0, d2), span(s2, 420, 700, 3, d2b),
                                         span(s2, 700, 1440, kActivityUnknown, 0, 4, 1)}));
    // Without the third download the complete copy decides after the running one: one run of
    // driving told by two different words, so no single change word.
    dl.files.pop_back();
    EXPECT_EQ(onDay(mergeCardFiles(dl.pointers()).spans, s2),
              (std::vector<ActivitySpan>{span(s2, 0, 420, 0, d2), span(s2, 420, 900, 3, 0),
                                         span(s2, 900, 1440, 0, changeWord(900, 0))}));
    // The newest day still runs: its rest is an open tail.
    EXPECT_EQ(onDay(m.spans, s2 + kDay),
              (std::vector<ActivitySpan>{span(s2 + kDay, 0, 1440, 0, changeWord(0, 0), 5)}));
}

TEST(TimelineDownloads, SlotCrewAndCardFlags) {
    const auto coDriverCrew = changeWord(0, 3, true, true);
    const auto driverCrew = changeWord(300, 3, false, true);
    const auto absentKnown = changeWord(600, 0, false, true, true);
    const auto absentUnknown = changeWord(900, 2, false, false, true);
    Downloads dl;
    dl.add(cardWith({day(0, {coDriverCrew, driverCrew, absentKnown, absentUnknown}),
                     day(1, {changeWord(0, 1)})}));
    const std::int64_t s = kDay2024;

    const MergedCardData m = mergeCardFiles(dl.pointers());
    EXPECT_EQ(onDay(m.spans, s),
              (std::vector<ActivitySpan>{
                  span(s, 0, 300, 3, coDriverCrew), span(s, 300, 600, 3, driverCrew),
                  span(s, 600, 900, 0, absentKnown, 0, 0, 1),
                  span(s, 900, 1440, kActivityUnknown, absentUnknown, 0, 0, 1)}));

    const Projection p = buildReportProjection(dl.pointers(), 1);
    EXPECT_EQ(onDay(p.spans, s),
              (std::vector<ActivitySpan>{
                  span(s, 0, 300, 3, coDriverCrew), span(s, 300, 600, 3, driverCrew),
                  span(s, 600, 900, 0, absentKnown, 0, 0, 1),
                  span(s, 900, 1440, kActivityUnknown, absentUnknown, 0, 0, 1)}));
    // The latest change runs no further than its start.
    EXPECT_EQ(p.spans.back(), span(s + kDay, 0, 0, 1, changeWord(0, 1)));
}

TEST(TimelineDownloads, DayInTwoFilesWithDifferentContent) {
    Downloads dl;
    dl.add(cardWith({day(0, {changeWord(0, 0), changeWord(360, 3), changeWord(600, 0)}),
                     day(1, {changeWord(0, 0)})}));
    dl.add(cardWith({day(0, {changeWord(0, 0), changeWord(360, 2), changeWord(600, 0)}),
                     day(4, {changeWord(0, 0)})}));
    const std::int64_t s = kDay2024;

    const MergedCardData m = mergeCardFiles(dl.pointers());
    // The newer download's copy wins; the minutes the copies disagree on are unknown.
    EXPECT_EQ(m.merged.days[0].changes[1], changeWord(360, 2));
    EXPECT_EQ(onDay(m.spans, s),
              (std::vector<ActivitySpan>{span(s, 0, 360, 0, changeWord(0, 0)),
                                         span(s, 360, 600, kActivityUnknown, 0, 4, 1),
                                         span(s, 600, 1440, 0, changeWord(600, 0))}));
    // Days 2 and 3 are held by no download.
    EXPECT_EQ(onDay(m.spans, s + 2 * kDay),
              (std::vector<ActivitySpan>{span(s + 2 * kDay, 0, 1440, kActivityUnknown, 0, 3, 1)}));

    // The projection keeps both copies in allSpans and the longest per start in spans.
    const Projection p = buildReportProjection(dl.pointers(), 1);
    const auto at6 = std::count_if(p.allSpans.begin(), p.allSpans.end(),
                                   [&](const ActivitySpan& x) { return x.start == s + 21600; });
    EXPECT_EQ(at6, 2);
    EXPECT_EQ(std::count_if(p.spans.begin(), p.spans.end(),
                            [&](const ActivitySpan& x) { return x.start == s + 21600; }),
              1);
}

TEST(TimelineDownloads, DrivingAcrossMidnightInAWrappedCyclicBuffer) {
    // The night drive from 23:00 to 01:30 is stored as two days; the cyclic activity buffer
    // wraps in the middle of the records.
    const auto drive = changeWord(1380, 3), onward = changeWord(0, 3), rest = changeWord(90, 0);
    DriverCardSpec spec = cardWith(
        {day(0, {changeWord(0, 0), drive}), day(1, {onward, rest}), day(2, {changeWord(0, 0)})});
    spec.activityArea = 120;
    spec.activityOldest = 100;
    Downloads dl;
    dl.add(spec);
    ASSERT_EQ(dl.files[0].gen1->driverActivityData->days.size(), 3u);
    const std::int64_t s = kDay2024;

    const MergedCardData m = mergeCardFiles(dl.pointers());
    const std::vector<ActivitySpan> night = {span(s, 1380, 1440, 3, drive),
                                             span(s + kDay, 0, 90, 3, onward),
                                             span(s + kDay, 90, 1440, 0, rest)};
    EXPECT_EQ(std::vector<ActivitySpan>(m.spans.begin() + 1, m.spans.begin() + 4), night);

    const Projection p = buildReportProjection(dl.pointers(), 1);
    EXPECT_EQ(std::vector<ActivitySpan>(p.spans.begin() + 1, p.spans.begin() + 4), night);
}

TEST(TimelineDownloads, SecondGenerationCardHoldsItsDaysTwice) {
    DriverCardSpec spec = cardWith(testing::sampleDays(kDay2024, 20, 8));
    spec.gen2 = true;
    Downloads dl;
    dl.add(spec);
    const MergedCardData m = mergeCardFiles(dl.pointers());
    EXPECT_EQ(m.merged.days.size(), 20u);
    EXPECT_TRUE(m.merged.dayConflicts.empty());
    const Projection p = buildReportProjection(dl.pointers(), 1);
    EXPECT_EQ(p.allSpans.size(), p.spans.size());  // only the first generation is projected
}

TEST(TimelineDownloads, SameSpansWithOneThreadAndWithEight) {
    Downloads dl;
    for (int i = 0; i < 12; ++i)
        dl.add(cardWith(testing::sampleDays(kDay2024 + i * 20 * kDay, 60, 20)));
    std::string serial, merged;
    {
        testing::ScopedEnv env("DDD_MAX_THREADS", std::nullopt);
        serial = fieldBytes(buildReportProjection(dl.pointers(), 1).spans);
        merged = fieldBytes(mergeCardFiles(dl.pointers()).spans);
        EXPECT_EQ(fieldBytes(buildReportProjection(dl.pointers(), 8).spans), serial);
    }
    for (const char* threads : {"1", "8"}) {
        testing::ScopedEnv env("DDD_MAX_THREADS", threads);
        const Projection p = buildReportProjection(dl.pointers(), 0);
        EXPECT_EQ(fieldBytes(p.spans), serial) << threads;
        EXPECT_EQ(fieldBytes(mergeCardFiles(dl.pointers()).spans), merged) << threads;
    }
}

}  // namespace
}  // namespace ddd::report
