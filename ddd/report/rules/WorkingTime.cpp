/*
 * Measures the working time in the spans against a 60-hour week, a 48-hour average and the
 * required breaks. The weekly totals feed both week checks; the average check takes the weeks over
 * 48 hours and looks for a window of 98 to 196 days that makes up for them. It builds prefix sums
 * over the working spans, samples them per day and keeps rows of windows in a ring, each layer
 * reading the one before. The break check stands apart: one pass follows runs of work through the
 * spans, the other adds up the breaks of each timeline day.
 */
#include "ddd/report/rules/WorkingTime.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "ddd/common/Diag.h"
#include "ddd/report/rules/EuRules.h"
#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/SpanSearch.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr std::int64_t k48Hours = 172800;
constexpr std::int64_t k56Hours = 201600;
constexpr std::int64_t k60Hours = 216000;
constexpr std::int64_t kSixHours = 21600;

void logSkip(const char* check, const std::string& reason) {
    const std::string text = std::string("rule checks: ") + check + ": " + reason;
    ddd::app::logDiag(text.c_str());
}

// Working and driving seconds before any instant, by binary search over the working spans.
class WorkIndex {
  public:
    // False when the working spans overlap or a sum leaves the 64-bit range: the index is
    // then unusable and `problem` says why.
    bool build(const std::vector<ActivitySpan>& spans, std::string& problem) {
        std::int64_t work = 0;
        std::int64_t driving = 0;
        for (const ActivitySpan& s : spans) {
            if (!isWorking(s) || s.start >= s.end) continue;
            // Spans that only touch pass. A span that starts before the previous working span ends
            // is refused, even if it merely comes out of order, because the binary search and the
            // running sums need sorted, disjoint spans.
            if (!starts_.empty() && s.start < ends_.back()) {
                problem = "working spans overlap at " + formatUtcTimestamp(s.start) + " UTC";
                return false;
            }
            std::int64_t length = 0;
            if (__builtin_sub_overflow(s.end, s.start, &length)) {
                problem = "span length beyond 64 bits";
                return false;
            }
            starts_.push_back(s.start);
            ends_.push_back(s.end);
            // The sums are stored before this span is added, so entry i holds the seconds of the
            // spans ahead of it and a look-up adds only the part of span i that has elapsed.
            workBefore_.push_back(work);
            drivingBefore_.push_back(driving);
            driving_.push_back(s.activity == kActivityDriving ? 1 : 0);
            if (__builtin_add_overflow(work, length, &work) ||
                (s.activity == kActivityDriving &&
                 __builtin_add_overflow(driving, length, &driving))) {
                problem = "working-time sum beyond 64 bits";
                return false;
            }
        }
        return true;
    }

    bool empty() const { return starts_.empty(); }

    std::int64_t work(std::int64_t t) const { return before(t, false); }
    std::int64_t driving(std::int64_t t) const { return before(t, true); }

  private:
    std::int64_t before(std::int64_t t, bool drivingOnly) const {
        // The span before the lower bound is the last one that starts strictly before t. With work
        // in [100, 200) and [300, 400), t = 350 gives 100 + 50 = 150, and t = 250 gives 100,
        // because min cuts the part at the span's end.
        const auto it = std::lower_bound(starts_.begin(), starts_.end(), t);
        if (it == starts_.begin()) return 0;
        const auto i = static_cast<std::size_t>(it - starts_.begin()) - 1;
        const std::int64_t part = std::min(t, ends_[i]) - starts_[i];
        if (drivingOnly) return drivingBefore_[i] + (driving_[i] != 0 ? part : 0);
        return workBefore_[i] + part;
    }

    std::vector<std::int64_t> starts_;
    std::vector<std::int64_t> ends_;
    std::vector<std::int64_t> workBefore_;
    std::vector<std::int64_t> drivingBefore_;
    std::vector<std::uint8_t> driving_;
};

// Averaging windows. A window of D days (98 to 196) starting on UTC day s counts the working
// time from 01:00 of its first day to 21:00 of its last and compares seven times that with its
// allowance. Neither depends on the week under test, so one row of windows per start day serves
// every week whose search reaches that day: a week then costs one look-up per start day
// instead of 99 window evaluations.
constexpr int kMinDays = 98;
constexpr int kMaxDays = 196;
constexpr int kLengths = kMaxDays - kMinDays + 1;
constexpr int kWindowStarts = 202;  // a week's window starts: 195 days before its Monday to Sunday

