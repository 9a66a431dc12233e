/*
 * Checks the total order of activity spans and the helpers built on it: chunked sorting, merging
 * of sorted lists, parallel allocation and the span buffer. The comparison itself is tested first,
 * because the later tests use it to build their expected lists with the standard sorts. Those
 * lists are then compared whole, over many chunk counts and thread limits. Random input comes from
 * fixed seeds, so a failure can be repeated from the printed numbers. The last test covers how
 * single spans are classed as day fillers or duty.
 */
#include "ddd/report/timeline/CanonicalSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ddd/report/timeline/ActivitySpan.h"

namespace ddd::report::detail {
namespace {

// Fields not passed keep their defaults, so two spans made here differ only in what the test
// names.
ActivitySpan make(std::int64_t start, std::int64_t end, std::uint32_t activity = 0) {
    ActivitySpan s;
    s.start = start;
    s.end = end;
    s.activity = activity;
    return s;
}

TEST(CanonicalOrder, FieldPriorities) {
    // Each pair: a before b, decided by one field.
    struct Case {
        ActivitySpan a, b;
        const char* why;
    };
    ActivitySpan base = make(100, 200, 1);
    // Copies the base span before changing it, which keeps every case a comparison against the
    // same untouched base.
    auto with = [&](auto change) {
        ActivitySpan s = base;
        change(s);
        return s;
    };
    // The cases run from the start time down to the order fault. A longer span sorts before a
    // shorter one of the same start, so the first span of each start is the longest.
    const Case cases[] = {
        {base, with([](auto& s) { s.start = 101; }), "start ascending"},
        {with([](auto& s) { s.end = 300; }), base, "longer first"},
        {base, with([](auto& s) { s.activity = 2; }), "activity"},
        {base, with([](auto& s) { s.cardAbsent = 1; }), "card absent"},
        // The change word decides before noData and source.
        {with([](auto& s) {
             s.noData = 1;
             s.source = 4;
         }),
         with([](auto& s) { s.changeWord = 1; }), "change word before no-data"},
        {base, with([](auto& s) { s.noData = 1; }), "no data"},
        {with([](auto& s) { s.source = -1; }), base, "source is signed"},
        {base, with([](auto& s) { s.orderFault = 1; }), "order fault"},
        // An empty span after every span of its start with a later end, before later starts.
        {make(100, 150), make(100, 100), "empty span after longer"},
        {make(100, 100), make(101, 500), "empty span before later start"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(canonicalLess(c.a, c.b)) << c.why;
        // The reverse must fail as well, and a span must not precede itself: std::sort needs a
        // strict order and has undefined behaviour without one.
        EXPECT_FALSE(canonicalLess(c.b, c.a)) << c.why;
    }
    EXPECT_FALSE(canonicalLess(base, base));
}

std::vector<ActivitySpan> randomSpans(std::size_t n, unsigned seed) {
    // The generator's sequence is fixed by the standard, and plain remainders are used instead of
    // library distributions, so a seed gives the same spans on every platform.
    std::mt19937 rng(seed);
    std::vector<ActivitySpan> v(n);
    for (auto& s : v) {
        // Few distinct values so that ties and identical spans are common.
        s.start = static_cast<std::int64_t>(rng() % 50) - 5;
        // Lengths run from 0 to 3, so empty spans occur too.
        s.end = s.start + static_cast<std::int64_t>(rng() % 4);
        s.activity = rng() % 3;
        s.cardAbsent = rng() % 2;
        s.changeWord = static_cast<std::uint16_t>(rng() % 3);
        s.noData = rng() % 2;
        // The cast comes before the subtraction; otherwise the unsigned value 0 would wrap instead
        // of becoming -1. Values run from -1 to 1, which exercises the signed comparison.
        s.source = static_cast<std::int32_t>(rng() % 3) - 1;
        s.orderFault = rng() % 2;
    }
    return v;
}

TEST(CanonicalSort, EveryChunkCountAndThreadLimitGivesThePlainSort) {
    for (std::size_t n : {0u, 1u, 5u, 7u, 100u, 5000u}) {
        const auto input = randomSpans(n, static_cast<unsigned>(n) + 1);
        auto expected = input;
        std::stable_sort(expected.begin(), expected.end(), canonicalLess);
        // Includes zero chunks and more chunks than spans, such as 13 chunks for 5 spans, where
        // some chunks must be empty.
        for (std::uint32_t chunks : {0u, 1u, 2u, 3u, 5u, 8u, 13u}) {
            for (std::uint32_t threads : {0u, 1u, 3u, 8u}) {
                // The sort works in place, so each combination starts from a fresh copy of the
                // unsorted input.
                auto v = input;
                sortCanonical(v, chunks, threads);
                EXPECT_EQ(v, expected)
                    << "n " << n << " chunks " << chunks << " threads " << threads;
            }
        }
    }
}

TEST(CanonicalSort, MergeOfSortedListsIsTheirConcatenationSorted) {
    // Lists of many ties and identical spans across lists, some empty, from 0 to 9 lists.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Seeds 10, 20, 30 and 40 give no lists at all, for which the merge must return an empty
        // result.
        std::vector<std::vector<ActivitySpan>> lists(seed % 10);
        std::vector<ActivitySpan> expected;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            lists[i] = randomSpans((seed * 7 + i * 13) % 60, seed * 100 + static_cast<unsigned>(i));
            // The merge expects each list to be sorted already.
            std::sort(lists[i].begin(), lists[i].end(), canonicalLess);
            expected.insert(expected.end(), lists[i].begin(), lists[i].end());
        }
        // An unstable sort is enough here: spans that tie in this order agree in every field
        // filled above, so their relative order cannot be seen.
        std::sort(expected.begin(), expected.end(), canonicalLess);
        std::vector<const std::vector<ActivitySpan>*> pointers;
        // The merge reads the lists through pointers, which stay valid because the outer vector no
        // longer grows.
        for (const auto& list : lists) pointers.push_back(&list);
        EXPECT_EQ(mergeCanonical(pointers), expected) << "seed " << seed;
    }
}

TEST(CanonicalSort, SpansFaultedInParallelAreDefaultSpans) {
    // Sizes below and above the size at which workers touch the memory first.
    for (std::size_t n : {0u, 3u, 40000u, 100001u}) {
        for (std::uint32_t threads : {0u, 1u, 3u}) {
            const auto v = spansFaultedInParallel(n, threads);
            // Checked first because the test below is true for an empty range and would not notice
            // missing spans.
            ASSERT_EQ(v.size(), n);
            EXPECT_TRUE(std::all_of(v.begin(), v.end(),
                                    [](const ActivitySpan& s) { return s == ActivitySpan{}; }))
                << "n " << n << " threads " << threads;
        }
    }
}

TEST(CanonicalSort, SpanBufferCopiesMovesAndCompares) {
    const std::vector<ActivitySpan> spans = {make(1, 2), make(3, 4), make(5, 6)};
    SpanBuffer a = spans;
    EXPECT_EQ(a, spans);
    SpanBuffer b = a;
    // Writing through the copy must leave the source alone, so the two may not share memory.
    b[1].end = 9;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(std::vector<ActivitySpan>(b)[1].end, 9);
    b = a;
    EXPECT_EQ(b, a);
    SpanBuffer c = std::move(b);
    EXPECT_EQ(c, spans);
    // A moved-from buffer is expected to be empty, not just valid but unspecified, and it can be
    // assigned to again.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.begin(), b.end());
    b = std::move(c);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_TRUE(c.empty());
}

TEST(CanonicalSort, SortRunSortsOnlyItsChunk) {
    std::vector<ActivitySpan> v = {make(5, 6), make(4, 5), make(3, 4), make(2, 3), make(1, 2)};
    // Chunk i covers the indexes from bounds[i] up to, but not including, bounds[i + 1]. Chunk 1
    // is therefore indexes 2 to 4, whose starts 3, 2, 1 become 1, 2, 3, while 5, 4 in chunk 0 stay
    // unsorted.
    const std::vector<std::uint64_t> bounds = {0, 2, 5};
    sortRunCanonical(v, bounds, 1);
    EXPECT_EQ(v[0].start, 5);
    EXPECT_EQ(v[1].start, 4);
    EXPECT_EQ(v[2].start, 1);
    EXPECT_EQ(v[4].start, 3);
}

TEST(ActivitySpanKinds, WholeDayFillerAndDuty) {
    // Runs from one midnight to the next, counted in days of 86400 seconds.
    ActivitySpan filler = make(3 * 86400, 4 * 86400, kActivityUnknown);
    filler.cardAbsent = 1;
    EXPECT_TRUE(isWholeDayFiller(filler));
    ActivitySpan rest = filler;
    rest.activity = kActivityBreak;
    EXPECT_TRUE(isWholeDayFiller(rest));
    ActivitySpan driving = filler;
    driving.activity = kActivityDriving;
    // Driving is activity even with the card absent, so a whole day of it counts as duty and not
    // as filler.
    EXPECT_FALSE(isWholeDayFiller(driving));
    EXPECT_TRUE(isDutySpan(driving));
    ActivitySpan shifted = filler;
    // Still a full day long, but no longer starting at midnight, so length alone does not make a
    // filler.
    shifted.start += 60;
    shifted.end += 60;
    EXPECT_FALSE(isWholeDayFiller(shifted));
    // With the card present, the same unknown day is no filler.
    filler.cardAbsent = 0;
    EXPECT_FALSE(isWholeDayFiller(filler));
}

}  // namespace
}  // namespace ddd::report::detail
