#pragma once

// The rest checks of Regulation (EC) 561/2006: the daily rest in every 24 hours after a rest
// (11 hours, reduced 9 hours at most three times between weekly rests, split 3 + 9 hours; in
// multi-manning 9 hours within 30 hours), the
// start of the weekly rest no later than six 24-hour periods after the previous one, and two
// reduced weekly rests in consecutive calendar weeks. Also the severity bands of rest and
// break findings.

#include <cstdint>
#include <utility>
#include <vector>

#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/SpanSearch.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/report/timeline/ActivitySpan.h"

namespace ddd::report {

// Bit 14 of a change word while the card is inserted: the driver is part of a crew.
inline constexpr std::uint16_t kCrewFlag = 0x4000;
// The window within which a driver in multi-manning must have taken a daily rest of 9 hours.
inline constexpr std::int64_t kMultiManningRestWindow = 108000;

// Whether the duty in [from, to) is driven in multi-manning: some of its spans of availability,
// work or driving with the card inserted carry the crew flag, and every such span that starts an
// hour or more after the duty's first one does.
bool dutyInMultiManning(const SpanSearch& spans, std::int64_t from, std::int64_t to);

// A daily-rest finding judged over the multi-manning window (its period lasts 30 hours).
bool isMultiManningRestFinding(const Violation& v);

// Evidence of one daily-rest finding: the reduced daily rests counted since the last weekly
// rest (whose end is `since`, 0 when none is known).
struct ReducedRestUse {
    std::int32_t allowed = 3;
    std::int64_t since = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> used;

    friend bool operator==(const ReducedRestUse&, const ReducedRestUse&) = default;
};

// "eu.561.daily_rest.*" findings in the order of the rest periods they follow. A given
// evidence vector is cleared and gets one entry per finding. The 24 hours after a rest become 30
// hours, with 9 hours of rest required and no reduction counted, when the duty that follows the
// rest (up to the next rest period, at most 30 hours) is driven in multi-manning.
std::vector<Violation> checkDailyRest(const std::vector<ActivitySpan>& spans,
                                      const RuleTimeline& timeline,
                                      std::vector<ReducedRestUse>* evidence);
std::vector<Violation> checkDailyRest(const std::vector<ActivitySpan>& spans,
                                      const RuleTimeline& timeline);

// Severity classes 1 (MI) to 3 (VSI) of a rest or of the driving done without a break.
std::int32_t splitRestSeverity(std::int64_t seconds);
std::int32_t reducedRestSeverity(std::int64_t seconds);
std::int32_t regularRestSeverity(std::int64_t seconds);
std::int32_t drivingWithoutBreakSeverity(std::int64_t seconds);

// The late weekly rests ("eu.561.weekly_rest.start_late") in the order of their cases, then the
// reduced pairs ("eu.561.weekly_rest.second_reduced_in_pair") in week order.
std::vector<Violation> checkWeeklyRest(const std::vector<ActivitySpan>& spans,
                                       const RuleTimeline& timeline,
                                       const std::int64_t& weekOffset);

// Appends the late-start finding for the stretch [from, to) between the end of one weekly rest
// (or of the data's first rest block) and the start of the next (or the data end).
void addWeeklyRestStartLate(std::vector<Violation>& out, std::int64_t from, std::int64_t to);

}  // namespace ddd::report
