/*
 * Counts tolerance-based infringements from a driver's shifts and activity spans and returns them
 * as one flat list of coded findings. Each counting step walks the shifts or spans on its own and
 * appends to the shared output vector, so the order of the calls at the end fixes the order of the
 * result. Shift steps look up their spans through one common search object, while the weekly step
 * reads the span list directly and groups it by German calendar week. Times are handled in seconds
 * and reported in whole minutes; thresholds such as 36060 are the limit plus one full minute.
 */
#include "ddd/report/model/CommonCounting.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/rules/SpanSearch.h"
#include "ddd/report/model/WeeklyRestFindings.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

bool isWorking(const ActivitySpan& s) {
    return s.activity == kActivityWork || s.activity == kActivityDriving;
}

// Rounds towards minus infinity where plain division rounds towards zero: -1 by 7 gives -1, not 0.
// Day and week numbers of times before 1970 depend on this.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

void add(std::vector<CommonFinding>& out, std::int32_t code, std::int64_t when, std::int64_t val,
         std::int64_t lim, std::int32_t lvl) {
    out.push_back(CommonFinding{code, when, val, lim, lvl});
}

// 200801: driving of a shift of 10:01 or more.
void countLongDriving(const std::vector<WorkShift>& shifts, const SpanSearch& spans,
                      const AnalysisParameters& p, std::vector<CommonFinding>& out) {
    for (const WorkShift& shift : shifts) {
        if (shift.drivingSeconds < 36060) continue;
        // Ends as the start of the last driving span visited, and stays the shift's begin if there
        // is none.
        std::int64_t when = shift.begin;
        spans.forEachStartingIn(shift.begin, shift.end, [&](const ActivitySpan& s) {
            if (s.activity == kActivityDriving) when = s.start;
        });
        const std::int64_t val = shift.drivingSeconds / 60;
        const double x = static_cast<double>(val - 600) / 600.0;
        // The bounds belong to the lower level: 660 minutes give x = 0.1 and level 3, 661 minutes
        // give level 4, and anything above 900 minutes gives level 6.
        const std::int32_t lvl = x <= p.drivingLevel3Excess   ? 3
                                 : x <= p.drivingLevel4Excess ? 4
                                 : x <= p.drivingLevel5Excess ? 5
                                                              : 6;
        add(out, 200801, when, val, 600, lvl);
    }
}

// Seconds of [la, lb) (German local seconds) that fall between 01:00 and 09:00 of a local day.
std::int64_t nightSeconds(std::int64_t la, std::int64_t lb) {
    std::int64_t total = 0;
    for (std::int64_t day = floorDiv(la, 86400) * 86400 - 86400; day <= lb; day += 86400) {
        // Clips the span to this day's window. A span from 22:00 to 06:00 gets nothing from its
        // first day and 01:00 to 06:00 from the second, so 18000 seconds.
        const std::int64_t from = std::max(la, day + 3600);
        const std::int64_t to = std::min(lb, day + 32400);
        if (to > from) total += to - from;
    }
    return total;
}

// 201701: a shift of 10:01 or more of working time with enough night work.
void countNightShifts(const std::vector<WorkShift>& shifts, const SpanSearch& spans,
                      const AnalysisParameters& p, std::vector<CommonFinding>& out) {
    for (const WorkShift& shift : shifts) {
        const std::int64_t working = shift.drivingSeconds + shift.workSeconds;
        if (working < 36060) continue;
        std::int64_t night = 0;
        spans.forEachOverlap(shift.begin, shift.end, [&](const ActivitySpan& s) {
            // Breaks and availability inside the night do not count; working spans are cut to the
            // shift before they are measured.
            if (!isWorking(s)) return;
            const std::int64_t a = std::max(s.start, shift.begin);
            const std::int64_t b = std::min(s.end, shift.end);
            if (b <= a) return;
            // Each end gets the offset valid at its own instant, so the night is measured on the
            // wall clock: a span across the spring change comes out an hour longer than it lasted.
            night += nightSeconds(a + germanOffsetAt(a), b + germanOffsetAt(b));
        });
        if (night / 60 < p.nightDutyMinutes) continue;
        const std::int64_t val = working / 60;
        // Levels 2 and 3 are not used for this code; 659 minutes give level 1 and 660 give level
        // 4.
        const std::int32_t lvl = val < p.nightDutyLevel4Minutes   ? 1
                                 : val < p.nightDutyLevel5Minutes ? 4
                                                                  : 5;
        add(out, 201701, shift.end, val, 600, lvl);
    }
}

