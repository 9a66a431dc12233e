#pragma once

// The rule engine of the EU rule set: builds the rule timeline once and runs every check of
// Regulation (EC) 561/2006 and Directive 2002/15/EC in a fixed order, then the night-work step,
// and returns all findings sorted by time and rule id with the evidence behind them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/NightRules.h"
#include "ddd/report/rules/NightWorkNational.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/report/rules/WorkingTime.h"

namespace ddd::report {

// What the model build hands to the engine.
struct EuRuleOptions {
    std::int64_t weekOffset = 0;  // seconds east of UTC at which calendar weeks are cut
    // The directive's night-work rule: 00:00-07:00 German time, 10 hours of working time.
    NightRuleParameters directiveNight = directiveNightRuleParameters();
    // The report's national night-work rules; empty unless a company country is set.
    std::vector<NightRuleSelection> nationalNightRules;
    std::int32_t averagingMode = 0;  // of the 48-hour average check; the build sets 0
};

enum AllowanceKind : std::int32_t { extension = 0, reducedRest = 1 };

// The evidence of one daily-driving or daily-rest finding, identified by rule, periodBeg, when.
struct AllowanceEvidence {
    std::string rule;
    std::int64_t periodBeg = 0;
    std::int64_t when = 0;
    std::int32_t kind = extension;
    std::int32_t allowed = 0;  // 2 extended days a week, 3 reduced rests between weekly rests
    std::int64_t since = 0;    // reducedRest: end of the last weekly rest, 0 when none
    std::vector<std::pair<std::int64_t, std::int64_t>> used;

    friend bool operator==(const AllowanceEvidence&, const AllowanceEvidence&) = default;
};

struct EuRuleResult {
    RuleTimeline timeline;
    std::vector<Violation> violations;  // sorted by when, then rule
    std::vector<AverageWindow> averageWindows;
    std::int32_t averagingMode = 0;
    std::vector<AllowanceEvidence> allowances;
    // From the national night-work checks; empty and false when they did not run.
    std::vector<NightWorkerYear> germanYears;
    bool driverListed = false;
    std::vector<NotCheckableNightAverage> notCheckable;

    // Moves every record of found, in order, to the end of violations.
    void appendViolations(std::vector<Violation>& found);
};

struct MergedCardData;

// Runs the EU checks over the rule-input spans: the spans of the merged card data.
EuRuleResult checkEuRules(const MergedCardData& data, const EuRuleOptions& options);
// The same over a span list in canonical order.
EuRuleResult checkEuRules(const std::vector<ActivitySpan>& spans, const EuRuleOptions& options);

// Raises the over-60-hour findings of the listed weeks to class 3 with source
// EU_2016_403_ANNEX_I.
void markWorkingTimeAnnexI(std::vector<Violation>& violations,
                           const std::vector<std::int64_t>& weeks);

namespace detail {
// The night-work step of the engine, run after the working-time checks: the directive's daily
// cap, or the national night-work checks when the options carry national rules (never both).
// Appends to result.violations and fills the night-worker members of the result.
void runNightWorkStep(const std::vector<ActivitySpan>& spans, const EuRuleOptions& options,
                      EuRuleResult& result);
}  // namespace detail

}  // namespace ddd::report
