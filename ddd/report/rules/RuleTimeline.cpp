/*
 * Turns a driver's ordered activity spans into rests and the days between them, and supplies the
 * calendar arithmetic for averaging periods. Adjoining break spans are merged into runs, runs of
 * nine hours or more are classified as daily or weekly rests, and the time between two such rests
 * is measured as one day. Days touching the start or end of the data without a rest there are
 * marked as edges. The calendar helpers work on day numbers counted from 1970-01-01 and are
 * independent of the timeline.
 */
#include "ddd/report/rules/RuleTimeline.h"

#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/SpanSearch.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr std::int64_t kWeeklyReduced = 86400;
constexpr std::int64_t kWeeklyRegular = 162000;

// A maximal run of contiguous rest spans with the sums of rest before the first and after the
// last span that is a download's open trailing rest.
struct RestRun {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint32_t filled = 0;
    bool origin5 = false;
    std::int64_t before = 0;
    std::int64_t after = 0;
};

// Spans of zero length are skipped so that they cannot split a run. With 4 hours of rest, an
// assumed 6 and another 5, the run is 15 hours long, before is 4 hours and after is 5. Without an
// assumed span, both equal the full length.
std::vector<RestRun> restRuns(const std::vector<ActivitySpan>& spans) {
    std::vector<RestRun> runs;
    for (const ActivitySpan& s : spans) {
        if (s.start == s.end || s.activity != kActivityBreak) continue;
        if (runs.empty() || s.start != runs.back().end) {
            RestRun run;
            run.start = s.start;
            run.end = s.start;
            runs.push_back(run);
        }
        RestRun& run = runs.back();
        run.end = s.end;
        run.filled |= isFilledSpan(s) ? 1u : 0u;
        if (isAssumedRestSpan(s)) {
            run.origin5 = true;
            // Starts again at each assumed span, so that after holds only the rest following the
            // last one.
            run.after = 0;
        } else {
            run.after += s.end - s.start;
            if (!run.origin5) run.before += s.end - s.start;
        }
    }
    return runs;
}

std::vector<RestPeriod> classifyRests(const std::vector<RestRun>& runs) {
    std::vector<RestPeriod> rests;
    bool haveFirstPart = false;
    std::int64_t firstPartStart = 0;
    std::int64_t firstPartEnd = 0;
    for (const RestRun& run : runs) {
        const std::int64_t length = run.end - run.start;
        RestPeriod p;
        if (length < kNineHours) {
            // Keeps the latest rest of three to under nine hours as a possible first part of a
            // split rest. Such a run is not a rest of its own and stays inside the day; shorter
            // ones leave the remembered part in place.
            if (length >= kThreeHours) {
                haveFirstPart = true;
                firstPartStart = run.start;
                firstPartEnd = run.end;
            }
            continue;
        }
        if (length >= kWeeklyRegular) {
            p.kind = regularWeekly;
        } else if (length >= kWeeklyReduced) {
            // The second part must start within 24 hours of the start of the first. A rest from
            // 10:00 to 13:00 followed by nine hours from 22:00 starts 12 hours later and makes a
            // regular daily rest; without the first part it would be a reduced one.
            p.kind = reducedWeekly;
        } else if (haveFirstPart && run.start - firstPartStart <= kDay) {
            p.kind = regularDaily;
            p.split = 1;
            p.firstPartEnd = firstPartEnd;
        } else {
            p.kind = length >= kElevenHours ? regularDaily : reducedDaily;
        }
        p.start = run.start;
        p.end = run.end;
        p.filled = run.filled;
        p.hasOrigin5 = run.origin5 ? 1 : 0;
        // If part of the run is only assumed, the rest on each side must reach nine hours by
        // itself to count as sound for the day it borders.
        p.restBeforeOk = !run.origin5 || run.before >= kNineHours ? 1 : 0;
        p.restAfterOk = !run.origin5 || run.after >= kNineHours ? 1 : 0;
        rests.push_back(p);
        // A first part serves one rest only and is dropped even when a weekly rest follows.
        haveFirstPart = false;
    }
    return rests;
}

