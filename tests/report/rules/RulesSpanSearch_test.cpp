/*
 * Checks SpanSearch against plain walks over the whole list. Pseudo-random spans from fixed seeds,
 * once sorted and once with two spans swapped, are searched with many windows, and forEachOverlap,
 * forEachStartingIn and isCovered have to give the same spans or answer as the walk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ddd/report/rules/SpanSearch.h"

namespace {

using ddd::ActivitySpan;

// Spans with overlaps, empty spans, unknown activity and holes, in canonical order or not.
std::vector<ActivitySpan> randomSpans(std::uint32_t seed, bool sorted) {
    std::vector<ActivitySpan> spans;
    // A linear congruential generator that relies on unsigned wrap-around. It captures seed by
    // reference, so each call moves it on. The result lies in 0 to n - 1, and n must not be 0.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int64_t>((seed >> 16) % n);
    };
    std::int64_t t = 1000;
    for (int i = 0; i < 300; ++i) {
        ActivitySpan s;
        s.start = t - (next(5) == 0 ? next(400) : 0);
        // About one span in ten starts from length 0 and one in twenty gets 2000 s more, so it can
        // reach past many later spans and the ends do not rise in step with the starts.
        s.end = s.start + (next(10) == 0 ? 0 : next(300) + 1) + (next(20) == 0 ? 2000 : 0);
        const std::uint32_t kinds[] = {0, 1, 2, 3, 255};
        s.activity = kinds[next(next(8) == 0 ? 5 : 4)];
        spans.push_back(s);
        t = std::max(t, s.end) + (next(6) == 0 ? next(50) : 0);
    }
    if (sorted) {
        std::sort(spans.begin(), spans.end(), ddd::report::detail::canonicalLess);
    } else {
        std::swap(spans[10], spans[200]);
    }
    return spans;
}

// The coverage test walked over the whole list.
bool coveredByWalk(const std::vector<ActivitySpan>& spans, std::int64_t a, std::int64_t b) {
    // The bounds are the first span's start and the last span's end. An earlier, longer span that
    // reaches b does not help if the last one ends before b.
    if (spans.empty() || spans.front().start > a || b > spans.back().end) return false;
    std::int64_t c = a;
    for (const ActivitySpan& s : spans) {
        if (!(s.end > a && s.start < b)) continue;
        if (s.start > c || s.activity == 255) return false;
        // Tracks how far the cover reaches. With a = 0, b = 100 and spans 0 to 60 and 50 to 120, c
        // goes 0, 60, 100.
        c = std::max(c, std::min(s.end, b));
    }
    return c >= b;
}

TEST(RulesSpanSearch, VisitsWhatAWalkOverAllSpansVisits) {
    for (bool sorted : {true, false}) {
        for (std::uint32_t seed = 1; seed <= 5; ++seed) {
            const auto spans = randomSpans(seed, sorted);
            const ddd::report::SpanSearch search(spans);
            for (std::int64_t a = 900; a < spans.back().end + 100; a += 37) {
                for (std::int64_t len : {0, 1, 50, 400, 3000}) {
                    const std::int64_t b = a + len;
                    std::vector<const ActivitySpan*> walked;
                    for (const auto& s : spans) {
                        if (s.end > a && s.start < b) walked.push_back(&s);
                    }
                    std::vector<const ActivitySpan*> searched;
                    search.forEachOverlap(a, b,
                                          [&](const ActivitySpan& s) { searched.push_back(&s); });
                    // Pointers are compared, so the search has to hand out the elements of spans
                    // themselves, in list order and without repeats.
                    ASSERT_EQ(searched, walked) << "seed " << seed << " a " << a << " b " << b;
                    ASSERT_EQ(ddd::report::isCovered(search, a, b), coveredByWalk(spans, a, b))
                        << "seed " << seed << " a " << a << " b " << b;
                    walked.clear();
                    for (const auto& s : spans) {
                        if (s.start >= a && s.start < b) walked.push_back(&s);
                    }
                    searched.clear();
                    search.forEachStartingIn(
                        a, b, [&](const ActivitySpan& s) { searched.push_back(&s); });
                    ASSERT_EQ(searched, walked) << "seed " << seed << " a " << a << " b " << b;
                }
            }
        }
    }
}

}  // namespace
