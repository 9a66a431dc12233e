/*
 * Measures how far the driving, working and rest allowances are used up at a reference time. The
 * spans first become a sorted timeline without overlaps, on which the later steps rely. One pass
 * keeps running counters for driving and work since the last sufficient break, another finds the
 * latest weekly rest, and window sums cover the shift, the week and two weeks.
 */
#include "ddd/report/model/Forecasts.h"

#include <algorithm>

#include "ddd/report/timeline/GermanTime.h"

namespace ddd::report {
namespace {

struct Piece {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint32_t activity = 0;
};

// Sorts by start, the longer span first on a tie, and lets each span begin no earlier than the
// previous piece ends; a span with nothing left is dropped. Spans of 0 to 100 and 50 to 150 become
// 0 to 100 and 100 to 150.
std::vector<Piece> overlapFree(const std::vector<ActivitySpan>& spans) {
    std::vector<ActivitySpan> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ActivitySpan& a, const ActivitySpan& b) {
                         return a.start != b.start ? a.start < b.start : a.end > b.end;
                     });
    std::vector<Piece> out;
    out.reserve(sorted.size());
    for (const ActivitySpan& s : sorted) {
        const std::int64_t start = out.empty() ? s.start : std::max(s.start, out.back().end);
        if (start >= s.end) continue;
        out.push_back({start, s.end, s.activity});
    }
    return out;
}

bool isDrivingOrWork(std::uint32_t a) { return a == kActivityDriving || a == kActivityWork; }

std::int64_t windowSum(const std::vector<Piece>& timeline, std::int64_t from, std::int64_t ref,
                       bool withWork) {
    std::int64_t sum = 0;
    for (const Piece& p : timeline) {
        // Only a sorted timeline allows this early exit. The max below turns a piece that ends
        // before the window into 0.
        if (p.start >= ref) break;
        const bool counts =
            p.activity == kActivityDriving || (withWork && p.activity == kActivityWork);
        if (!counts) continue;
        sum += std::max<std::int64_t>(0, std::min(p.end, ref) - std::max(p.start, from));
    }
    return sum;
}

}  // namespace

std::vector<Forecast> buildForecasts(const std::vector<ActivitySpan>& spans,
                                     const std::vector<WorkShift>& shifts, std::int64_t reference) {
    if (shifts.empty() || spans.empty()) return {};
    const std::int64_t ref = reference > 0 ? reference : shifts.back().end;
    const std::int64_t lastBegin = shifts.back().begin;
    const std::vector<Piece> timeline = overlapFree(spans);

    std::int64_t driving = 0, drivingBreak = 0, working = 0, workingBreak = 0;
    for (const Piece& p : timeline) {
        if (p.start >= ref) break;
        const std::int64_t len = std::min(p.end, ref) - p.start;
        if (len <= 0) continue;
        if (p.activity == kActivityDriving) {
            driving += len;
            drivingBreak = 0;
        } else if (p.activity == kActivityWork) {
            drivingBreak = 0;
        } else {
            // Three hours of driving, 30 minutes of rest and another hour of driving leave 14400
            // on the counter, because 1800 is below 2700 and the new driving sets the break back
            // to 0.
            drivingBreak += len;
            if (drivingBreak >= 2700) driving = 0;
        }
        if (isDrivingOrWork(p.activity)) {
            working += len;
            workingBreak = 0;
        } else {
            workingBreak += len;
            if (workingBreak >= 900) working = 0;
        }
    }

    const std::int64_t weekStart = germanWeekStartUtc(ref);
    std::int64_t previousWeek = germanDayStartUtc(weekStart);
    // Steps back day by day: an hour before a day's start lies in the day before, even when a
    // clock change makes that day 23 or 25 hours long. Subtracting 7 * 86400 would miss midnight
    // in such a week.
    for (int i = 0; i < 7; ++i) previousWeek = germanDayStartUtc(previousWeek - 3600);

    // Contiguous rests; a group of 24 hours or more counts as a weekly rest.
    bool groupOpen = false;
    std::int64_t groupStart = 0, groupEnd = 0;
    bool weeklyFound = false;
    std::int64_t weeklyEnd = 0;
    auto closeGroup = [&] {
        if (groupOpen && groupEnd - groupStart >= 86400) {
            // A later group overwrites an earlier one, so the most recent weekly rest counts.
            weeklyFound = true;
            weeklyEnd = groupEnd;
        }
    };
    for (const Piece& p : timeline) {
        if (p.start >= ref) break;
        if (std::min(p.end, ref) - p.start <= 0 || p.activity != kActivityBreak) continue;
        if (groupOpen && p.start <= groupEnd) {
            groupEnd = std::max(groupEnd, std::min(p.end, ref));
        } else {
            closeGroup();
            groupOpen = true;
            groupStart = p.start;
            groupEnd = std::min(p.end, ref);
        }
    }
    // The last group is still open when the loop ends.
    closeGroup();
    std::int64_t sinceWeekly = 0;
    if (weeklyFound) {
        sinceWeekly = ref - weeklyEnd;
    } else if (!timeline.empty()) {
        sinceWeekly = ref - timeline.front().start;
    }

    const bool anyCrew =
        std::any_of(shifts.begin(), shifts.end(), [](const WorkShift& s) { return s.crew; });
    std::vector<Forecast> out;
    auto add = [&](std::int64_t max, std::int64_t val) {
        out.push_back({max, std::clamp<std::int64_t>(val, 0, max), ref});
    };
    add(16200, driving);
    add(21600, working);
    add(36000, windowSum(timeline, lastBegin, ref, false));
    add(54000, ref - lastBegin);
    // A last shift begun 16 hours ago gives 57600: capped to 54000 in the entry above, kept whole
    // in this one.
    if (anyCrew) add(75600, ref - lastBegin);
    add(201600, windowSum(timeline, weekStart, ref, false));
    add(216000, windowSum(timeline, weekStart, ref, true));
    add(324000, windowSum(timeline, previousWeek, ref, false));
    add(518400, sinceWeekly);
    return out;
}

}  // namespace ddd::report