// 200807: more than 4:30 of driving before a break of 45 minutes (or 15 then 30).
void countMissingBreaks(const std::vector<WorkShift>& shifts, const SpanSearch& spans,
                        const AnalysisParameters& p, std::vector<CommonFinding>& out) {
    for (const WorkShift& shift : shifts) {
        std::int64_t driving = 0;
        // Break time collected since the last driving or other work. Consecutive break and
        // availability spans add up; anything else sets it back to zero.
        std::int64_t pause = 0;
        // Remembers that a part of at least 15 minutes was taken. Driving does not clear it, so a
        // later 30 minutes can complete the break.
        bool split = false;
        std::int64_t lastDriving = 0;
        const auto report = [&] {
            const std::int64_t val = driving / 60;
            const std::int64_t excess = val - 270;
            const std::int32_t lvl = excess < p.breakLevel4Excess   ? 3
                                     : excess < p.breakLevel5Excess ? 4
                                                                    : 5;
            add(out, 200807, lastDriving, val, 270, lvl);
        };
        spans.forEachStartingIn(shift.begin, shift.end, [&](const ActivitySpan& s) {
            const std::int64_t length = s.end - s.start;
            if (s.activity == kActivityDriving) {
                driving += length;
                pause = 0;
                lastDriving = s.start;
            } else if (s.activity == kActivityBreak || s.activity == kActivityAvailability) {
                pause += length;
                // Example: 2:00 driving, 15 minutes break, 2:30 driving, 30 minutes break. The
                // first break sets split, the second reaches 1800 with split set, and driving
                // stands at exactly 16200, so nothing is reported and the count starts afresh.
                if (pause >= 2700 || (pause >= 1800 && split)) {
                    if (driving > 16200) report();
                    driving = 0;
                    pause = 0;
                    split = false;
                } else if (pause >= 900) {
                    split = true;
                }
            } else {
                pause = 0;
            }
        });
        // Driving after the last sufficient break has no later break to trigger the check, so it
        // is checked once more at the end of the shift.
        if (driving > 16200) report();
    }
}

// A stretch of work not interrupted by a recorded pause of 15 minutes or more. The total is in
// seconds and includes unrecorded gaps, but not the length of shorter pauses.
struct WorkBlock {
    std::int64_t total = 0;
    std::int64_t firstStart = 0;
    std::int64_t lastWorkStart = 0;
    std::int64_t lastWorkEnd = 0;
};

std::vector<WorkBlock> workBlocks(const WorkShift& shift, const SpanSearch& spans) {
    std::vector<WorkBlock> blocks;
    bool open = false;
    bool seen = false;
    std::int64_t latestEnd = 0;
    spans.forEachOverlap(shift.begin, shift.end, [&](const ActivitySpan& s) {
        // Time between the latest end so far and this span that no span covers. It is charged to
        // the block as work, also when the span opens a new block.
        const std::int64_t gap = seen && s.start > latestEnd ? s.start - latestEnd : 0;
        const std::int64_t length = s.end - s.start;
        const bool pauseLike = s.activity == kActivityBreak ||
                               s.activity == kActivityAvailability ||
                               s.activity == kActivityUnknown;
        if (isWorking(s)) {
            if (open) {
                blocks.back().total += length + gap;
            } else {
                blocks.push_back(WorkBlock{length + gap, s.start, 0, 0});
                open = true;
            }
            blocks.back().lastWorkStart = s.start;
            blocks.back().lastWorkEnd = s.end;
        } else if (pauseLike && length >= 900) {
            // Shorter pauses leave the block open, so work after them continues the same total.
            open = false;
        } else if (open) {
            blocks.back().total += gap;
        }
        // Spans may overlap, so the latest end must not move back when a long span is followed by
        // a short one inside it.
        latestEnd = seen ? std::max(latestEnd, s.end) : s.end;
        seen = true;
    });
    return blocks;
}

