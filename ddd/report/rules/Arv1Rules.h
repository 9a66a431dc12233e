#pragma once

// The Swiss ARV 1 rule set: daily, weekly and two-week driving time, weekly working time and
// its 26-week average, and the EU checks of driving breaks, working-time breaks, daily rest and
// weekly rest, whose findings are re-labelled as ARV 1 findings. Every finding's id begins with
// "ch.arv1." and its severity source is OWN (Swiss law has no severity classes).

#include <cstdint>
#include <string_view>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/RuleReferences.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// The result of a Swiss rule set (ARV 1 and ARV 2).
struct SwissRuleResult {
    RuleTimeline timeline;
    std::vector<Violation> violations;  // sorted by when, then rule
};

// Runs the eight ARV 1 checks over the rule-input spans (canonical order). weekOffset is added
// to UTC before calendar weeks are cut (the model build passes 0).
SwissRuleResult checkArv1Rules(const std::vector<ActivitySpan>& spans,
                               const std::int64_t& weekOffset);

// Gives borrowed EU findings the ARV 1 form: an id beginning with oldPrefix gets "ch.arv1" in
// its place; every finding takes the reference's three texts and the source OWN.
std::vector<Violation> reprefixViolations(std::vector<Violation> found, std::string_view oldPrefix,
                                          const RuleReference& reference);

// The borrowed EU checks as ARV 1 findings.
std::vector<Violation> checkArv1Breaks(const std::vector<ActivitySpan>& spans);
std::vector<Violation> checkArv1WorkBreaks(const std::vector<ActivitySpan>& spans,
                                           const RuleTimeline& timeline);
std::vector<Violation> checkArv1DailyRest(const std::vector<ActivitySpan>& spans,
                                          const RuleTimeline& timeline);
std::vector<Violation> checkArv1WeeklyRest(const std::vector<ActivitySpan>& spans,
                                           const RuleTimeline& timeline,
                                           const std::int64_t& weekOffset);

// Driving time: 9 hours a day (10 hours on two days of a calendar week), 56 hours a calendar
// week, 90 hours in two consecutive calendar weeks.
std::vector<Violation> checkArv1DailyDriving(const std::vector<DrivingDay>& days);
std::vector<Violation> checkArv1WeeklyDriving(const std::vector<ActivitySpan>& spans,
                                              const std::int64_t& weekOffset);
std::vector<Violation> checkArv1FortnightDriving(const std::vector<ActivitySpan>& spans,
                                                 const std::int64_t& weekOffset);

// Working time (work and driving): 60 hours a calendar week, 48 hours on average over every 26
// calendar weeks; a 60-hour week inside a failed 26-week window becomes class 3.
std::vector<Violation> checkArv1WorkingTime(const std::vector<ActivitySpan>& spans,
                                            const std::int64_t& weekOffset);

}  // namespace ddd::report
