/*
 * Applies the ARV 2 limits for driving and breaks and runs the whole ARV 2 rule set. Daily and
 * weekly driving compare totals with fixed limits and borrow the EU severity scales, while the
 * break check walks the spans once and feeds an Arv2BreakTracker, which writes its findings
 * straight into the result list. checkArv2Rules builds the timeline first, since daily driving and
 * daily rest depend on it, and sorts the collected findings at the end.
 */
#include "ddd/report/rules/Arv2Rules.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "ddd/report/rules/EuDriving.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/RuleReferences.h"
#include "ddd/report/rules/SpanSearch.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr std::int64_t kDailyLimit = 32400;       // 9:00:00
constexpr std::int64_t kArvWeeklyLimit = 162000;  // 45:00:00

Violation ownFinding(const RuleReference& reference, const char* rule, std::int64_t value,
                     std::int64_t limit, std::int64_t periodBeg, std::int64_t periodEnd,
                     std::int64_t when, std::int32_t severity) {
    Violation v = buildViolation(reference, rule, value, limit, LimitDirection::max, periodBeg,
                                 periodEnd, when);
    v.severity = severity;
    v.severitySource = OWN;
    return v;
}

}  // namespace

std::vector<Violation> checkArv2DailyDriving(const std::vector<DrivingDay>& days) {
    std::vector<Violation> out;
    for (const DrivingDay& day : days) {
        // Without extension days, a day of 9:30:00 is a finding here even if it is the first long
        // day of its week. Inconsistent days are passed over.
        if (!day.isConsistent() || day.driving <= kDailyLimit) continue;
        out.push_back(ownFinding(refs::chArv2DrivingDaily, "ch.arv2.driving.daily", day.driving,
                                 kDailyLimit, day.start, day.end, day.end,
                                 dailyDrivingSeverity(day.driving, false)));
    }
    return out;
}

std::vector<Violation> checkArv2WeeklyDriving(const std::vector<ActivitySpan>& spans,
                                              const std::int64_t& weekOffset) {
    std::vector<Violation> out;
    const SpanSearch search(spans);
    for (const auto& [w, total] : weeklyDrivingTotals(spans, weekOffset)) {
        if (total <= kArvWeeklyLimit) continue;
        // The finding is dated to the moment the 45 hours were used up, not to the end of the
        // week. For the class, the total is stretched from the 45-hour to the 56-hour scale: 50
        // hours (180000 s) become 224000 s, which is serious.
        out.push_back(ownFinding(refs::chArv2DrivingWeekly, "ch.arv2.driving.weekly", total,
                                 kArvWeeklyLimit, w, w + kWeek,
                                 drivingLimitReachedAt(search, w, w + kWeek, kArvWeeklyLimit),
                                 weeklyDrivingSeverity(total * 56 / 45)));
    }
    return out;
}

void Arv2BreakTracker::closeDrivingPeriod(std::int64_t at) {
    close(at, refs::chArv2Break, "ch.arv2.breaks.driving_without_break", OWN);
}

std::vector<Violation> checkArv2Breaks(const std::vector<ActivitySpan>& spans) {
    std::vector<Violation> out;
    Arv2BreakTracker t(out);
    std::int64_t prevEnd = -1;
    // The open rest run: its start and length (0: none), and what held when it began.
    std::int64_t runStart = 0;
    std::int64_t runLength = 0;
    bool partBefore = false;
    bool withinLimit = false;
    for (const ActivitySpan& s : spans) {
        if (s.start == s.end) continue;
        const bool gap = prevEnd >= 0 && s.start > prevEnd;
        // Must come before the break is examined: closing resets the sequence, so a break after a
        // hole starts with no first part and no driving behind it.
        if (gap) t.closeDrivingPeriod(prevEnd);
        if (s.activity == kActivityBreak) {
            if (!gap && s.start == prevEnd && runLength > 0) {
                runLength += s.end - s.start;
            } else {
                runStart = s.start;
                runLength = s.end - s.start;
                // Both conditions are frozen at the start of the run. The run itself may set
                // firstPartTaken; read live, a 20-minute break span followed directly by another
                // break span would count as its own second part.
                partBefore = t.firstPartTaken;
                withinLimit = t.drivenSeconds <= kBreakLimit;
            }
            // The sequence ends where the break began, not where it became long enough. If the run
            // goes on growing it closes again, which does nothing because no driving has been seen
            // since.
            if (runLength >= 2700) {
                t.closeDrivingPeriod(runStart);
            } else if (runLength >= 1800 && withinLimit) {
                t.closeDrivingPeriod(runStart);
            } else if (partBefore && withinLimit) {
                // Driving 2 hours, 20 minutes of break, 2 hours and 20 minutes again closes here,
                // as the second part began after 14400 s of driving. A shorter second break
                // changes nothing, and the first part stays valid.
                if (runLength >= 1200) t.closeDrivingPeriod(runStart);
            } else if (runLength >= 1200 && withinLimit) {
                t.firstPartTaken = true;
            }
        } else if (s.activity == kActivityDriving) {
            runLength = 0;
            if (!t.drivingSeen) {
                t.drivingSeen = true;
                t.drivingStart = s.start;
            }
            const std::int64_t before = t.drivenSeconds;
            t.drivenSeconds += s.end - s.start;
            if (before <= kBreakLimit && t.drivenSeconds > kBreakLimit) {
                // Goes back to the second at which the limit was reached: with 4 hours driven
                // before, it lies 30 minutes after the start of this span.
                t.limitReachedAt = s.start - before + kBreakLimit;
            }
        } else if (s.activity == kActivityUnknown) {
            // What happened in an unknown span cannot be judged, so the sequence ends before it.
            // Other activities below end only the rest run; the driving adds up across them.
            t.closeDrivingPeriod(s.start);
            runLength = 0;
        } else {
            runLength = 0;
        }
        prevEnd = s.end;
    }
    // Judges the driving still open when the data ends.
    if (prevEnd >= 0) t.closeDrivingPeriod(prevEnd);
    return out;
}

SwissRuleResult checkArv2Rules(const std::vector<ActivitySpan>& spans,
                               const std::int64_t& weekOffset) {
    SwissRuleResult r;
    r.timeline = buildRuleTimeline(spans, weekOffset);
    append(r.violations, checkArv2DailyDriving(assessableDays(r.timeline)));
    append(r.violations, checkArv2WeeklyDriving(spans, weekOffset));
    append(r.violations, checkArv2WorkingTime(spans, weekOffset));
    append(r.violations, checkArv2Breaks(spans));
    append(r.violations, checkArv2DailyRest(spans, r.timeline));
    sortViolations(r.violations);
    return r;
}

}  // namespace ddd::report
