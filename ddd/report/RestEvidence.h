#pragma once

#include <cstdint>
#include <string>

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

}  // namespace ddd::report
