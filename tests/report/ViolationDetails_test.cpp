/*
 * These tests lay out a driver's activities with ScenarioBuilder, build a RuleTimeline from the
 * spans and pass both to buildViolationDetails with hand-made findings. They check the sums inside
 * a finding's window, the rests listed in it, the rests next to it and the allowance evidence
 * matched to it. Times are seconds counted on from kStart, so expected instants can be worked out
 * from the scenario text.
 */
#include "ddd/report/ViolationDetails.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::ActivitySpan;
using ddd::testing::hms;
using ddd::testing::utc;

const std::int64_t kStart = utc(2024, 3, 4);

// Sets just the fields these tests compare; the others keep their defaults.
Violation finding(const char* rule, std::int64_t beg, std::int64_t end, std::int64_t when) {
    Violation v;
    v.rule = rule;
    v.periodBeg = beg;
    v.periodEnd = end;
    v.when = when;
    return v;
}

TEST(ViolationDetails, SumsTheWindowAndFindsRestsAroundIt) {
    ddd::testing::ScenarioBuilder b(kStart);
    b.add("R 11:00");
    // Read between the two calls to add, so the window starts exactly where the 11-hour rest ends.
    const std::int64_t windowBeg = b.now();
    // Driving is 4:00 + 2:00 = 6:00 and the two breaks give 0:14:59 + 0:15 = 0:29:59. U and G are
    // summed apart, as unknown time and as time without data.
    b.add("D 4:00, B 0:14:59, D 2:00, B 0:15, W 1:00, U 0:30, G 1:00");
    const std::int64_t windowEnd = b.now();
    b.add("R 11:00, D 1:00");
    const auto& spans = b.spans();
    const RuleTimeline timeline = buildRuleTimeline(spans, 0);
    const Violation v = finding("eu.561.daily_rest.x", windowBeg, windowEnd, windowEnd);

    const auto details = buildViolationDetails({v}, spans, timeline, true, {});
    ASSERT_EQ(details.size(), 1u);
    const ViolationDetail& d = details[0];
    EXPECT_EQ(d.rule, v.rule);
    EXPECT_EQ(d.periodEnd, windowEnd);
    EXPECT_EQ(d.drive, hms("6:00"));
    EXPECT_EQ(d.work, hms("1:00"));
    EXPECT_EQ(d.avail, 0);
    // The sum includes the 14:59 break even though it is too short for the list.
    EXPECT_EQ(d.rest, hms("0:29:59"));
    EXPECT_EQ(d.unknown, hms("0:30"));
    EXPECT_EQ(d.noData, hms("1:00"));
    // The 14:59 break is not listed, the 15:00 one is.
    ASSERT_EQ(d.rests.size(), 1u);
    EXPECT_EQ(d.rests[0].end - d.rests[0].beg, 900);
    // A break below 15 minutes is not counted as left out either.
    EXPECT_EQ(d.restsNotListed, 0);
    ASSERT_TRUE(d.restBefore.has_value());
    EXPECT_EQ(d.restBefore->beg, kStart);
    EXPECT_EQ(d.restBefore->end, windowBeg);
    EXPECT_EQ(d.restBefore->whole, hms("11:00"));
    ASSERT_TRUE(d.restAfter.has_value());
    EXPECT_EQ(d.restAfter->beg, windowEnd);
    EXPECT_EQ(d.restAfter->whole, hms("11:00"));
    EXPECT_FALSE(d.restAfter->kind.empty());
    EXPECT_FALSE(d.allowance.has_value());

    // Without classification (the Swiss rule sets) no rest has a kind.
    const auto swiss = buildViolationDetails({v}, spans, timeline, false, {});
    // Only the kind goes away; the rests themselves are still found.
    EXPECT_TRUE(swiss[0].restAfter->kind.empty());
    EXPECT_TRUE(swiss[0].restBefore->kind.empty());

    // A window that begins inside a rest lists that part with the rest's whole length.
    const auto inside =
        buildViolationDetails({finding("r", kStart + hms("5:00"), windowBeg + hms("1:00"), 0)},
                              spans, timeline, true, {});
    // The window runs from 5:00 to 12:00 and the rest from 0:00 to 11:00, so the listed part is 6
    // hours long while whole stays 11:00.
    ASSERT_FALSE(inside[0].rests.empty());
    EXPECT_EQ(inside[0].rests[0].beg, kStart + hms("5:00"));
    EXPECT_EQ(inside[0].rests[0].end, windowBeg);
    EXPECT_EQ(inside[0].rests[0].whole, hms("11:00"));
    // The rest around the window's start is already in the list, so it is not reported again as
    // the one before.
    EXPECT_FALSE(inside[0].restBefore.has_value());
}

