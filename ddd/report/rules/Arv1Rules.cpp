/*
 * Applies the ARV 1 limits to a driver's activity spans, mostly by running the EU checks and
 * rewriting their findings. checkArv1Rules builds the timeline first, because daily driving,
 * working-time breaks and both rest checks read it, then collects the findings and sorts them.
 * Borrowed findings pass through relabel, which swaps whole ids, or reprefixViolations, which
 * swaps the front of an id; both leave the measured value, the limit and the severity as the EU
 * check set them. Weekly working time alone is calculated here, straight from the spans.
 */
#include "ddd/report/rules/Arv1Rules.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "ddd/report/rules/EuDriving.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/WorkingTime.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

// The EU driving-time checks count exactly as ARV 1 does; only the ids, the references and the
// source of the class differ.
std::vector<Violation> relabel(std::vector<Violation> found,
                               const std::map<std::string, const char*>& ids,
                               const RuleReference& reference) {
    for (Violation& v : found) {
        // An id that is missing from the map stays as it is, although the reference and source are
        // still replaced, so a new id in a borrowed check needs an entry in its caller's map.
        const auto id = ids.find(v.rule);
        if (id != ids.end()) v.rule = id->second;
        v.family = reference.family;
        v.instrument = reference.instrument;
        v.article = reference.article;
        v.severitySource = OWN;
    }
    return found;
}

}  // namespace

std::vector<Violation> reprefixViolations(std::vector<Violation> found, std::string_view oldPrefix,
                                          const RuleReference& reference) {
    for (Violation& v : found) {
        // substr stops at the end of a shorter id, which then simply compares unequal. With
        // "eu.561" as prefix, "eu.561.breaks.driving_without_break" becomes
        // "ch.arv1.breaks.driving_without_break".
        if (std::string_view(v.rule).substr(0, oldPrefix.size()) == oldPrefix) {
            v.rule = "ch.arv1" + v.rule.substr(oldPrefix.size());
        }
        v.family = reference.family;
        v.instrument = reference.instrument;
        v.article = reference.article;
        v.severitySource = OWN;
    }
    return found;
}

std::vector<Violation> checkArv1Breaks(const std::vector<ActivitySpan>& spans) {
    return reprefixViolations(checkDrivingBreaks(spans), "eu.561", refs::chArv1Break);
}

std::vector<Violation> checkArv1WorkBreaks(const std::vector<ActivitySpan>& spans,
                                           const RuleTimeline& timeline) {
    return reprefixViolations(checkWorkingTimeBreaks(spans, timeline), "eu.2002_15",
                              refs::chArv1WorkBreak);
}

std::vector<Violation> checkArv1DailyRest(const std::vector<ActivitySpan>& spans,
                                          const RuleTimeline& timeline) {
    return reprefixViolations(checkDailyRest(spans, timeline), "eu.561", refs::chArv1DailyRest);
}

std::vector<Violation> checkArv1WeeklyRest(const std::vector<ActivitySpan>& spans,
                                           const RuleTimeline& timeline,
                                           const std::int64_t& weekOffset) {
    return reprefixViolations(checkWeeklyRest(spans, timeline, weekOffset), "eu.561",
                              refs::chArv1WeeklyRest);
}

std::vector<Violation> checkArv1DailyDriving(const std::vector<DrivingDay>& days) {
    // Lists both ids that checkDailyDriving can give. Whole ids are mapped because the word order
    // changes too ("daily_driving" to "driving.daily"), which a prefix swap could not do.
    static const std::map<std::string, const char*> ids = {
        {"eu.561.daily_driving", "ch.arv1.driving.daily"},
        {"eu.561.daily_driving.extended", "ch.arv1.driving.daily_extended"}};
    return relabel(checkDailyDriving(days), ids, refs::chArv1DrivingDaily);
}

std::vector<Violation> checkArv1WeeklyDriving(const std::vector<ActivitySpan>& spans,
                                              const std::int64_t& weekOffset) {
    static const std::map<std::string, const char*> ids = {
        {"eu.561.weekly_driving.limit", "ch.arv1.driving.weekly"}};
    return relabel(checkWeeklyDriving(spans, weekOffset), ids, refs::chArv1DrivingWeekly);
}