// The windows that start on one day: excess and working time per length, and for each length
// the index of the window of smallest excess among it and the longer ones (the shortest of
// equal ones), as the search in ascending length order keeps it.
struct WindowRow {
    // The lowest 64-bit value marks a row that holds no day yet. The arrays have no initial values
    // and may be read only after fillWindowRow has set the day.
    std::int64_t day = std::numeric_limits<std::int64_t>::min();  // the start day held
    std::array<std::int64_t, kLengths> excess;
    std::array<std::int64_t, kLengths> work;
    std::array<std::uint8_t, kLengths> best;
};

// The working time before the sample instants of every day of a range, found in one sweep.
class DaySamples {
  public:
    DaySamples(const WorkIndex& index, std::int64_t firstDay, std::int64_t lastDay)
        : index_(index), firstDay_(firstDay) {
        const std::int64_t count = lastDay - firstDay + 1;
        // With an empty or very long range both tables stay empty, so tabled() is false for every
        // day and each look-up falls back to the index with the same result. The index is held by
        // reference and must outlive this object.
        if (count <= 0 || count > kMaxTabled) return;
        early_.reserve(static_cast<std::size_t>(count));
        late_.reserve(static_cast<std::size_t>(count));
        for (std::int64_t d = firstDay; d <= lastDay; ++d) {
            early_.push_back(index.work(d * kDay + 3600));
            late_.push_back(index.work(d * kDay - 10800));
        }
    }
    // W(01:00 of the day) and W(21:00 of the day before).
    std::int64_t at0100(std::int64_t day) const {
        return tabled(day) ? early_[slot(day)] : index_.work(day * kDay + 3600);
    }
    std::int64_t before2100(std::int64_t day) const {
        return tabled(day) ? late_[slot(day)] : index_.work(day * kDay - 10800);
    }

  private:
    static constexpr std::int64_t kMaxTabled = 4000000;  // days; beyond that, search each time
    bool tabled(std::int64_t day) const {
        return day >= firstDay_ && day - firstDay_ < static_cast<std::int64_t>(early_.size());
    }
    std::size_t slot(std::int64_t day) const { return static_cast<std::size_t>(day - firstDay_); }

    const WorkIndex& index_;
    std::int64_t firstDay_;
    std::vector<std::int64_t> early_;
    std::vector<std::int64_t> late_;
};

