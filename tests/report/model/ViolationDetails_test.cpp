/*
 * Checks how each finding gets its evidence from activity spans, rest blocks and allowances.
 * ScenarioBuilder turns short texts into spans, buildRuleTimeline derives the rest blocks, and
 * buildViolationDetails joins both with the findings into one detail per finding, in the same
 * order. The timeline must come from the same spans that are passed along, because sums are taken
 * from the spans and rests from the blocks. Hand-computed cases come first; the last test compares
 * generated data with a plain walk.
 */
#include "ddd/report/model/ViolationDetails.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::ActivitySpan;
using ddd::testing::hms;
using ddd::testing::utc;

const std::int64_t kViolationDetailsStart = utc(2024, 3, 4);

// Rule, begin and time form the key that allowances and details are matched by; the end only
// bounds the window. Nothing is checked, so empty and reversed windows can be built too.
Violation violationDetailsFinding(const char* rule, std::int64_t beg, std::int64_t end,
                                  std::int64_t when) {
    Violation v;
    v.rule = rule;
    v.periodBeg = beg;
    v.periodEnd = end;
    v.when = when;
    return v;
}

TEST(ViolationDetails, SumsTheWindowAndFindsRestsAroundIt) {
    ddd::testing::ScenarioBuilder b(kViolationDetailsStart);
    b.add("R 11:00");
    const std::int64_t windowBeg = b.now();
    // The window lasts 8:59:59. U is a span of unknown activity, while G leaves a stretch without
    // a span, which shows only as what the window lacks: 8:59:59 less 7:59:59 covered is 1:00.
    b.add("D 4:00, B 0:14:59, D 2:00, B 0:15, W 1:00, U 0:30, G 1:00");
    const std::int64_t windowEnd = b.now();
    b.add("R 11:00, D 1:00");
    const auto& spans = b.spans();
    const RuleTimeline timeline = buildRuleTimeline(spans, 0);
    const Violation v =
        violationDetailsFinding("eu.561.daily_rest.x", windowBeg, windowEnd, windowEnd);

    const auto details = buildViolationDetails({v}, spans, timeline, true, {});
    ASSERT_EQ(details.size(), 1u);
    const ViolationDetail& d = details[0];
    EXPECT_EQ(d.rule, v.rule);
    EXPECT_EQ(d.periodEnd, windowEnd);
    EXPECT_EQ(d.drive, hms("6:00"));
    EXPECT_EQ(d.work, hms("1:00"));
    EXPECT_EQ(d.avail, 0);
    EXPECT_EQ(d.rest, hms("0:29:59"));
    EXPECT_EQ(d.unknown, hms("0:30"));
    EXPECT_EQ(d.noData, hms("1:00"));
    // The 14:59 break is not listed, the 15:00 one is.
    ASSERT_EQ(d.rests.size(), 1u);
    EXPECT_EQ(d.rests[0].end - d.rests[0].beg, 900);
    EXPECT_EQ(d.restsNotListed, 0);
    // The rests around the window must touch its edges exactly, one ending at windowBeg and one
    // starting at windowEnd. They lie outside it and add nothing to the rest sum.
    ASSERT_TRUE(d.restBefore.has_value());
    EXPECT_EQ(d.restBefore->beg, kViolationDetailsStart);
    EXPECT_EQ(d.restBefore->end, windowBeg);
    EXPECT_EQ(d.restBefore->whole, hms("11:00"));
    ASSERT_TRUE(d.restAfter.has_value());
    EXPECT_EQ(d.restAfter->beg, windowEnd);
    EXPECT_EQ(d.restAfter->whole, hms("11:00"));
    EXPECT_FALSE(d.restAfter->kind.empty());
    EXPECT_FALSE(d.allowance.has_value());

    // Without classification (the Swiss rule sets) no rest has a kind.
    const auto swiss = buildViolationDetails({v}, spans, timeline, false, {});
    EXPECT_TRUE(swiss[0].restAfter->kind.empty());
    EXPECT_TRUE(swiss[0].restBefore->kind.empty());

    // A window that begins inside a rest lists that part with the rest's whole length.
    const auto inside =
        buildViolationDetails({violationDetailsFinding("r", kViolationDetailsStart + hms("5:00"),
                                                       windowBeg + hms("1:00"), 0)},
                              spans, timeline, true, {});
    ASSERT_FALSE(inside[0].rests.empty());
    EXPECT_EQ(inside[0].rests[0].beg, kViolationDetailsStart + hms("5:00"));
    EXPECT_EQ(inside[0].rests[0].end, windowBeg);
    // Only 6:00 of the rest, from 5:00 to 11:00, lies in the window. It spans the window's begin
    // instead of ending there, so it is not also the rest before.
    EXPECT_EQ(inside[0].rests[0].whole, hms("11:00"));
    EXPECT_FALSE(inside[0].restBefore.has_value());
}

