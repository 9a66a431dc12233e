/*
 * Checks the EU limits for daily, weekly and fortnightly driving and for driving without a break,
 * and supplies totals, severities and limit times that the Swiss rules reuse. Daily driving works
 * on finished driving days, while the weekly and fortnightly checks share weeklyDrivingTotals and
 * use drivingLimitReachedAt to date their findings. The break check is a single pass over the
 * spans in which a BreakTracker gathers driving until a sufficient break, a hole or an unknown
 * span closes the sequence. The spans must come in time order.
 */
#include "ddd/report/rules/EuDriving.h"

#include <algorithm>
#include <string>

#include "ddd/common/Diag.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/SpanSearch.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr std::int64_t kTenHours = 36000;
// 56 hours; the fortnight limit below is 90 hours.
constexpr std::int64_t kWeeklyLimit = 201600;
constexpr std::int64_t kFortnightLimit = 324000;

Violation drivingFinding(const RuleReference& ref, const char* rule, std::int64_t value,
                         std::int64_t limit, std::int64_t periodBeg, std::int64_t periodEnd,
                         std::int64_t when, std::int32_t severity) {
    Violation v =
        buildViolation(ref, rule, value, limit, LimitDirection::max, periodBeg, periodEnd, when);
    v.severity = severity;
    return v;
}

}  // namespace

// Adds up the driving between b and e in order and returns the second at which the limit is used
// up, or e when the driving does not go beyond it. With 198000 s gathered and a limit of 201600 s,
// a two-hour span gives its start plus 3600 s.
std::int64_t drivingLimitReachedAt(const SpanSearch& search, std::int64_t b, std::int64_t e,
                                   std::int64_t limit) {
    std::int64_t acc = 0;
    std::int64_t found = e;
    bool done = false;
    search.forEachOverlap(b, e, [&](const ActivitySpan& s) {
        // The visit goes on after the result is found, so the flag keeps later spans from
        // overwriting it.
        if (done || s.activity != kActivityDriving) return;
        const std::int64_t from = std::max(s.start, b);
        const std::int64_t to = std::min(s.end, e);
        if (from >= to) return;
        if (acc + (to - from) > limit) {
            found = from + (limit - acc);
            done = true;
            return;
        }
        acc += to - from;
    });
    return found;
}

// The steps are 10, 11 and 13:30 hours on a normal day, and 11, 12 and 15 hours on an extended
// one, each included in the higher class. Anything below the first step is minor, so callers must
// test the limit themselves.
std::int32_t dailyDrivingSeverity(std::int64_t seconds, bool extended) {
    const std::int64_t si = extended ? 39600 : 36000;
    const std::int64_t vsi = extended ? 43200 : 39600;
    const std::int64_t msi = extended ? 54000 : 48600;
    if (seconds >= msi) return mostSerious;
    if (seconds >= vsi) return verySerious;
    if (seconds >= si) return serious;
    return minor;
}

std::vector<Violation> checkDailyDriving(const std::vector<DrivingDay>& days,
                                         std::vector<ExtensionUse>* evidence) {
    if (evidence != nullptr) evidence->clear();
    // Extensions go to the earliest long days of a week, so the order decides which day becomes a
    // finding. Sorting a copy makes the result independent of the caller's order.
    std::vector<DrivingDay> sorted = days;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DrivingDay& a, const DrivingDay& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end < b.end;
    });

    std::vector<Violation> out;
    std::map<std::int64_t, std::uint32_t> extensions;
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> extensionDays;
    std::int64_t inconsistent = 0;
    for (const DrivingDay& day : sorted) {
        if (!day.isConsistent()) {
            // An inconsistent day neither becomes a finding nor uses up an extension; those over 9
            // hours are only counted for the log line at the end.
            if (day.driving > kNineHours) ++inconsistent;  // shorter days are skipped anyway
            continue;
        }
        if (day.driving <= kNineHours) continue;
        std::uint32_t& counter = extensions[day.week];
        std::vector<std::pair<std::int64_t, std::int64_t>> usedBefore;
        // Copied before this day is added, so the evidence names only the earlier days that used
        // the allowance.
        if (evidence != nullptr) usedBefore = extensionDays[day.week];
        bool found = false;
        // The first two days over 9 hours in a week use the extensions, even when they also exceed
        // 10 hours. With 9:30, 10:30 and 9:15 hours, the first day passes, the second is an
        // extended finding against 10 hours, and the third is a finding against 9 hours.
        if (counter < 2) {
            ++counter;
            if (evidence != nullptr) extensionDays[day.week].emplace_back(day.start, day.end);
            if (day.driving > kTenHours) {
                out.push_back(drivingFinding(refs::euDailyDriving, "eu.561.daily_driving.extended",
                                             day.driving, kTenHours, day.start, day.end, day.end,
                                             dailyDrivingSeverity(day.driving, true)));
                found = true;
            }
        } else {
            out.push_back(drivingFinding(refs::euDailyDriving, "eu.561.daily_driving", day.driving,
                                         kNineHours, day.start, day.end, day.end,
                                         dailyDrivingSeverity(day.driving, false)));
            found = true;
        }
        // One entry is added per finding, in the same order, so evidence and result can be matched
        // by index.
        if (found && evidence != nullptr) evidence->push_back({2, std::move(usedBefore)});
    }
    if (inconsistent > 0) {
        const std::string text = "rule checks: daily driving: " + std::to_string(inconsistent) +
                                 " day(s) over 9 h not judged: more driving than the day is long "
                                 "(overlapping spans)";
        ddd::app::logDiag(text.c_str());
    }
    return out;
}