// The row of the windows that start on day s; the allowance is averagingAllowance(s, D).
void fillWindowRow(const DaySamples& samples, std::int64_t s, WindowRow& row) {
    std::int64_t months[4];
    bool clamped[4];
    const CivilDate date = civilFromDays(s);
    for (int k = 3; k <= 6; ++k) {
        const std::int64_t monthIndex = static_cast<std::int64_t>(date.month) - 1 + k;
        const auto year = static_cast<std::int32_t>(date.year + monthIndex / 12);
        const auto month = static_cast<std::uint32_t>(monthIndex % 12 + 1);
        const std::int32_t nextYear = month == 12 ? year + 1 : year;
        const std::uint32_t nextMonth = month == 12 ? 1 : month + 1;
        const std::int64_t length =
            daysFromCivil(nextYear, nextMonth, 1) - daysFromCivil(year, month, 1);
        // The target month may be too short for the start day. From 31 October, four months on is
        // February: in a common year the day is cut to 28, which gives 120 days. The flag makes
        // the loop below accept 121 days as well.
        clamped[k - 3] = static_cast<std::int64_t>(date.day) > length;
        const std::int64_t day = clamped[k - 3] ? length : static_cast<std::int64_t>(date.day);
        months[k - 3] = daysFromCivil(year, month, day) - s;
    }

    // The day EU summer time ends (the Sunday in October from the 25th on) next on or after s:
    // a window holds it when it reaches past that day; 196 days never hold two of them.
    std::int64_t summerEnd = 0;
    for (std::int32_t year = date.year; year <= date.year + 1; ++year) {
        const std::int64_t switchUtc = euSummerTimeSwitches(year).second;
        // The division is rounded down, since plain division would put an instant before 1970 on
        // the following day. If this year's switch lies before s, the loop goes on to the next
        // year's.
        summerEnd = switchUtc / kDay - (switchUtc % kDay < 0 ? 1 : 0);
        if (summerEnd >= s) break;
    }

    const std::int64_t start = samples.at0100(s);
    // Days from Monday to Saturday and from Monday to Friday among the first 97 days; then one
    // day joins per length.
    const auto countOf = [s](std::int64_t n, std::int64_t weekday) {  // 2 Saturday, 3 Sunday
        // Counts the days of [s, s + n) with this weekday as the difference of two floored week
        // counts. Flooring keeps it right for day numbers below zero.
        return floorDiv(s + n - 1 - weekday, 7) - floorDiv(s - 1 - weekday, 7);
    };
    const std::int64_t before = kMinDays - 1;
    std::int64_t monSat = before - countOf(before, 3);
    std::int64_t monFri = monSat - countOf(before, 2);
    std::int64_t weekday = floorMod(s + before, 7);  // of the day that joins: 0 Thursday
    for (int days = kMinDays; days <= kMaxDays; ++days, weekday = weekday == 6 ? 0 : weekday + 1) {
        monSat += weekday != 3 ? 1 : 0;
        monFri += weekday != 2 && weekday != 3 ? 1 : 0;
        // The allowance is the largest of several bases, all in sevenfold seconds: 201600 is 7
        // times 8 h and 241920 is 7 times 9.6 h. For 98 days all three give 16934400. A 99th day
        // that is a Monday makes them 17107200, 17136000 and 17176320, so the last one wins. These
        // figures leave out the 7200 s added when the window holds the end of summer time.
        std::int64_t allowance = days * k48Hours + (summerEnd < s + days ? 7200 : 0);
        allowance = std::max(allowance, monSat * 201600);
        allowance = std::max(allowance, monFri * 241920);
        for (int k = 0; k < 4; ++k) {
            if (days == months[k] || (clamped[k] && days == months[k] + 1)) {
                allowance = std::max(allowance, (k + 3) * std::int64_t{5261760});
                break;
            }
        }
        // s + days is the day after the window, and before2100 looks back to 21:00 of the day
        // before it, which is the window's last day.
        const std::int64_t work = samples.before2100(s + days) - start;
        row.work[days - kMinDays] = work;
        row.excess[days - kMinDays] = 7 * work - allowance;
    }
    std::uint8_t best = kLengths - 1;
    std::int64_t bestExcess = row.excess[best];
    // Going from the longest window down makes best[i] the minimum over i and all longer lengths.
    // The <= lets the shorter of two equal windows win: excesses 5, 3, 3 at the last three lengths
    // point to the second, second and third of them.
    for (int i = kLengths - 1; i >= 0; --i) {
        if (row.excess[i] <= bestExcess) {
            best = static_cast<std::uint8_t>(i);
            bestExcess = row.excess[i];
        }
        row.best[i] = best;
    }
    row.day = s;
}

Violation workingFinding(const char* rule, std::int64_t total, std::int64_t limit,
                         std::int64_t week, std::int32_t severity, std::int32_t source) {
    Violation v = buildViolation(refs::euWeeklyWorkingTime, rule, total, limit, LimitDirection::max,
                                 week, week + kWeek, week + kWeek);
    v.severity = severity;
    v.severitySource = source;
    return v;
}

}  // namespace

std::map<std::int64_t, std::int64_t> weeklyWorkingTotals(const std::vector<ActivitySpan>& spans,
                                                         std::int64_t offset) {
    std::map<std::int64_t, std::int64_t> totals;
    // 345600 s is Monday 1970-01-05, 00:00 UTC, and phase is where weeks begin within a 604800 s
    // cycle once the offset is taken off. An offset of 3600 gives 342000, Sunday 23:00 UTC.
    const std::int64_t phase = floorMod(345600 - floorMod(offset, kWeek), kWeek);
    constexpr std::int64_t kLastWeek = std::numeric_limits<std::int64_t>::max() - kWeek;
    bool beyond = false;
    for (const ActivitySpan& s : spans) {
        if (!isWorking(s) || s.start >= s.end) continue;
        std::int64_t c = s.start;
        while (c < s.end) {
            // r is how far c lies into its week. For offset 0 and c = 0, a Thursday, it is 259200,
            // so the week starts at -259200. Reducing c before subtracting phase avoids overflow
            // near the limits of the range.
            const std::int64_t r = floorMod(floorMod(c, kWeek) - phase, kWeek);
            if (c < std::numeric_limits<std::int64_t>::min() + r) {
                beyond = true;
                break;
            }
            const std::int64_t w = c - r;
            if (w > kLastWeek) {
                beyond = true;
                break;
            }
            // A span that crosses a week boundary is cut there and the loop goes on in the next
            // week, so each week gets only its own seconds. The test against kLastWeek above keeps
            // w + kWeek from overflowing.
            const std::int64_t next = std::min(s.end, w + kWeek);
            totals[w] += next - c;
            c = next;
        }
    }
    if (beyond) logSkip("weekly working time", "a span beyond the time range counted in part");
    return totals;
}

