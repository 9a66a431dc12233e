#pragma once

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"

namespace ddd::report {

// A period of the activity timeline without card data.
struct CoverageGap {
    std::int64_t begin = 0;
    std::int64_t end = 0;  // exclusive
    // 0: spans flagged card-absent; 1: unrecorded spans without the flag.
    std::int32_t cause = 0;

    friend bool operator==(const CoverageGap&, const CoverageGap&) = default;
};

// The stretches of unrecorded activity (activity 255), joined per cause where they touch or
// overlap; ordered by begin. Gaps of different causes may overlap.
std::vector<CoverageGap> findCoverageGaps(const std::vector<ActivitySpan>& spans);

}  // namespace ddd::report
