/*
 * Checks a driver's night-work rules entry by entry and gathers the findings in one result. For an
 * entry on the German night-worker basis it first builds a calendar of local days with prefix sums
 * and yearly night counts, then cuts the timeline's measured days into windows of up to 24 hours.
 * A window is held against the daily limit first, and against the average only when it keeps that
 * limit. Other entries go to checkNightRulePeriods. The spans must be in time order, since
 * addWorkSeconds and the calendar find their first span by binary search.
 */
#include "ddd/report/rules/NightWorkNational.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ddd/report/rules/NightWork.h"
#include "ddd/report/rules/RuleBasics.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr tz::Zone kGermanTime{1, true};
// Matches the -35 at which the calendar loop starts. It exceeds both a month and the 27 days a
// four-week period can reach beyond a day, so both kinds of averaging period lie whole inside the
// calendar for a day of the data.
constexpr std::int64_t kCalendarMargin = 3024000;  // 35 days

// Index of the last calendar day whose start is at or before t; 0 when t is before all.
std::size_t dayIndexAt(const NightWorkerCalendar& c, std::int64_t t) {
    // The days must be ascending by dayStart. The search finds the first day that starts after t,
    // and the day before it is the answer; a t exactly at midnight belongs to the day that begins.
    const auto it =
        std::upper_bound(c.days.begin(), c.days.end(), t,
                         [](std::int64_t v, const NightCalendarDay& d) { return v < d.dayStart; });
    return it == c.days.begin() ? 0 : static_cast<std::size_t>(it - c.days.begin()) - 1;
}

std::int64_t nightWorkInWindow(const NightWorkerCalendar& c, std::int64_t t, std::int64_t u) {
    const std::size_t dt = dayIndexAt(c, t);
    const std::size_t du = dayIndexAt(c, u);
    std::int64_t night = 0;
    // Starts one day early because a night can run past midnight: at 02:00 a night from 23:00 to
    // 06:00 still belongs to the previous calendar day.
    for (std::size_t i = dt == 0 ? 0 : dt - 1; i <= du && i < c.days.size(); ++i) {
        const std::int64_t a = std::max(t, c.days[i].nightStart);
        const std::int64_t b = std::min(u, c.days[i].nightEnd);
        if (a < b) addWorkSeconds(*c.spans, a, b, night);
    }
    return night;
}

// A listed driver qualifies for every window, even one without night work. Anyone else needs a
// status reached at or before t and more than the trigger of night work in this very window. The
// year is that of the day on which the window starts, so a status does not carry over into the
// next year.
bool isNightWorker(const NightWorkerCalendar& c, std::int64_t t, std::int64_t u) {
    if (c.driverListed) return true;
    const NightCalendarDay& day = c.days[dayIndexAt(c, t)];
    const auto year = c.years.find(day.year);
    if (year == c.years.end() || year->second.workerFrom == 0 || year->second.workerFrom > t) {
        return false;
    }
    return nightWorkInWindow(c, t, u) > c.rule->trigger;
}

// Differences of the calendar's prefix sums over the days [a, b).
struct Sums {
    std::int64_t work;
    std::int64_t workingDays;
    std::int64_t incomplete;
};

// a and b are day indices with a <= b <= days.size(); the leading 0 of the sum arrays makes b ==
// size valid.
Sums sumsOf(const NightWorkerCalendar& c, std::size_t a, std::size_t b) {
    return {c.workSums[b] - c.workSums[a], c.workingDays[b] - c.workingDays[a],
            c.incompleteDays[b] - c.incompleteDays[a]};
}

// Judges a window of more than the average against the calendar month and every four weeks
// that hold its day.
void judgeAverage(const NightWorkerCalendar& c, std::int64_t t, std::int64_t u, std::int64_t work,
                  NationalNightResult& out) {
    const NationalNightRule& r = *c.rule;
    const std::size_t n = c.days.size();
    const std::size_t d = dayIndexAt(c, t);
    std::size_t m0 = d;
    std::size_t m1 = d + 1;
    while (m0 > 0 && c.days[m0 - 1].month == c.days[d].month) --m0;
    while (m1 < n && c.days[m1].month == c.days[d].month) ++m1;
    const Sums month = sumsOf(c, m0, m1);
    // Comparing with a product avoids dividing by a count of zero. With an average of 8 hours, 24
    // working days allow 192 hours, and exactly 192 is still within it.
    const bool monthExceeded = month.work > month.workingDays * r.average;

    bool allExceeded = monthExceeded;
    // Unrecorded time could only add work, so an excess stands despite incomplete days, while
    // staying within the average counts only when the period's working days are fully recorded.
    bool metSomewhere = !monthExceeded && month.incomplete == 0;
    // Tries each run of 28 calendar days that holds day d, with its first day moving from d - 27
    // to d.
    for (std::size_t a = d >= 27 ? d - 27 : 0; a <= d && a + 27 < n; ++a) {
        const Sums weeks = sumsOf(c, a, a + 28);
        const bool exceeded = weeks.work > weeks.workingDays * r.average;
        allExceeded = allExceeded && exceeded;
        metSomewhere = metSomewhere || (!exceeded && weeks.incomplete == 0);
    }
    // One period within the average is enough to prevent a finding. If that period has incomplete
    // days and no complete one is met either, the window is reported as not checkable.
    if (allExceeded) {
        out.violations.push_back(
            makeNationalNightViolation(r, ".daily_average", work, r.average, t, u));
    } else if (!metSomewhere) {
        out.notCheckable.push_back({r.ruleId, t, u, work, "average_period_incomplete"});
    }
}