TEST(ViolationDetails, FindingWithoutWindowHasNoSumsButLooksForRests) {
    ddd::testing::ScenarioBuilder b(kStart);
    b.add("D 2:00, R 10:00, D 1:00");
    const auto& spans = b.spans();
    const RuleTimeline timeline = buildRuleTimeline(spans, 0);
    const std::int64_t restStart = kStart + hms("2:00");
    // Finding "a" has no times at all; "b" has its end, 2:00, ahead of its begin, 12:00. Neither
    // spans a window that could be summed.
    const auto details = buildViolationDetails(
        {finding("a", 0, 0, 0), finding("b", restStart + hms("10:00"), restStart, 5)}, spans,
        timeline, true, {});
    ASSERT_EQ(details.size(), 2u);
    for (const ViolationDetail& d : details) {
        EXPECT_EQ(d.drive + d.work + d.avail + d.rest + d.unknown + d.noData, 0);
        EXPECT_TRUE(d.rests.empty());
    }
    // No rest lies at instant zero, far before the scenario.
    EXPECT_FALSE(details[0].restBefore.has_value());
    // Begin at the rest's end and end at its start: both looked up at those instants.
    ASSERT_TRUE(details[1].restBefore.has_value());
    ASSERT_TRUE(details[1].restAfter.has_value());
    EXPECT_EQ(details[1].restBefore->whole, hms("10:00"));
}

TEST(ViolationDetails, ListsTheTwentyLongestRestsInTimeOrder) {
    // 25 breaks: 19 of 40 minutes, two of 30 (places 20 and 21 by length), four of 20.
    const std::int64_t lengths[25] = {40, 20, 40, 40, 30, 40, 40, 20, 40, 40, 40, 40, 30,
                                      40, 40, 20, 40, 40, 40, 40, 20, 40, 40, 40, 40};
    ddd::testing::ScenarioBuilder b(kStart);
    b.add("R 11:00");
    const std::int64_t beg = b.now();
    for (std::int64_t minutes : lengths) {
        // Half an hour of another activity before each break keeps neighbouring breaks from
        // joining into one longer rest.
        b.span(3, 1800);
        b.span(0, minutes * 60);
    }
    b.span(3, 1800);
    const std::int64_t end = b.now();
    const RuleTimeline timeline = buildRuleTimeline(b.spans(), 0);
    // The element is copied out of the temporary vector; a reference to it would dangle after this
    // statement.
    const auto d =
        buildViolationDetails({finding("x", beg, end, end)}, b.spans(), timeline, true, {})[0];
    ASSERT_EQ(d.rests.size(), 20u);
    // Left out are one 30-minute break and the four of 20 minutes, which are long enough to be
    // listed but rank too low.
    EXPECT_EQ(d.restsNotListed, 5);
    int thirty = 0;
    for (std::size_t i = 0; i < d.rests.size(); ++i) {
        const std::int64_t length = d.rests[i].end - d.rests[i].beg;
        EXPECT_GE(length, 1800);
        if (length == 1800) {
            // Five half-hour spans (9000 s) and four breaks of 140 minutes together (8400 s) come
            // before it, so it begins 17400 s after beg.
            ++thirty;
            // The earlier of the two 30-minute breaks is kept.
            EXPECT_EQ(d.rests[i].beg, beg + 4 * 1800 + (40 + 20 + 40 + 40) * 60 + 1800);
        }
        if (i > 0) {
            // Selection goes by length, but the result must be back in order of time.
            EXPECT_LT(d.rests[i - 1].beg, d.rests[i].beg);
        }
    }
    EXPECT_EQ(thirty, 1);
}

TEST(ViolationDetails, TakesTheAllowanceOfTheSameFinding) {
    ddd::testing::ScenarioBuilder b(kStart);
    b.add("D 10:00, R 11:00");
    const Violation v = finding("eu.561.daily_driving.extended", kStart, kStart + hms("10:00"),
                                kStart + hms("9:00"));
    // Differs from the finding by one second in its instant, with rule and begin equal, so a match
    // that ignored the instant would take this one, which comes first.
    AllowanceEvidence other;
    other.rule = v.rule;
    other.periodBeg = v.periodBeg;
    other.when = v.when + 1;
    other.allowed = 7;
    AllowanceEvidence same = other;
    same.when = v.when;
    same.allowed = 2;
    same.used = {{kStart - 86400, kStart - 50000}};
    // The matching evidence is passed twice: a duplicate must neither hide the match nor change
    // it.
    const auto d = buildViolationDetails({v}, b.spans(), buildRuleTimeline(b.spans(), 0), true,
                                         {other, same, same})[0];
    ASSERT_TRUE(d.allowance.has_value());
    EXPECT_EQ(*d.allowance, same);

    const std::vector<ViolationDetail> details = {d};
    // The result points into the vector passed in, so it is valid only as long as that vector is
    // alive and unchanged.
    EXPECT_EQ(findViolationDetail(details, v), &details[0]);
    Violation moved = v;
    moved.when += 1;
    // With rule and window unchanged, one second's difference in the instant is enough for no
    // match.
    EXPECT_EQ(findViolationDetail(details, moved), nullptr);
}

}  // namespace