// v marks how far the spans have covered the day so far. A span starting beyond v leaves a hole,
// as does a v short of b at the end: spans 0 to 40 and 50 to 100 in a day of 0 to 100 set
// gapInside.
RuleDay measureDay(const SpanSearch& search, std::int64_t a, std::int64_t b,
                   const std::int64_t& weekOffset) {
    RuleDay day;
    day.start = a;
    day.end = b;
    day.week = weekStart(a, weekOffset);
    std::int64_t v = a;
    bool gap = false;
    search.forEachOverlap(a, b, [&](const ActivitySpan& s) {
        if (s.start > v) gap = true;
        if (s.end > v) v = s.end;
        if (s.activity == kActivityDriving)
            day.driving += std::min(s.end, b) - std::max(s.start, a);
        if (s.activity == kActivityUnknown) day.unknownInside = 1;
    });
    day.gapInside = gap || v < b ? 1 : 0;
    return day;
}

}  // namespace

std::int64_t weekStart(std::int64_t t, const std::int64_t& weekOffset) {
    const std::int64_t d = floorDiv(t + weekOffset, kDay);
    const std::int64_t w = floorMod(d + 3, 7);  // 0 is Monday: day 0 was a Thursday
    // The offset is added to find the local day and taken off again for the result. For t = 0 and
    // offset 3600, d is 0 and w is 3, which gives -262800, the local Monday midnight.
    return (d - w) * kDay - weekOffset;
}

RuleTimeline buildRuleTimeline(const std::vector<ActivitySpan>& spans,
                               const std::int64_t& weekOffset) {
    RuleTimeline timeline;
    if (spans.empty()) return timeline;

    const std::vector<RestRun> runs = restRuns(spans);
    timeline.restBlocks.reserve(runs.size());
    for (const RestRun& run : runs) timeline.restBlocks.push_back({run.start, run.end, run.filled});
    timeline.rests = classifyRests(runs);

    const SpanSearch search(spans);
    const std::int64_t dataEnd = spans.back().end;
    std::int64_t x = spans.front().start;
    bool carried = false;
    bool first = true;
    for (const RestPeriod& r : timeline.rests) {
        // Data that begins with a rest yields no day before it, and the day after that rest is
        // then no edge, because a real rest bounds it.
        if (r.start > x) {
            RuleDay day = measureDay(search, x, r.start, weekOffset);
            day.edge = first ? 1 : 0;
            day.shortRestPartAdjacent = carried || r.restBeforeOk == 0 ? 1 : 0;
            timeline.days.push_back(day);
        }
        x = r.end;
        carried = r.restAfterOk == 0;
        first = false;
    }
    // Time after the last rest has no closing rest, so this day is an edge even if the data holds
    // no rest at all.
    if (x < dataEnd) {
        RuleDay day = measureDay(search, x, dataEnd, weekOffset);
        day.edge = 1;
        day.shortRestPartAdjacent = carried ? 1 : 0;
        timeline.days.push_back(day);
    }
    return timeline;
}

std::vector<DrivingDay> assessableDays(const RuleTimeline& timeline) {
    std::vector<DrivingDay> days;
    for (const RuleDay& d : timeline.days) {
        // Days next to a doubtful rest, marked by shortRestPartAdjacent, are still returned.
        if (d.unknownInside != 0 || d.gapInside != 0 || d.edge != 0) continue;
        days.push_back({d.start, d.end, d.driving, d.week});
    }
    return days;
}

// Counts merged break runs of nine hours or more, weekly rests included. A run is judged when the
// next one begins, so the last needs the check after the loop.
std::int64_t countDailyRests(const std::vector<ActivitySpan>& spans) {
    std::int64_t count = 0;
    bool open = false;
    std::int64_t runStart = 0;
    std::int64_t runEnd = 0;
    for (const ActivitySpan& s : spans) {
        if (s.start == s.end || s.activity != kActivityBreak) continue;
        if (open && s.start == runEnd) {
            runEnd = s.end;
            continue;
        }
        if (open && runEnd - runStart >= kNineHours) ++count;
        open = true;
        runStart = s.start;
        runEnd = s.end;
    }
    if (open && runEnd - runStart >= kNineHours) ++count;
    return count;
}