void checkGerman(const std::vector<ActivitySpan>& spans, const RuleTimeline& timeline,
                 const NightRuleSelection& e, NationalNightResult& out) {
    const NationalNightRule& r = *e.rule;
    const NightWorkerCalendar c = buildNightWorkerCalendar(
        spans, r, e.driverListed, e.parameters.windowStart, e.parameters.windowEnd);
    out.driverListed = e.driverListed;
    out.germanYears.clear();
    for (const auto& [year, entry] : c.years) out.germanYears.push_back(entry);

    for (const RuleDay& day : timeline.days) {
        // Without a known beginning, end and content of the day, its 24-hour windows cannot be
        // placed or summed.
        if (day.unknownInside || day.gapInside || day.edge) continue;
        if (day.start < e.from || day.start >= e.to || day.start >= day.end) continue;
        // Windows follow each other from the start of the day and the last is cut at its end: a
        // day of 30 hours gives one of 24 and one of 6. Only the day's start is tested against the
        // entry's period, so a window may reach beyond it.
        for (std::int64_t t = day.start; t < day.end; t += kDay) {
            const std::int64_t u = std::min(t + kDay, day.end);
            if (!isNightWorker(c, t, u)) continue;
            std::int64_t work = 0;
            addWorkSeconds(spans, t, u, work);
            if (work > e.parameters.limit) {
                out.violations.push_back(
                    makeNationalNightViolation(r, ".daily_cap", work, e.parameters.limit, t, u));
                continue;
            }
            // An agreed limit replaces the average.
            if (e.agreedLimitApplied || work <= r.average) continue;
            judgeAverage(c, t, u, work, out);
        }
    }
}

}  // namespace

// Skips to the first span ending after from and clips each working span to the interval: work from
// 100 to 200 adds 50 to [150, 400). The total is added to, not reset, so callers start it at 0.
void addWorkSeconds(const std::vector<ActivitySpan>& spans, std::int64_t from, std::int64_t to,
                    std::int64_t& total) {
    auto it = std::partition_point(spans.begin(), spans.end(),
                                   [from](const ActivitySpan& s) { return s.end <= from; });
    for (; it != spans.end() && it->start < to; ++it) {
        if (it->activity != kActivityWork && it->activity != kActivityDriving) continue;
        const std::int64_t a = std::max(it->start, from);
        const std::int64_t b = std::min(it->end, to);
        if (a < b) total += b - a;
    }
}