TEST(ViolationDetails, FindingWithoutWindowHasNoSumsButLooksForRests) {
    ddd::testing::ScenarioBuilder b(kViolationDetailsStart);
    b.add("D 2:00, R 10:00, D 1:00");
    const auto& spans = b.spans();
    const RuleTimeline timeline = buildRuleTimeline(spans, 0);
    const std::int64_t restStart = kViolationDetailsStart + hms("2:00");
    // The second finding runs backwards, from 12:00 to 2:00. A window counts only when its end
    // lies after its begin, so there is not even missing time to report, yet both edges lead to
    // the same 10:00 rest.
    const auto details = buildViolationDetails(
        {violationDetailsFinding("a", 0, 0, 0),
         violationDetailsFinding("b", restStart + hms("10:00"), restStart, 5)},
        spans, timeline, true, {});
    ASSERT_EQ(details.size(), 2u);
    for (const ViolationDetail& d : details) {
        EXPECT_EQ(d.drive + d.work + d.avail + d.rest + d.unknown + d.noData, 0);
        EXPECT_TRUE(d.rests.empty());
    }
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
    ddd::testing::ScenarioBuilder b(kViolationDetailsStart);
    b.add("R 11:00");
    const std::int64_t beg = b.now();
    // The 30 minutes of driving (activity 3) before each break keep the breaks apart as rest
    // blocks of their own; the drive after the loop closes the last one inside the window.
    for (std::int64_t minutes : lengths) {
        b.span(3, 1800);
        b.span(0, minutes * 60);
    }
    b.span(3, 1800);
    const std::int64_t end = b.now();
    const RuleTimeline timeline = buildRuleTimeline(b.spans(), 0);
    const auto d = buildViolationDetails({violationDetailsFinding("x", beg, end, end)}, b.spans(),
                                         timeline, true, {})[0];
    ASSERT_EQ(d.rests.size(), 20u);
    EXPECT_EQ(d.restsNotListed, 5);
    int thirty = 0;
    for (std::size_t i = 0; i < d.rests.size(); ++i) {
        const std::int64_t length = d.rests[i].end - d.rests[i].beg;
        EXPECT_GE(length, 1800);
        // The one kept is the fifth break: five drives of 1800 s and breaks of 40, 20, 40 and 40
        // minutes precede it, so it starts 9000 + 8400 = 17400 s after beg. Both are equally long,
        // so the choice rests on ties keeping their time order.
        if (length == 1800) {
            ++thirty;
            // The earlier of the two 30-minute breaks is kept.
            EXPECT_EQ(d.rests[i].beg, beg + 4 * 1800 + (40 + 20 + 40 + 40) * 60 + 1800);
        }
        if (i > 0) {
            EXPECT_LT(d.rests[i - 1].beg, d.rests[i].beg);
        }
    }
    EXPECT_EQ(thirty, 1);
}

TEST(ViolationDetails, TakesTheAllowanceOfTheSameFinding) {
    ddd::testing::ScenarioBuilder b(kViolationDetailsStart);
    b.add("D 10:00, R 11:00");
    // The time lies an hour before the period's end: it is a part of the key in its own right, not
    // derived from the window.
    const Violation v = violationDetailsFinding(
        "eu.561.daily_driving.extended", kViolationDetailsStart,
        kViolationDetailsStart + hms("10:00"), kViolationDetailsStart + hms("9:00"));
    AllowanceEvidence other;
    other.rule = v.rule;
    other.periodBeg = v.periodBeg;
    // One second is the only difference in the key. This entry stands first in the list, so a
    // match on rule and begin alone would report 7 instead of 2.
    other.when = v.when + 1;
    other.allowed = 7;
    AllowanceEvidence same = other;
    same.when = v.when;
    same.allowed = 2;
    same.used = {{kViolationDetailsStart - 86400, kViolationDetailsStart - 50000}};
    const auto d = buildViolationDetails({v}, b.spans(), buildRuleTimeline(b.spans(), 0), true,
                                         {other, same, same})[0];
    ASSERT_TRUE(d.allowance.has_value());
    EXPECT_EQ(*d.allowance, same);

    const std::vector<ViolationDetail> details = {d};
    EXPECT_EQ(findViolationDetail(details, v), &details[0]);
    Violation moved = v;
    moved.when += 1;
    EXPECT_EQ(findViolationDetail(details, moved), nullptr);
}