// 200809, 200810, 200811: work blocks of over six hours and short breaks between two blocks.
void countWorkBlocks(const std::vector<WorkShift>& shifts, const SpanSearch& spans,
                     std::vector<CommonFinding>& out) {
    for (const WorkShift& shift : shifts) {
        const std::vector<WorkBlock> blocks = workBlocks(shift, spans);
        for (const WorkBlock& block : blocks) {
            if (block.total >= 21660)
                add(out, 200809, block.lastWorkStart, block.total / 60, 360, 1);
        }
        const std::int64_t working = shift.drivingSeconds + shift.workSeconds;
        // Break length is judged for exactly two blocks, since one gap then separates them. A
        // second block of 361 minutes or more has already been reported as 200809.
        if (blocks.size() != 2 || working < 21660 || blocks[1].total >= 21660) continue;
        const std::int64_t g = blocks[1].firstStart - blocks[0].lastWorkEnd;
        std::int32_t code = 0;
        std::int64_t lim = 0;
        // Up to nine hours of work (below 541 full minutes) ask for 30 minutes of break, more asks
        // for 45. The lower bound -59 admits an overlap of less than a minute, which the division
        // below turns into 0 minutes.
        if (working < 32460) {
            if (g >= -59 && g <= 1799) code = 200811, lim = 30;
        } else if (g >= -59 && g <= 2699) {
            code = 200810, lim = 45;
        }
        if (code == 0) continue;
        const std::int64_t val = g / 60;
        // The share of the break that is missing. With a limit of 30, a break of 25 minutes gives
        // 0.17 and level 1, 20 minutes give 0.33 and level 4, 10 minutes give 0.67 and level 5.
        const double r = static_cast<double>(lim - val) / static_cast<double>(lim);
        add(out, code, blocks[1].lastWorkStart, val, lim, r <= 0.3 ? 1 : r <= 0.5 ? 4 : 5);
    }
}

// Minutes of a non-negative number of seconds, rounded to the nearest, halves to even.
std::int64_t roundMinutesHalfEven(std::int64_t seconds) {
    // Example: 90 seconds lie between 1 and 2 and become 2; 150 seconds lie between 2 and 3 and
    // also become 2.
    const std::int64_t q = floorDiv(seconds, 60);
    const std::int64_t r = seconds - q * 60;
    if (r > 30 || (r == 30 && q % 2 != 0)) return q + 1;
    return q;
}

// One level per 2.5 percent over the limit, capped at 5. With a limit of 3600, 3601 gives level 0,
// 3700 gives 1.11 and so level 1, and 4100 gives 5.56 and so level 5.
std::int32_t weekLevel(std::int64_t val, std::int64_t lim) {
    const double level = (static_cast<double>(val) / static_cast<double>(lim) - 1.0) * 40.0;
    return static_cast<std::int32_t>(std::min(5.0, std::floor(level)));
}

// 200804 and 200805: working time of German calendar weeks and its 13-week average.
void countWeeks(const std::vector<ActivitySpan>& spans, std::vector<CommonFinding>& out) {
    struct Week {
        std::int64_t seconds = 0;
        std::int64_t time = 0;
        bool hasTime = false;
    };
    std::map<std::int64_t, Week> weeks;  // by the day number of the Monday
    for (const ActivitySpan& s : spans) {
        // A span is booked whole to the local week in which it starts, even if it runs past Sunday
        // midnight. Empty or reversed spans are skipped.
        if (!isWorking(s) || s.start >= s.end) continue;
        const std::int64_t day = floorDiv(s.start + germanOffsetAt(s.start), 86400);
        // Day 0 was a Thursday, so adding 3 makes Mondays divisible by 7. Day 0 itself gives 3 and
        // the key -3, the Monday before.
        Week& week = weeks[day - floorMod(day + 3, 7)];
        week.seconds += s.end - s.start;
        if (!week.hasTime || s.start > week.time) week.time = s.start;
        week.hasTime = true;
    }
    for (const auto& [key, week] : weeks) {
        const std::int64_t val = roundMinutesHalfEven(week.seconds);
        if (val > 3600) add(out, 200804, week.time, val, 3600, weekLevel(val, 3600));
    }
    for (const auto& [key, week] : weeks) {
        double sum = 0;
        for (std::int64_t k = key - 84; k <= key; k += 7) {
            // Keys lie seven days apart, so stepping by 7 meets Mondays only; a week without work
            // has no entry and adds nothing.
            if (const auto it = weeks.find(k); it != weeks.end())
                sum += static_cast<double>(it->second.seconds) / 60.0;
        }
        const std::int64_t val = std::llround(sum / 12.0);
        if (val > 2880) add(out, 200805, week.time, val, 2880, weekLevel(val, 2880));
    }
}

