#pragma once

// The Swiss ARV 2 rule set: daily driving (9 hours, no extension days), weekly driving (45
// hours), weekly working time (52 hours, counting availability and breaks under 15 minutes),
// driving without a break and daily rest. Every finding's id begins with "ch.arv2." and its
// severity source is OWN; the classes are the system's own, on the EU scales.

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/Arv1Rules.h"
#include "ddd/report/rules/EuDriving.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// Runs the five ARV 2 checks over the rule-input spans (canonical order).
SwissRuleResult checkArv2Rules(const std::vector<ActivitySpan>& spans,
                               const std::int64_t& weekOffset);

// "ch.arv2.driving.daily" for every day above 9 hours, in the given order.
std::vector<Violation> checkArv2DailyDriving(const std::vector<DrivingDay>& days);
// "ch.arv2.driving.weekly" for every calendar week above 45 hours, in week order.
std::vector<Violation> checkArv2WeeklyDriving(const std::vector<ActivitySpan>& spans,
                                              const std::int64_t& weekOffset);

// The ARV 2 break check's sequence of driving.
struct Arv2BreakTracker : DrivingSequence {
    using DrivingSequence::DrivingSequence;

    // Ends the sequence at `at` with a "ch.arv2.breaks.driving_without_break" finding when it
    // drove more than 4:30:00.
    void closeDrivingPeriod(std::int64_t at);
};

// A break qualifies with 45 minutes; with 30 minutes begun within the first 4:30 of driving;
// or as two parts of 20 minutes each, both begun within the first 4:30.
std::vector<Violation> checkArv2Breaks(const std::vector<ActivitySpan>& spans);

// "ch.arv2.working_time.over_max" for every calendar week above 52 hours of availability,
// work, driving and breaks under 15 minutes, in week order.
std::vector<Violation> checkArv2WorkingTime(const std::vector<ActivitySpan>& spans,
                                            const std::int64_t& weekOffset);

// 11 hours of rest in the 24 hours after each rest, 9 hours three times a calendar week.
std::vector<Violation> checkArv2DailyRest(const std::vector<ActivitySpan>& spans,
                                          const RuleTimeline& timeline);

}  // namespace ddd::report