std::vector<Violation> checkDailyDriving(const std::vector<DrivingDay>& days) {
    return checkDailyDriving(days, nullptr);
}

// Sums the driving per calendar week, keyed by the start of the week. Weeks without driving have
// no entry, so neighbours in the map need not be consecutive weeks.
std::map<std::int64_t, std::int64_t> weeklyDrivingTotals(const std::vector<ActivitySpan>& spans,
                                                         const std::int64_t& weekOffset) {
    std::map<std::int64_t, std::int64_t> totals;
    for (const ActivitySpan& s : spans) {
        if (s.activity != kActivityDriving || s.start >= s.end) continue;
        std::int64_t a = s.start;
        while (a < s.end) {
            const std::int64_t w = weekStart(a, weekOffset);
            // Ends the piece at the week cut: two hours driven on each side of it add 7200 s to
            // either week.
            const std::int64_t c = std::min(s.end, w + kWeek);
            totals[w] += c - a;
            a = c;
        }
    }
    return totals;
}

// The classes step up at 60, 65 and 70 hours.
std::int32_t weeklyDrivingSeverity(std::int64_t seconds) {
    if (seconds >= 252000) return mostSerious;
    if (seconds >= 234000) return verySerious;
    if (seconds >= 216000) return serious;
    return minor;
}

// The classes step up at 100, 105 and 112:30 hours.
std::int32_t fortnightDrivingSeverity(std::int64_t seconds) {
    if (seconds >= 405000) return mostSerious;
    if (seconds >= 378000) return verySerious;
    if (seconds >= 360000) return serious;
    return minor;
}

std::vector<Violation> checkWeeklyDriving(const std::vector<ActivitySpan>& spans,
                                          const std::int64_t& weekOffset) {
    std::vector<Violation> out;
    const SpanSearch search(spans);
    for (const auto& [w, total] : weeklyDrivingTotals(spans, weekOffset)) {
        if (total <= kWeeklyLimit) continue;
        out.push_back(drivingFinding(refs::euWeeklyDriving, "eu.561.weekly_driving.limit", total,
                                     kWeeklyLimit, w, w + kWeek,
                                     drivingLimitReachedAt(search, w, w + kWeek, kWeeklyLimit),
                                     weeklyDrivingSeverity(total)));
    }
    return out;
}

std::vector<Violation> checkFortnightDriving(const std::vector<ActivitySpan>& spans,
                                             const std::int64_t& weekOffset) {
    std::vector<Violation> out;
    const SpanSearch search(spans);
    const std::map<std::int64_t, std::int64_t> totals = weeklyDrivingTotals(spans, weekOffset);
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        const std::int64_t w = it->first;
        std::int64_t total = it->second;
        const auto next = std::next(it);
        // The next entry counts only if it really is the following week. Pairs overlap, so a week
        // can contribute to two findings: 48, 46 and 46 hours give 94 and 92 hours, both over 90.
        if (next != totals.end() && next->first == w + kWeek) total += next->second;
        if (total <= kFortnightLimit) continue;
        out.push_back(drivingFinding(
            refs::euFortnightDriving, "eu.561.fortnight_driving.limit", total, kFortnightLimit, w,
            w + 2 * kWeek, drivingLimitReachedAt(search, w, w + 2 * kWeek, kFortnightLimit),
            fortnightDrivingSeverity(total)));
    }
    return out;
}

