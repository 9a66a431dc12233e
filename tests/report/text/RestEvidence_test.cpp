/*
 * Checks how the evidence for a rest is built from a rest block, a shown time span and the
 * classified rests of a timeline. The block is matched to a classified rest, which supplies the
 * kind and the assumed flag. A small helper builds the classified rests.
 */
#include "ddd/report/text/RestEvidence.h"

#include <gtest/gtest.h>

namespace {

using ddd::report::RestBlock;
using ddd::report::RestEvidence;
using ddd::report::RestPeriod;
using ddd::report::RuleTimeline;

// The two flags are stored as numbers in the period, so the helper converts them from bool.
RestPeriod rest(std::int64_t start, std::int64_t end, std::int32_t kind, bool split = false,
                bool assumed = false) {
    RestPeriod period;
    period.start = start;
    period.end = end;
    period.kind = kind;
    period.split = split ? 1 : 0;
    period.hasOrigin5 = assumed ? 1 : 0;
    return period;
}

TEST(RestEvidence, KindAndAssumedFromTheClassifiedRestOfTheBlock) {
    RuleTimeline timeline;
    timeline.rests = {rest(0, 40000, ddd::report::reducedDaily),
                      rest(100000, 150000, ddd::report::regularDaily, true, true),
                      rest(200000, 400000, ddd::report::regularWeekly, false, true),
                      rest(500000, 600000, 9)};
    const RestBlock weekly{200000, 400000, 1};
    // The third value is the length of the whole block, 400000 - 200000 = 200000, not that of the
    // shown span, which is only 150000.
    EXPECT_EQ(ddd::report::makeRestEvidence(weekly, 250000, 400000, timeline, true),
              (RestEvidence{250000, 400000, 200000, "regular_weekly", true, true}));
    // Without the kind asked for, the assumed flag is still taken.
    EXPECT_EQ(ddd::report::makeRestEvidence(weekly, 250000, 400000, timeline, false),
              (RestEvidence{250000, 400000, 200000, "", true, true}));

    const RestBlock split{100000, 150000, 0};
    // The split flag takes precedence over the stored kind, which is regularDaily here.
    EXPECT_EQ(ddd::report::makeRestEvidence(split, 100000, 150000, timeline, true).kind,
              "split_daily");
    EXPECT_EQ(ddd::report::makeRestEvidence({0, 40000, 0}, 0, 40000, timeline, true).kind,
              "reduced_daily");
    // Kind 9 has no name, so the text stays empty even though the block matches a rest.
    EXPECT_EQ(ddd::report::makeRestEvidence({500000, 600000, 0}, 0, 1, timeline, true).kind, "");
}

TEST(RestEvidence, BlockWithoutClassifiedRest) {
    RuleTimeline timeline;
    // Start and end must both match, so this rest's assumed flag must not carry over to the
    // shorter block.
    timeline.rests = {rest(0, 40000, ddd::report::regularDaily, false, true)};
    // Same start, other end: not the same rest.
    EXPECT_EQ(ddd::report::makeRestEvidence({0, 3600, 2}, 0, 3600, timeline, true),
              (RestEvidence{0, 3600, 3600, "", false, false}));
}

}  // namespace
