#pragma once

// The daily cap on working time with night work: in each measured period (a day between two
// rests, 24 hours from the end of a rest, or any 24 hours) the working time (work and driving)
// may not exceed the rule's limit when the period holds night work (working time inside the
// rule's night window, in the rule's zone). Directive 2002/15/EC sets ten hours with the night
// 00:00-07:00; the national rules set their own windows, limits and measures.

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/NightRules.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// Seconds of [a, b) inside the rule's night window, local days cut in the rule's zone (split
// where the zone's offset changes). Never negative.
std::int64_t nightWorkSeconds(std::int64_t a, std::int64_t b,
                              const NightRuleParameters& parameters);

// Findings of one rule over the timeline days that start in [from, to), in day order and in
// time order within a day. Rule id "eu.2002_15.night_work.daily_cap" for the directive's rule
// (empty ruleId), else ruleId + ".daily_cap" with the parameters' texts.
std::vector<Violation> checkNightWorkDailyCap(const std::vector<ActivitySpan>& spans,
                                              const RuleTimeline& timeline,
                                              const NightRuleParameters& parameters,
                                              std::int64_t from, std::int64_t to);
// The same over all days.
std::vector<Violation> checkNightWorkDailyCap(const std::vector<ActivitySpan>& spans,
                                              const RuleTimeline& timeline,
                                              const NightRuleParameters& parameters);

// Each period with from < to checked on its own (its own small-night counts), findings joined
// in list order.
std::vector<Violation> checkNightRulePeriods(const std::vector<ActivitySpan>& spans,
                                             const RuleTimeline& timeline,
                                             const std::vector<NightRulePeriod>& periods);

}  // namespace ddd::report
