/*
 * Runs the EU checks one after another over the same spans and gathers their findings in one
 * result. The rule timeline is built first because several checks read it. Each step fills its own
 * vector, takes what it needs from it and only then moves it into the result. Sorting comes last,
 * after the night-work step has added its findings.
 */
#include "ddd/report/rules/EuRules.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ddd/report/rules/EuDriving.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/timeline/MergedCardData.h"
#include "ddd/report/rules/NightWork.h"

namespace ddd::report {

// The records of found are left moved-from, so read anything needed from them before this call.
void EuRuleResult::appendViolations(std::vector<Violation>& found) {
    violations.insert(violations.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
}

void markWorkingTimeAnnexI(std::vector<Violation>& violations,
                           const std::vector<std::int64_t>& weeks) {
    for (Violation& v : violations) {
        if (v.rule != "eu.2002_15.weekly_working_time.over_60h") continue;
        // A week is recognised by its start, which must equal the finding's periodBeg exactly.
        // Findings of other weeks keep the severity they came with.
        if (std::find(weeks.begin(), weeks.end(), v.periodBeg) == weeks.end()) continue;
        v.severity = verySerious;
        v.severitySource = EU_2016_403_ANNEX_I;
    }
}

namespace detail {

void runNightWorkStep(const std::vector<ActivitySpan>& spans, const EuRuleOptions& options,
                      EuRuleResult& result) {
    // An empty rule list selects the directive's cap, and the night-worker members of the result
    // then keep their defaults.
    if (options.nationalNightRules.empty()) {
        std::vector<Violation> found =
            checkNightWorkDailyCap(spans, result.timeline, options.directiveNight);
        result.appendViolations(found);
        return;
    }
    NationalNightResult national =
        checkNationalNightWork(spans, result.timeline, options.nationalNightRules);
    result.appendViolations(national.violations);
    result.germanYears = std::move(national.germanYears);
    result.driverListed = national.driverListed;
    result.notCheckable = std::move(national.notCheckable);
}

}  // namespace detail

EuRuleResult checkEuRules(const std::vector<ActivitySpan>& spans, const EuRuleOptions& options) {
    EuRuleResult r;
    r.timeline = buildRuleTimeline(spans, options.weekOffset);

    {
        std::vector<ExtensionUse> evidence;
        std::vector<Violation> found = checkDailyDriving(assessableDays(r.timeline), &evidence);
        // Findings and evidence match by index, so this runs before the findings are moved away
        // and sorted. The rule, period start and time copied here let an entry be matched to its
        // finding afterwards.
        for (std::size_t i = 0; i < found.size() && i < evidence.size(); ++i) {
            r.allowances.push_back({found[i].rule, found[i].periodBeg, found[i].when, extension,
                                    evidence[i].allowed, 0, std::move(evidence[i].used)});
        }
        r.appendViolations(found);
    }
    {
        std::vector<Violation> found = checkDrivingBreaks(spans);
        r.appendViolations(found);
    }
    {
        std::vector<Violation> weekly = checkWeeklyDriving(spans, options.weekOffset);
        r.appendViolations(weekly);
        std::vector<Violation> fortnight = checkFortnightDriving(spans, options.weekOffset);
        r.appendViolations(fortnight);
    }
    {
        std::vector<ReducedRestUse> evidence;
        std::vector<Violation> found = checkDailyRest(spans, r.timeline, &evidence);
        for (std::size_t i = 0; i < found.size() && i < evidence.size(); ++i) {
            // Unlike the driving evidence, which passes 0, this entry carries the end of the last
            // weekly rest.
            r.allowances.push_back({found[i].rule, found[i].periodBeg, found[i].when, reducedRest,
                                    evidence[i].allowed, evidence[i].since,
                                    std::move(evidence[i].used)});
        }
        r.appendViolations(found);
    }
    {
        std::vector<Violation> found = checkWeeklyRest(spans, r.timeline, options.weekOffset);
        r.appendViolations(found);
    }
    {
        std::vector<Violation> over60 = checkWeeklyWorkingTime(spans, options);
        AverageWorkingTimeResult average = checkAverageWorkingTime(spans, options);
        // The averaging check supplies the weeks that raise the weekly findings, so both checks
        // must have run, and over60 must still hold its records.
        markWorkingTimeAnnexI(over60, average.weeksOver60);
        r.appendViolations(over60);
        r.appendViolations(average.violations);
        r.averageWindows = std::move(average.windows);
        r.averagingMode = options.averagingMode;
    }
    {
        std::vector<Violation> found = checkWorkingTimeBreaks(spans, r.timeline);
        r.appendViolations(found);
    }
    detail::runNightWorkStep(spans, options, r);
    // Allowances stay in the order found; they refer to findings by key, not by position, so
    // sorting does not break the link.
    sortViolations(r.violations);
    return r;
}

EuRuleResult checkEuRules(const MergedCardData& data, const EuRuleOptions& options) {
    return checkEuRules(data.spans, options);
}

}  // namespace ddd::report