namespace {

// Weekday of a day number: 0 Thursday, 1 Friday, 2 Saturday, 3 Sunday, 4 Monday ...
std::int64_t weekdayOf(std::int64_t day) { return floorMod(day, 7); }

std::int64_t daysInMonth(std::int32_t year, std::uint32_t month) {
    const std::int32_t nextYear = month == 12 ? year + 1 : year;
    const std::uint32_t nextMonth = month == 12 ? 1 : month + 1;
    return ddd::daysFromCivil(nextYear, nextMonth, 1) - ddd::daysFromCivil(year, month, 1);
}

}  // namespace

// Covers the n days from firstDay; n of zero or less gives 0.
std::int64_t countMondayToSaturday(std::int64_t firstDay, std::int64_t n) {
    std::int64_t count = 0;
    for (std::int64_t d = firstDay; d < firstDay + n; ++d) count += weekdayOf(d) != 3 ? 1 : 0;
    return count;
}

std::int64_t countMondayToFriday(std::int64_t firstDay, std::int64_t n) {
    std::int64_t count = 0;
    for (std::int64_t d = firstDay; d < firstDay + n; ++d) {
        const std::int64_t w = weekdayOf(d);
        count += w != 2 && w != 3 ? 1 : 0;
    }
    return count;
}

bool containsSummerTimeEnd(std::int64_t firstDay, std::int64_t n) {
    for (std::int64_t d = firstDay; d < firstDay + n; ++d) {
        if (weekdayOf(d) != 3) continue;
        const CivilDate date = ddd::civilFromDays(d);
        // October has 31 days, so a Sunday on the 25th or later is its last one.
        if (date.month == 10 && date.day >= 25) return true;
    }
    return false;
}

// Returns k from 3 to 6 if the n days are exactly k calendar months, else 0. Where the target
// month is too short, the day is lowered and one more day is accepted: from 30 November 2022 three
// months lead to 28 February 2023, so both 90 and 91 days give 3.
std::int64_t monthsSpanned(std::int64_t firstDay, std::int64_t n) {
    if (n <= 0) return 0;
    const CivilDate date = ddd::civilFromDays(firstDay);
    for (std::int64_t k = 3; k <= 6; ++k) {
        const std::int64_t monthIndex = static_cast<std::int64_t>(date.month) - 1 + k;
        const auto year = static_cast<std::int32_t>(date.year + monthIndex / 12);
        const auto month = static_cast<std::uint32_t>(monthIndex % 12 + 1);
        const std::int64_t length = daysInMonth(year, month);
        const bool lowered = static_cast<std::int64_t>(date.day) > length;
        const std::int64_t day = lowered ? length : static_cast<std::int64_t>(date.day);
        const std::int64_t dk = ddd::daysFromCivil(year, month, day) - firstDay;
        if (n == dk || (lowered && n == dk + 1)) return k;
    }
    return 0;
}

// Takes the largest of the four allowances. Seven days from a Monday give 1209600 by each of the
// first three counts; five days from a Monday give 864000, 1008000 and 1209600, so the
// Monday-to-Friday count decides. The extra 7200 enters only the count over all days.
std::int64_t averagingAllowance(std::int64_t firstDay, std::int64_t n) {
    if (n <= 0) return 0;
    std::int64_t best = n * 172800 + (containsSummerTimeEnd(firstDay, n) ? 7200 : 0);
    best = std::max(best, countMondayToSaturday(firstDay, n) * 201600);
    best = std::max(best, countMondayToFriday(firstDay, n) * 241920);
    best = std::max(best, monthsSpanned(firstDay, n) * 5261760);
    return best;
}

}  // namespace ddd::report
