#pragma once

#include <cstdint>
#include <string>

#include "ddd/report/rules/RuleTimeline.h"

namespace ddd::report {

// One rest shown as evidence of a legal finding. The analysis JSON writes the members under the
// same names.
struct RestEvidence {
    std::int64_t beg = 0;    // start of the part of the rest that is shown (UTC seconds)
    std::int64_t end = 0;    // end of that part
    std::int64_t whole = 0;  // length of the whole rest block in seconds
    // "regular_daily", "reduced_daily", "split_daily", "regular_weekly", "reduced_weekly" or
    // empty when the rest is not classified (or the kind was not asked for).
    std::string kind;
    bool inferred = false;  // some of the block was filled in without a record of the activity
    bool assumed = false;   // the classified rest holds time assumed as rest

    friend bool operator==(const RestEvidence&, const RestEvidence&) = default;
};

// The evidence of the part [beg, end) of a rest block. The block's classified rest in the
// timeline (the rest period with the block's start and end) gives the assumed flag and, when
// `classify` is set, the kind.
RestEvidence makeRestEvidence(const RestBlock& block, std::int64_t beg, std::int64_t end,
                              const RuleTimeline& timeline, bool classify);

// The first rest period of the timeline with the block's start and end; null when none.
const RestPeriod* classifiedRestOf(const RestBlock& block, const RuleTimeline& timeline);

// makeRestEvidence with the block's classified rest already looked up (null when none), for
// callers that find it faster than a walk over all rests.
RestEvidence makeRestEvidence(const RestBlock& block, std::int64_t beg, std::int64_t end,
                              const RestPeriod* rest, bool classify);

}  // namespace ddd::report