std::vector<Violation> checkWeeklyWorkingTime(const std::vector<ActivitySpan>& spans,
                                              const EuRuleOptions& options) {
    std::vector<Violation> out;
    for (const auto& [week, total] : weeklyWorkingTotals(spans, options.weekOffset)) {
        // Exactly 60 h passes. Under 65 h (234000 s) is minor with the system's own class, from
        // there to under 70 h (252000 s) is serious, and 70 h or more keeps the preset very
        // serious.
        if (total <= k60Hours) continue;
        std::int32_t severity = verySerious;
        std::int32_t source = EU_2016_403_ANNEX_I;
        if (total < 234000) {
            severity = minor;
            source = OWN;
        } else if (total < 252000) {
            severity = serious;
        }
        out.push_back(workingFinding("eu.2002_15.weekly_working_time.over_60h", total, k60Hours,
                                     week, severity, source));
    }
    return out;
}

AverageWorkingTimeResult checkAverageWorkingTime(const std::vector<ActivitySpan>& spans,
                                                 const EuRuleOptions& options) {
    AverageWorkingTimeResult result;
    WorkIndex index;
    std::string problem;
    if (!index.build(spans, problem)) {
        logSkip("48-hour average", "not checked: " + problem);
        return result;
    }
    if (index.empty()) return result;

    const std::map<std::int64_t, std::int64_t> totals =
        weeklyWorkingTotals(spans, options.weekOffset);
    // The weeks over 48 hours that no zone around UTC brings down to 48.
    std::vector<std::pair<std::int64_t, std::int64_t>> candidates;
    for (const auto& [week, total] : totals) {
        if (total <= k48Hours) continue;
        bool complies = false;
        for (int a = 0; a <= 4 && !complies; ++a) {
            for (int b = 0; b <= 4 && !complies; ++b) {
                // a and b shift the week's start and end separately, from one hour later to three
                // hours earlier. Limiting their difference to one hour allows weeks of 167, 168 or
                // 169 hours, as a clock change can produce.
                if (a - b > 1 || b - a > 1) continue;
                const std::int64_t s = week + 3600 - 3600 * a;
                const std::int64_t e = week + kWeek + 3600 - 3600 * b;
                complies = index.work(e) - index.work(s) <= k48Hours;
            }
        }
        if (!complies) candidates.emplace_back(week, total);
    }
    if (candidates.empty()) return result;

    // The window starts of a week: its Monday's day number minus 195 up to its Sunday.
    const auto firstStart = [](std::int64_t week) {
        return week / kDay - (week % kDay < 0 ? 1 : 0) - 195;
    };
    // One table spans all candidate weeks. Its upper end lies beyond the last start day plus the
    // longest window, because before2100 is asked for the day after a window.
    const DaySamples samples(index, firstStart(candidates.front().first),
                             firstStart(candidates.back().first) + kWindowStarts + kMaxDays);
    // Rows by start day, kept in a ring: a week needs the 202 start days from its Monday's
    // minus 195 on, and the next week's range begins 7 days later.
    std::vector<WindowRow> ring(kWindowStarts);
    const auto rowFor = [&](std::int64_t day) -> const WindowRow& {
        // 202 consecutive days fall into 202 different slots, so the rows of one week never
        // displace each other. The day stored in the row tells whether it is still the one wanted.
        // The reference holds only until another day with the same slot is filled in.
        WindowRow& row = ring[static_cast<std::size_t>(floorMod(day, kWindowStarts))];
        if (row.day != day) fillWindowRow(samples, day, row);
        return row;
    };
    for (const auto& [week, total] : candidates) {
        const std::int64_t d0 = firstStart(week);
        bool complies = false;
        bool kept = false;
        AverageWindow best;
        for (int u = 0; u < kWindowStarts; ++u) {
            const WindowRow& row = rowFor(d0 + u);
            // Start day u lies 195 - u days before the UTC day on which the week starts, so a
            // window needs at least 196 - u days to reach it. For u = 0 only 196 days will do;
            // from u = 98 on every length is allowed.
            const int j = row.best[std::max(kMaxDays - u, kMinDays) - kMinDays];
            if (row.excess[j] <= 0) {
                complies = true;
                break;
            }
            // The strict comparison keeps the earliest start day among equal excesses. The kept
            // window is the one that comes closest to complying, and it is reported as the
            // evidence.
            if (!kept || row.excess[j] < best.excess) {
                kept = true;
                best.windowStart = (d0 + u) * kDay;
                best.days = static_cast<std::uint32_t>(kMinDays + j);
                best.work = row.work[j];
                best.excess = row.excess[j];
                best.allowance = 7 * row.work[j] - row.excess[j];
            }
        }
        if (complies) continue;

        // These weeks are only listed, because checkWeeklyWorkingTime already reports a finding
        // for the same total. A week of exactly 60 h stays here and comes out as very serious.
        if (total > k60Hours) {
            result.weeksOver60.push_back(week);
            continue;
        }
        std::int32_t severity = verySerious;
        std::int32_t source = EU_2016_403_ANNEX_I;
        if (total < k56Hours) {
            severity = minor;
            source = OWN;
        } else if (total < k60Hours) {
            severity = serious;
        }
        // A finding and its window are added together, so entry i of windows explains entry i of
        // violations. The finding carries the week's own total against 48 h, not the average.
        result.violations.push_back(
            workingFinding("eu.2002_15.weekly_working_time.over_48h_average", total, k48Hours, week,
                           severity, source));
        best.week = week;
        // Driving is measured between the same 01:00 and 21:00 bounds as the window's work, so the
        // two figures can be compared.
        const std::int64_t from = best.windowStart + 3600;
        const std::int64_t to = best.windowStart + best.days * kDay - 10800;
        best.driving = to > from ? index.driving(to) - index.driving(from) : 0;
        result.windows.push_back(best);
    }
    return result;
}