// Reports the sequence if it drove beyond the limit, then resets it either way. The finding runs
// from the first driving to `at` and is dated to limitReachedAt, which the calling loop has to set
// when the sum crosses the limit. Closing an empty sequence has no effect, so callers may close
// repeatedly.
void DrivingSequence::close(std::int64_t at, const RuleReference& reference, const char* rule,
                            std::int32_t severitySource) {
    if (drivingSeen && drivenSeconds > kBreakLimit) {
        Violation v = buildViolation(reference, rule, drivenSeconds, kBreakLimit,
                                     LimitDirection::max, drivingStart, at, limitReachedAt);
        v.severity = drivingWithoutBreakSeverity(drivenSeconds);
        v.severitySource = severitySource;
        out.push_back(std::move(v));
    }
    drivingStart = 0;
    drivenSeconds = 0;
    limitReachedAt = 0;
    firstPartTaken = false;
    drivingSeen = false;
}

void BreakTracker::closeDrivingPeriod(std::int64_t at) {
    close(at, refs::euBreaks, "eu.561.breaks.driving_without_break", EU_2006_22_ANNEX_III);
}

std::vector<Violation> checkDrivingBreaks(const std::vector<ActivitySpan>& spans) {
    std::vector<Violation> out;
    BreakTracker tracker(out);
    std::int64_t prevEnd = -1;
    std::int64_t breakStart = 0;
    std::int64_t breakLength = 0;  // 0: no open break
    bool partBefore = false;
    for (const ActivitySpan& s : spans) {
        if (s.start == s.end) continue;
        bool gap = false;
        // A hole in the data ends the sequence where the known data stops, and the flag keeps the
        // next break from joining one before the hole.
        if (prevEnd >= 0 && s.start > prevEnd) {
            tracker.closeDrivingPeriod(prevEnd);
            gap = true;
        }
        const std::int64_t length = s.end - s.start;
        switch (s.activity) {
            case kActivityBreak:
                if (!gap && s.start == prevEnd && breakLength > 0) {
                    breakLength += length;
                } else {
                    breakStart = s.start;
                    breakLength = length;
                    // Remembers whether a first part was taken before this run. Otherwise
                    // adjoining break spans of 20 and 15 minutes would qualify on their own: the
                    // first would set the flag and the total of 35 minutes would pass as a second
                    // part.
                    partBefore = tracker.firstPartTaken;
                }
                if (breakLength >= 2700) {
                    tracker.closeDrivingPeriod(breakStart);
                } else if (breakLength >= 1800 && partBefore) {
                    // The order of the parts matters: 15 minutes and later 30 close the sequence,
                    // but 30 and later 15 do not, since the second then only reaches the branch
                    // for a first part.
                    tracker.closeDrivingPeriod(breakStart);
                } else if (breakLength >= 900) {
                    tracker.firstPartTaken = true;
                }
                break;
            case kActivityDriving: {
                if (!tracker.drivingSeen) {
                    tracker.drivingSeen = true;
                    tracker.drivingStart = s.start;
                }
                const std::int64_t before = tracker.drivenSeconds;
                tracker.drivenSeconds += length;
                // True for just one span of a sequence, the one in which the sum passes the limit;
                // later driving leaves the recorded time alone.
                if (before <= kBreakLimit && tracker.drivenSeconds > kBreakLimit) {
                    tracker.limitReachedAt = s.start - before + kBreakLimit;
                }
                breakLength = 0;
                break;
            }
            case kActivityUnknown:
                tracker.closeDrivingPeriod(s.start);
                breakLength = 0;
                break;
            // Other activities interrupt a break but not the sequence, so driving before and after
            // them is added together.
            default:
                breakLength = 0;
                break;
        }
        prevEnd = s.end;
    }
    // No break follows the last driving in the data, so it is judged here, up to the end of the
    // last span.
    if (prevEnd >= 0) tracker.closeDrivingPeriod(prevEnd);
    return out;
}

}  // namespace ddd::report