TEST(ViolationDetails, IndexFindsTheFirstDetailOfAKeyAsTheWalkDoes) {
    // Here drive is a tag: each entry has its own number, which tells which of several entries
    // with an equal key was found.
    const auto detail = [](const char* rule, std::int64_t beg, std::int64_t when,
                           std::int64_t drive) {
        ViolationDetail d;
        d.rule = rule;
        d.periodBeg = beg;
        d.time = when;
        d.drive = drive;
        return d;
    };
    // Equal keys apart and out of key order; keys that differ in one part only.
    const std::vector<ViolationDetail> details = {
        detail("b", 10, 20, 1),  detail("a", 10, 20, 2), detail("b", 10, 20, 3),
        detail("b", 10, 21, 4),  detail("b", 11, 20, 5), detail("a", 10, 20, 6),
        detail("ab", 10, 20, 7), detail("b", 10, 20, 8), detail("", 0, 0, 9),
    };
    // The index answers with pointers into details, as the walk does, so the vector must outlive
    // it and must not be changed meanwhile.
    const ViolationDetailIndex index(details);
    const struct {
        const char* rule;
        std::int64_t beg;
        std::int64_t when;
        std::int64_t drive;  // of the detail found, 0 for none
    } cases[] = {
        {"b", 10, 20, 1},  {"a", 10, 20, 2}, {"b", 10, 21, 4}, {"b", 11, 20, 5},
        {"ab", 10, 20, 7}, {"", 0, 0, 9},    {"b", 10, 19, 0}, {"c", 10, 20, 0},
        {"a", 11, 20, 0},  {"", 0, 1, 0},    {"B", 10, 20, 0},
    };
    for (const auto& c : cases) {
        const Violation v = violationDetailsFinding(c.rule, c.beg, c.beg + 100, c.when);
        const ViolationDetail* walked = findViolationDetail(details, v);
        // Compares addresses, not contents: of the three entries for b, 10, 20 only the first
        // passes. The period's end is no part of the key, and the entries never had one set.
        EXPECT_EQ(index.find(v), walked) << c.rule << ' ' << c.beg << ' ' << c.when;
        EXPECT_EQ(walked != nullptr ? walked->drive : 0, c.drive) << c.rule;
    }
    EXPECT_EQ(ViolationDetailIndex({}).find(violationDetailsFinding("b", 10, 20, 20)), nullptr);
}

// The details as a walk over every span, rest block, rest and allowance per finding computes
// them: the reference for the indexed lookups.
ViolationDetail detailByWalk(const Violation& v, const std::vector<ActivitySpan>& spans,
                             const RuleTimeline& timeline, bool classify,
                             const std::vector<AllowanceEvidence>& allowances) {
    ViolationDetail d;
    d.rule = v.rule;
    d.periodBeg = v.periodBeg;
    d.periodEnd = v.periodEnd;
    d.time = v.when;
    const std::int64_t b = v.periodBeg;
    const std::int64_t e = v.periodEnd;
    if (e > b) {
        std::int64_t covered = 0;
        for (const ActivitySpan& s : spans) {
            // Length of the overlap: a span from 0 to 100 and a window from 60 to 90 give min(100,
            // 90) - max(0, 60) = 30. Zero or less means they merely touch or lie apart.
            const std::int64_t o = std::min(s.end, e) - std::max(s.start, b);
            if (o <= 0) continue;
            covered += o;
            // The position in this array is the activity code: 0 rest, 1 avail, 2 work, 3 drive. A
            // higher code goes to unknown and still counts as covered.
            std::int64_t* sums[] = {&d.rest, &d.avail, &d.work, &d.drive};
            *(s.activity <= 3 ? sums[s.activity] : &d.unknown) += o;
        }
        // Spans that overlap each other could cover more than the window, so the difference is
        // held at 0.
        d.noData = std::max<std::int64_t>(0, (e - b) - covered);
        std::vector<RestEvidence> list;
        for (const RestBlock& block : timeline.restBlocks) {
            const std::int64_t from = std::max(block.start, b);
            const std::int64_t to = std::min(block.end, e);
            // The 15 minutes are asked of the part inside the window: an 11-hour rest that reaches
            // in by 10 minutes is left out.
            if (to - from >= 900)
                list.push_back(makeRestEvidence(block, from, to, timeline, classify));
        }
        if (list.size() > kMaxListedRests) {
            // The sort must be stable so that of equally long rests the earlier survive the cut.
            // The surplus is counted before the resize, and the second sort restores time order.
            std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) {
                return x.end - x.beg > y.end - y.beg;
            });
            d.restsNotListed = static_cast<std::int64_t>(list.size() - kMaxListedRests);
            list.resize(kMaxListedRests);
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& x, const auto& y) { return x.beg < y.beg; });
        }
        d.rests = list;
    }
    // Stands outside the window check because only the two instants matter, so empty and reversed
    // windows get their rests too. Blocks without length are passed over, and the first match is
    // kept.
    for (const RestBlock& block : timeline.restBlocks) {
        if (!d.restBefore && block.end == b && block.start < b)
            d.restBefore = makeRestEvidence(block, block.start, b, timeline, classify);
        if (!d.restAfter && block.start == e && block.end > e)
            d.restAfter = makeRestEvidence(block, e, block.end, timeline, classify);
    }
    for (const AllowanceEvidence& a : allowances) {
        if (a.rule == v.rule && a.periodBeg == v.periodBeg && a.when == v.when) {
            d.allowance = a;
            break;
        }
    }
    return d;
}