std::vector<Violation> checkArv1FortnightDriving(const std::vector<ActivitySpan>& spans,
                                                 const std::int64_t& weekOffset) {
    static const std::map<std::string, const char*> ids = {
        {"eu.561.fortnight_driving.limit", "ch.arv1.driving.fortnight"}};
    return relabel(checkFortnightDriving(spans, weekOffset), ids, refs::chArv1DrivingFortnight);
}

std::vector<Violation> checkArv1WorkingTime(const std::vector<ActivitySpan>& spans,
                                            const std::int64_t& weekOffset) {
    std::map<std::int64_t, std::int64_t> weeks;
    for (const ActivitySpan& s : spans) {
        if ((s.activity != kActivityWork && s.activity != kActivityDriving) || s.start >= s.end) {
            continue;
        }
        for (std::int64_t a = s.start; a < s.end;) {
            const std::int64_t w = weekStart(a, weekOffset);
            // Cuts the span at the end of its week so that each week gets its own share: a
            // six-hour span with two hours before the cut adds 7200 to one week and 14400 to the
            // next.
            const std::int64_t c = std::min(s.end, w + kWeek);
            weeks[w] += c - a;
            a = c;
        }
    }

    std::vector<Violation> over60;
    for (const auto& [w, total] : weeks) {
        // 216000 s are 60 hours; a week of exactly 60:00:00 is still allowed.
        if (total <= 216000) continue;
        Violation v = makeViolation("ch.arv1.working_time.over_60h", total, 216000, w, w + kWeek);
        // The classes step up at 65 hours (234000 s) and 70 hours (252000 s). Comparing with one
        // second less makes exactly 65:00:00 serious already.
        v.severity = total > 251999 ? verySerious : total > 233999 ? serious : minor;
        over60.push_back(std::move(v));
    }
    std::vector<Violation> average;
    for (auto it = weeks.begin(); it != weeks.end(); ++it) {
        const std::int64_t w = it->first;
        std::int64_t sum = 0;
        // The window is bounded by date, not by a number of entries: weeks without work have no
        // entry but still take up one of the 26 places, as zero. No window has to start at such a
        // week, since the one from the next working week holds at least as much.
        for (auto in = it; in != weeks.end() && in->first < w + 26 * kWeek; ++in) {
            sum += in->second;
        }
        // 4492800 s are 26 times 48 hours.
        if (sum <= 4492800) continue;
        Violation v =
            makeViolation("ch.arv1.working_time.avg_26w", sum, 4492800, w, w + 26 * kWeek);
        // 5241600 s and 5616000 s are 26 weeks at an average of 56 and 60 hours.
        v.severity = sum > 5615999 ? verySerious : sum > 5241599 ? serious : minor;
        average.push_back(std::move(v));
    }
    // Needs both lists complete, because a failed window may begin up to 25 weeks before the
    // 60-hour week. The window's end is exclusive, so a week that starts right there keeps its own
    // class.
    for (Violation& o : over60) {
        for (const Violation& a : average) {
            if (a.periodBeg <= o.periodBeg && o.periodBeg < a.periodEnd) {
                o.severity = verySerious;
                break;
            }
        }
    }
    append(over60, std::move(average));
    return over60;
}

SwissRuleResult checkArv1Rules(const std::vector<ActivitySpan>& spans,
                               const std::int64_t& weekOffset) {
    SwissRuleResult r;
    r.timeline = buildRuleTimeline(spans, weekOffset);
    const std::vector<DrivingDay> days = assessableDays(r.timeline);
    append(r.violations, checkArv1DailyDriving(days));
    append(r.violations, checkArv1WeeklyDriving(spans, weekOffset));
    append(r.violations, checkArv1FortnightDriving(spans, weekOffset));
    append(r.violations, checkArv1Breaks(spans));
    append(r.violations, checkArv1WorkBreaks(spans, r.timeline));
    append(r.violations, checkArv1DailyRest(spans, r.timeline));
    append(r.violations, checkArv1WeeklyRest(spans, r.timeline, weekOffset));
    append(r.violations, checkArv1WorkingTime(spans, weekOffset));
    // Up to here the findings are grouped by check; sorting gives the order that SwissRuleResult
    // promises.
    sortViolations(r.violations);
    return r;
}

}  // namespace ddd::report
