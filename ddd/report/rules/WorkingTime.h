#pragma once

// The working-time checks of Directive 2002/15/EC: at most 60 hours in a calendar week, more
// than 48 hours only when the average over a reference period stays at 48 hours, no more than
// six consecutive hours of work without a break, and 30 or 45 minutes of breaks in a day of
// more than six or nine hours of work. Working time is work plus driving.

#include <cstdint>
#include <map>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

struct EuRuleOptions;

// The averaging window with the smallest excess behind one over_48h_average finding.
struct AverageWindow {
    std::int64_t week = 0;         // start of the finding's week
    std::int64_t windowStart = 0;  // 00:00 UTC of the window's first day
    std::uint32_t days = 0;        // 98 to 196
    std::int64_t work = 0;         // working seconds counted for the window
    std::int64_t driving = 0;      // driving seconds of the same stretch
    std::int64_t allowance = 0;    // seven times the allowed working time
    std::int64_t excess = 0;       // 7 * work - allowance, above 0

    friend bool operator==(const AverageWindow&, const AverageWindow&) = default;
};

struct AverageWorkingTimeResult {
    std::vector<Violation> violations;      // over_48h_average findings in week order
    std::vector<AverageWindow> windows;     // entry i belongs to finding i
    std::vector<std::int64_t> weeksOver60;  // weeks over 60 h whose average fails too
};

// Seconds of work and driving per calendar week (key: the week's start in UTC + offset).
std::map<std::int64_t, std::int64_t> weeklyWorkingTotals(const std::vector<ActivitySpan>& spans,
                                                         std::int64_t offset);

// "eu.2002_15.weekly_working_time.over_60h" findings in week order.
std::vector<Violation> checkWeeklyWorkingTime(const std::vector<ActivitySpan>& spans,
                                              const EuRuleOptions& options);
// "eu.2002_15.weekly_working_time.over_48h_average" findings with their windows. Overlapping
// working spans or sums beyond 64 bits give an empty result (and a diagnostic line).
AverageWorkingTimeResult checkAverageWorkingTime(const std::vector<ActivitySpan>& spans,
                                                 const EuRuleOptions& options);

// "eu.2002_15.breaks.six_hours_consecutive" findings in span order, then
// "eu.2002_15.breaks.total_insufficient" findings in day order.
std::vector<Violation> checkWorkingTimeBreaks(const std::vector<ActivitySpan>& spans,
                                              const RuleTimeline& timeline);

}  // namespace ddd::report