namespace {

Violation sixHoursFinding(std::int64_t run, std::int64_t runStart, std::int64_t periodEnd,
                          std::int64_t passedAt) {
    Violation v =
        buildViolation(refs::euWorkingTimeBreaks, "eu.2002_15.breaks.six_hours_consecutive", run,
                       kSixHours, LimitDirection::max, runStart, periodEnd, passedAt);
    v.severitySource = OWN;
    // The limits are 6.5 h and 7 h of work: below the first is minor, below the second serious,
    // anything longer very serious.
    v.severity = run < 23400 ? minor : (run < 25200 ? serious : verySerious);
    return v;
}

void checkSixHours(const std::vector<ActivitySpan>& spans, std::vector<Violation>& out) {
    bool haveLastEnd = false;
    std::int64_t lastEnd = 0;
    std::int64_t run = 0;  // 0: no run
    std::int64_t runStart = 0;
    std::int64_t passedAt = 0;
    std::int64_t breakLength = 0;
    std::int64_t breakStart = 0;
    // Closes the run and reports it if it passed six hours. With run at 0 it does nothing, so it
    // may be called again while a long break goes on.
    const auto endRun = [&](std::int64_t periodEnd) {
        if (run > kSixHours) out.push_back(sixHoursFinding(run, runStart, periodEnd, passedAt));
        run = 0;
    };
    const auto startRun = [&](const ActivitySpan& s) {
        runStart = s.start;
        run = s.end - s.start;
        if (run > kSixHours) passedAt = s.start + kSixHours;
    };

    for (const ActivitySpan& s : spans) {
        if (s.start == s.end) continue;
        const std::int64_t length = s.end - s.start;
        // A hole in the data ends the run at the last known instant. Work or a break after it
        // starts afresh, so nothing is joined across the hole.
        if (haveLastEnd && s.start > lastEnd) {
            endRun(lastEnd);
            if (isWorking(s)) {
                startRun(s);
                breakLength = 0;
            } else if (s.activity == kActivityBreak) {
                breakStart = s.start;
                breakLength = length;
            } else {
                breakLength = 0;
            }
            lastEnd = s.end;
            continue;
        }
        if (isWorking(s)) {
            if (run == 0) {
                startRun(s);
            } else {
                // Only work counts, so the instant is found inside the span that crosses the
                // limit: after 20000 s of work, a span of 3000 s passes six hours 1600 s after its
                // start. The first test sets it once per run.
                if (run <= kSixHours && run + length > kSixHours) {
                    passedAt = s.start + (kSixHours - run);
                }
                run += length;
            }
            breakLength = 0;
        } else if (s.activity == kActivityBreak) {
            // Touching break spans add up: two of 480 s make 960 s and end the run. Work or
            // availability between them resets the length, so separate short breaks never do.
            if (haveLastEnd && s.start == lastEnd && breakLength > 0) {
                breakLength += length;
            } else {
                breakStart = s.start;
                breakLength = length;
            }
            // The run ends where the break began, not when its 15 minutes were reached.
            if (breakLength >= 900) endRun(breakStart);
        } else if (s.activity == kActivityUnknown) {
            breakLength = 0;
            endRun(s.start);
        } else {
            breakLength = 0;  // availability neither ends nor extends a run
        }
        haveLastEnd = true;
        lastEnd = s.end;
    }
    if (haveLastEnd) endRun(lastEnd);
}

void checkDailyBreaks(const SpanSearch& search, const RuleTimeline& timeline,
                      std::vector<Violation>& out) {
    for (const RuleDay& day : timeline.days) {
        // Where activity is unknown or missing, or part of a rest may belong to the day, the
        // breaks cannot be counted reliably, so such a day yields no finding.
        if (day.unknownInside != 0 || day.gapInside != 0 || day.edge != 0 ||
            day.shortRestPartAdjacent != 0) {
            continue;
        }
        std::int64_t working = 0;
        std::int64_t counted = 0;
        bool open = false;
        std::int64_t current = 0;
        std::int64_t currentEnd = 0;
        const auto close = [&] {
            // A break counts in full from 15 unbroken minutes on and not at all below that.
            if (open && current >= 900) counted += current;
            open = false;
            current = 0;
        };
        search.forEachOverlap(day.start, day.end, [&](const ActivitySpan& s) {
            const std::int64_t from = std::max(s.start, day.start);
            const std::int64_t to = std::min(s.end, day.end);
            // A span without length is dropped here, before it could close the open break.
            if (from >= to) return;
            if (s.activity == kActivityBreak) {
                if (!(open && from == currentEnd)) {
                    close();
                    open = true;
                }
                current += to - from;
                currentEnd = to;
                return;
            }
            close();
            if (isWorking(s)) working += to - from;
        });
        // A break that lasts to the end of the day has no later span to close it.
        close();
        if (working <= kSixHours) continue;
        const std::int64_t required = working > kNineHours ? 2700 : 1800;
        if (counted >= required) continue;
        // The classes depend on the requirement. 1200 s of breaks is serious when 30 minutes are
        // due, after 8 h of work for example, but very serious when more than 9 h of work call for
        // 45.
        const std::int64_t vsiUpTo = required == 1800 ? 600 : 1200;
        const std::int64_t siUpTo = required == 1800 ? 1200 : 1800;
        Violation v =
            buildViolation(refs::euWorkingTimeBreaks, "eu.2002_15.breaks.total_insufficient",
                           counted, required, LimitDirection::min, day.start, day.end, day.end);
        if (counted <= vsiUpTo) {
            v.severity = verySerious;
            v.severitySource = EU_2016_403_ANNEX_I;
        } else if (counted <= siUpTo) {
            v.severity = serious;
            v.severitySource = EU_2016_403_ANNEX_I;
        } else {
            v.severity = minor;
            v.severitySource = OWN;
        }
        out.push_back(std::move(v));
    }
}

}  // namespace

std::vector<Violation> checkWorkingTimeBreaks(const std::vector<ActivitySpan>& spans,
                                              const RuleTimeline& timeline) {
    std::vector<Violation> out;
    checkSixHours(spans, out);
    checkDailyBreaks(SpanSearch(spans), timeline, out);
    return out;
}

}  // namespace ddd::report
