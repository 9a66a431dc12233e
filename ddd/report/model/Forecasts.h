#pragma once

// How much of each driving, working and rest allowance the driver has used at the end of the
// last recorded shift (EU rule set).

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/model/Shifts.h"

namespace ddd::report {

struct Forecast {
    std::int64_t max = 0;   // the allowance in seconds; it also names the entry
    std::int64_t val = 0;   // the part used at the reference time, within [0, max]
    std::int64_t when = 0;  // the reference time

    friend bool operator==(const Forecast&, const Forecast&) = default;
};

// The entries 4:30, 6:00, 10:00, 15:00, 21:00 (only when a shift is a crew shift), 56:00,
// 60:00, 90:00 and 144:00. A reference of 0 or below means the end of the last shift. Empty
// without shifts or spans. Never fails.
std::vector<Forecast> buildForecasts(const std::vector<ActivitySpan>& spans,
                                     const std::vector<WorkShift>& shifts, std::int64_t reference);

}  // namespace ddd::report