TEST(ViolationDetails, IndexedLookupsGiveWhatAWalkOverEverythingGives) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const std::vector<ActivitySpan> spans =
            ddd::testing::roughWorkingLife(kViolationDetailsStart, 10, seed);
        const EuRuleResult eu = checkEuRules(spans, EuRuleOptions{});
        std::vector<Violation> findings = eu.violations;
        std::vector<AllowanceEvidence> allowances = eu.allowances;
        if (!allowances.empty()) {
            // The last entry's key now occurs twice with different values, so a lookup that kept
            // the last entry of a key would report an allowance five lower.
            allowances.insert(allowances.begin(), allowances.back());
            allowances.front().allowed += 5;  // a duplicate key: the first one wins
        }
        // Windows from rest block edges to rest block edges, some empty or reversed, some
        // over weeks (more than twenty rests), some outside the data.
        const auto& blocks = eu.timeline.restBlocks;
        // Written as i + 1 < size so that an empty block list never reaches size - 1, which would
        // wrap around.
        for (std::size_t i = 0; i + 1 < blocks.size(); i += 1 + seed) {
            // For i a multiple of 5 or 7, j is i itself and the first window below runs backwards,
            // from a block's end to its start. For i = 34, j lies 4 * 6 = 24 blocks ahead, if
            // there are that many.
            const std::size_t j = std::min(blocks.size() - 1, i + (i % 5) * (i % 7));
            findings.push_back(
                violationDetailsFinding("a", blocks[i].end, blocks[j].start, blocks[j].start));
            findings.push_back(
                violationDetailsFinding("b", blocks[i].start + 7, blocks[j].end - 13, 0));
        }
        findings.push_back(violationDetailsFinding("c", 0, 0, 0));
        findings.push_back(violationDetailsFinding("d", kViolationDetailsStart - 86400,
                                                   kViolationDetailsStart + 86400 * 100, 1));
        // A quarter of the range on each side keeps end minus begin, about 2^62, within 64 bits;
        // the full range would overflow.
        findings.push_back(violationDetailsFinding("e", INT64_MIN / 4, INT64_MAX / 4, 2));
        // Empty windows at both ends of the number range: an edge lookup that added to or
        // subtracted from these values could overflow.
        findings.push_back(violationDetailsFinding("f", INT64_MIN, INT64_MIN, 3));
        findings.push_back(violationDetailsFinding("g", INT64_MAX, INT64_MAX, 4));
        ASSERT_GT(findings.size(), 100u);
        for (bool classify : {true, false}) {
            const auto details =
                buildViolationDetails(findings, spans, eu.timeline, classify, allowances);
            ASSERT_EQ(details.size(), findings.size());
            for (std::size_t k = 0; k < findings.size(); ++k) {
                ASSERT_EQ(details[k],
                          detailByWalk(findings[k], spans, eu.timeline, classify, allowances))
                    << "seed " << seed << " finding " << k;
            }
        }
    }
}

}  // namespace