// The rest is in seconds, the required time in minutes. Against 540, 8 hours still give level 3
// and 7 hours level 4; against 660 these bounds are 10 and 8.5 hours.
std::int32_t shortRestLevel(std::int64_t rest, std::int64_t required) {
    if (required == 540) return rest >= 28800 ? 3 : rest >= 25200 ? 4 : 5;
    return rest >= 36000 ? 3 : rest >= 30600 ? 4 : 5;
}

// 200812 and 200818: shifts too long for a daily rest within 24 hours, and short daily rests.
void countDailyRests(const std::vector<WorkShift>& shifts, const SpanSearch& search,
                     std::vector<CommonFinding>& out) {
    const std::vector<ActivitySpan>& spans = search.records();
    std::int64_t reduced = 0;
    // The rest after a shift is the time up to the next one, so the last shift is not judged.
    for (std::size_t i = 0; i + 1 < shifts.size(); ++i) {
        const WorkShift& shift = shifts[i];
        const std::int64_t rest = shifts[i + 1].begin - shift.end;
        const std::int64_t restMinutes = rest / 60;
        const std::int64_t duration = shift.end - shift.begin;
        // Three rests below 11 hours are tolerated down to 9 hours; after the third, 11 hours are
        // required until a rest of 24 hours resets the count.
        const bool relaxed = reduced <= 2;
        const std::int64_t required = relaxed ? 540 : 660;
        const std::int64_t longest = relaxed ? 54060 : 46860;
        const auto shortRest = [&] {
            add(out, 200818, shift.end, restMinutes, required, shortRestLevel(rest, required));
        };
        if (duration >= longest && !shift.crew && shift.restSeconds >= 7800) {
            std::int64_t when = shift.end;
            // Looks for the span that ends exactly with the shift and shows the finding at its
            // start; without one the shift's end stays.
            for (std::size_t k = search.firstStartingAtOrAfter(shift.begin); k < spans.size();
                 ++k) {
                const ActivitySpan& s = spans[k];
                if (s.start >= shift.begin && s.end == shift.end) {
                    when = s.start;
                    break;
                }
            }
            const std::int64_t lim = relaxed ? 900 : 780;
            const std::int64_t val = duration / 60;
            const std::int64_t e = val - lim;
            // Example: a shift of 16:30 under the relaxed limit has 990 minutes, 90 over 900, and
            // gets level 4.
            const std::int32_t lvl = e <= 60 ? 3 : e <= (lim == 900 ? 120 : 150) ? 4 : 5;
            add(out, 200812, when, val, lim, lvl);
            if (restMinutes < required) shortRest();
        } else if (rest < required * 60) {
            shortRest();
        }
        // Updated after the checks, so a rest is judged by those before it. Rests from 11 to under
        // 24 hours leave the count as it is.
        if (rest >= 86400) {
            reduced = 0;
        } else if (rest < 39600) {
            ++reduced;
        }
    }
}

}  // namespace

std::vector<CommonFinding> countCommonFindings(const std::vector<WorkShift>& shifts,
                                               const std::vector<ActivitySpan>& spans) {
    const AnalysisParameters p = defaultAnalysisParameters();
    // Each shift visits only the spans around it.
    const SpanSearch search(spans);
    std::vector<CommonFinding> out;
    countLongDriving(shifts, search, p, out);
    countNightShifts(shifts, search, p, out);
    countMissingBreaks(shifts, search, p, out);
    countWorkBlocks(shifts, search, out);
    countWeeks(spans, out);
    countDailyRests(shifts, search, out);
    countWeeklyRestFindings(shifts, spans, out);
    return out;
}

bool isCountFinding(std::int32_t code) { return code == 200814; }

// For these codes a finding's value lies below its limit, as with a 20-minute break against 30.
bool isMinimumFinding(std::int32_t code) {
    return code == 200810 || code == 200811 || code == 200816 || code == 200818;
}

}  // namespace ddd::report