NightWorkerCalendar buildNightWorkerCalendar(const std::vector<ActivitySpan>& spans,
                                             const NationalNightRule& rule, bool listed,
                                             std::int32_t windowStart, std::int32_t windowEnd) {
    NightWorkerCalendar c;
    // Only the addresses are kept, so spans and rule must outlive the calendar.
    c.spans = &spans;
    c.rule = &rule;
    c.driverListed = listed;
    const CivilTime first = toLocalTime(kGermanTime, spans.front().start);
    const std::int64_t lastEnd = spans.back().end;
    // The wrap into 0 to 1439 handles nights across midnight: 1380 to 360 gives a length of 420
    // and an end minute of 1800, which the lambda below turns into 06:00 of the next day.
    const std::int32_t nightLength = ((windowEnd - windowStart) % 1440 + 1440) % 1440;
    const std::int32_t nightEndMinute = windowStart + nightLength;
    const auto at = [&](std::int64_t dayNumber, std::int32_t minute) {
        const std::int64_t day = dayNumber + minute / 1440;
        const std::int32_t m = minute % 1440;
        return localToUtc(kGermanTime, first.year, first.month, static_cast<std::int32_t>(day),
                          m / 60, m % 60);
    };

    for (std::int64_t k = -35;; ++k) {
        const std::int64_t dayNumber = static_cast<std::int64_t>(first.day) + k;
        NightCalendarDay d;
        d.dayStart = at(dayNumber, 0);
        if (d.dayStart > lastEnd + kCalendarMargin) break;
        // Taken from the next local midnight rather than by adding 86400, because a day with a
        // clock change is not 24 hours long.
        d.dayEnd = at(dayNumber + 1, 0);
        const CivilTime civil = toLocalTime(kGermanTime, d.dayStart + 3600);
        d.year = civil.year;
        d.month = static_cast<std::int32_t>(civil.month);
        const std::int64_t days = daysFromCivil(civil.year, civil.month, civil.day);
        // Day 0 was a Thursday, so the shift by 3 makes Monday 0 and Sunday 6; the second
        // remainder keeps days before 1970 in range.
        d.workingDay = ((days + 3) % 7 + 7) % 7 != 6;
        addWorkSeconds(spans, d.dayStart, d.dayEnd, d.work);
        std::int64_t known = 0;
        for (auto it =
                 std::partition_point(spans.begin(), spans.end(),
                                      [&](const ActivitySpan& s) { return s.end <= d.dayStart; });
             it != spans.end() && it->start < d.dayEnd; ++it) {
            if (it->activity == kActivityUnknown) continue;
            known += std::max<std::int64_t>(
                0, std::min(it->end, d.dayEnd) - std::max(it->start, d.dayStart));
        }
        // Days in the margin outside the data have no spans and so count as not recorded.
        d.fullyRecorded = known == d.dayEnd - d.dayStart;
        d.nightStart = at(dayNumber, windowStart);
        d.nightEnd = at(dayNumber, nightEndMinute);
        addWorkSeconds(spans, d.nightStart, d.nightEnd, d.nightWork);
        c.days.push_back(d);
    }

    // Each array starts with 0, so the sum over days [a, b) is entry b minus entry a. Work of 5, 7
    // and 0 on working days gives 0, 5, 12, 12, and the last two days hold 12 - 5 = 7.
    c.workSums.assign(1, 0);
    c.workingDays.assign(1, 0);
    c.incompleteDays.assign(1, 0);
    for (const NightCalendarDay& d : c.days) {
        c.workSums.push_back(c.workSums.back() + (d.workingDay ? d.work : 0));
        c.workingDays.push_back(c.workingDays.back() + (d.workingDay ? 1 : 0));
        c.incompleteDays.push_back(c.incompleteDays.back() +
                                   (d.workingDay && !d.fullyRecorded ? 1 : 0));
    }

    const std::int32_t lastYear = toLocalTime(kGermanTime, lastEnd).year;
    for (std::int32_t y = first.year; y <= lastYear; ++y) c.years[y] = NightWorkerYear{y, 0, 0};
    for (const NightCalendarDay& d : c.days) {
        if (d.nightWork <= rule.trigger) continue;
        const auto year = c.years.find(d.year);
        if (year == c.years.end()) continue;
        // Equality holds once per year, so later nights leave workerFrom alone. The night that
        // completes the count is not judged by it, as the status begins at that night's end.
        if (++year->second.nights == static_cast<std::uint32_t>(rule.statusNights)) {
            year->second.workerFrom = d.nightEnd;
        }
    }
    return c;
}

Violation makeNationalNightViolation(const NationalNightRule& rule, const char* suffix,
                                     std::int64_t value, std::int64_t limit, std::int64_t begin,
                                     std::int64_t end) {
    const std::string id = std::string(rule.ruleId) + suffix;
    Violation v = buildViolation(RuleReference{rule.ruleId, rule.instrument, rule.article},
                                 id.c_str(), value, limit, LimitDirection::max, begin, end, end);
    // Whole seconds make these limits inclusive: 46800 (13:00:00) is very serious, 39600
    // (11:00:00) serious and 39599 minor. This replaces whatever class buildViolation set.
    if (value > 46799) {
        v.severity = verySerious;
    } else if (value > 39599) {
        v.severity = serious;
    } else {
        v.severity = minor;
    }
    v.severitySource = v.severity == minor ? OWN : EU_2016_403_ANNEX_I;
    return v;
}

NationalNightResult checkNationalNightWork(const std::vector<ActivitySpan>& spans,
                                           const RuleTimeline& timeline,
                                           const std::vector<NightRuleSelection>& list) {
    NationalNightResult out;
    for (const NightRuleSelection& e : list) {
        if (e.basis == NightRuleBasis::germanNightWorker && e.rule != nullptr) {
            // The calendar reads the first and last span, so empty data must not reach it.
            if (!spans.empty()) checkGerman(spans, timeline, e, out);
            continue;
        }
        // The entry is passed as a list of one, which keeps the findings in the order of the rule
        // list.
        std::vector<Violation> found = checkNightRulePeriods(
            spans, timeline, std::vector<NightRulePeriod>{static_cast<const NightRulePeriod&>(e)});
        out.violations.insert(out.violations.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
    }
    return out;
}

}  // namespace ddd::report
