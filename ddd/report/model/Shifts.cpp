/*
 * Finds the work shifts in a driver's timeline and totals their activities. Condition marks and
 * places first give the intervals where duty does not count; the remaining duty spans are gathered
 * into candidates, each with the instant from which its rest runs. detectShifts then starts at a
 * candidate, picks the gap that ends the shift, and resumes at the candidate after that gap.
 * Boundaries come from the timeline, while totals and the crew flag come from allSpans when there
 * are any. The timeline must be sorted by start.
 */
#include "ddd/report/model/Shifts.h"

#include <algorithm>
#include <utility>

#include "ddd/report/model/BuildOptions.h"

namespace ddd::report {
namespace detail {

// Cuts spans into pieces that ascend and never overlap; firstPieceEndingAfter and the clipping
// loops rely on this. Whole-day fillers are left out, in the copy when sorting is needed,
// otherwise in the main loop.
std::vector<ShiftPiece> shiftPieces(std::span<const ActivitySpan> spans) {
    bool sorted = true;
    for (std::size_t i = 1; i < spans.size() && sorted; ++i) {
        sorted = spans[i].start >= spans[i - 1].start;
    }
    std::vector<ActivitySpan> copy;
    std::span<const ActivitySpan> source = spans;
    if (!sorted) {
        copy.reserve(spans.size());
        for (const ActivitySpan& s : spans) {
            if (!isWholeDayFiller(s)) copy.push_back(s);
        }
        std::stable_sort(
            copy.begin(), copy.end(),
            [](const ActivitySpan& a, const ActivitySpan& b) { return a.start < b.start; });
        source = copy;
    }
    std::vector<ShiftPiece> pieces;
    pieces.reserve(source.size());
    bool first = true;
    std::int64_t maxEnd = 0;
    for (const ActivitySpan& s : source) {
        if (sorted && isWholeDayFiller(s)) continue;
        // The earlier span keeps contested time: 0..100 followed by 50..150 gives 0..100 and
        // 100..150, and a span lying wholly inside covered time gives nothing. The first span is
        // exempt because maxEnd holds no real end yet.
        const std::int64_t from = first ? s.start : std::max(s.start, maxEnd);
        if (from < s.end) pieces.push_back({from, s.end, s.activity});
        maxEnd = first ? s.end : std::max(maxEnd, s.end);
        first = false;
    }
    return pieces;
}

// Returns the number of pieces when none ends after t, so callers check the index against the
// size.
std::size_t firstPieceEndingAfter(const std::vector<ShiftPiece>& pieces, std::int64_t t) {
    return static_cast<std::size_t>(
        std::partition_point(pieces.begin(), pieces.end(),
                             [t](const ShiftPiece& p) { return p.end <= t; }) -
        pieces.begin());
}

}  // namespace detail

namespace {

using Interval = std::pair<std::int64_t, std::int64_t>;

// Stands for the end of an out-of-scope period that no mark closes; it lies far beyond real
// timestamps.
constexpr std::int64_t kOpenScopeEnd = std::int64_t{1} << 62;

std::int64_t utcDay(std::int64_t t) { return t / 86400; }

// A run of duty and the instant its rest begins. restFrom can lie after dutyEnd, and it is
// restFrom that ends a shift and starts the measured gap.
struct Candidate {
    std::int64_t dutyStart = 0;
    std::int64_t dutyEnd = 0;
    std::int64_t restFrom = 0;
};

// Intervals in which duty does not count: out-of-scope periods, then short duties right after a
// ferry or train crossing that no new work period explains.
std::vector<Interval> excludedIntervals(const std::vector<ActivitySpan>& timeline,
                                        const std::vector<RuleInputMark>& conditions,
                                        const std::vector<RuleInputMark>& places) {
    std::vector<RuleInputMark> marks = conditions;
    // Marks are compared by whole minute. Sorting by type within a minute puts an opening mark (1)
    // before a closing one (2), and removing equal neighbours depends on that sort.
    for (RuleInputMark& m : marks) m.time = m.time / 60 * 60;
    std::sort(marks.begin(), marks.end(), [](const RuleInputMark& a, const RuleInputMark& b) {
        return a.time != b.time ? a.time < b.time : a.type < b.type;
    });
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());

    std::vector<Interval> excluded;
    std::vector<std::int64_t> crossings;
    bool open = false;
    std::int64_t openAt = 0;
    for (const RuleInputMark& m : marks) {
        // A repeated opening while one is open, or a closing without an opening, is ignored.
        // Crossings are collected either way.
        if (m.type == 1 && !open) {
            open = true;
            openAt = m.time;
        } else if (m.type == 2 && open) {
            excluded.emplace_back(openAt, m.time);
            open = false;
        } else if (m.type == 3) {
            crossings.push_back(m.time);
        }
    }
    if (open) excluded.emplace_back(openAt, kOpenScopeEnd);

    std::vector<std::int64_t> begins;
    for (const RuleInputMark& p : places) {
        if (p.type == 0 || p.type == 2 || p.type == 4) begins.push_back(p.time);
    }
    std::sort(begins.begin(), begins.end());

    std::vector<Interval> blocks;
    for (const ActivitySpan& s : timeline) {
        if (s.start >= s.end || !isDutySpan(s)) continue;
        // Duty spans that touch form one block, so the one-hour limit below measures the whole
        // stretch and not a single span.
        if (!blocks.empty() && blocks.back().second == s.start) {
            blocks.back().second = s.end;
        } else {
            blocks.emplace_back(s.start, s.end);
        }
    }
    for (std::int64_t t : crossings) {
        auto d = std::partition_point(blocks.begin(), blocks.end(),
                                      [t](const Interval& b) { return b.first < t; });
        if (d == blocks.end()) continue;
        // Only the first block starting at or after the crossing is considered. For a crossing at
        // 36000, a block 37800..39600 starts within the hour and lasts no longer than one, so it
        // is excluded unless a begin mark lies in 35940..39600.
        if (d->first > t + 3600 || d->second - d->first > 3600) continue;
        auto b = std::lower_bound(begins.begin(), begins.end(), t - 60);
        if (b != begins.end() && d->second >= *b) continue;
        excluded.push_back(*d);
    }
    return excluded;
}

bool touchesExcluded(const ActivitySpan& s, const std::vector<Interval>& excluded) {
    for (const auto& [x, y] : excluded) {
        // One touch excludes the whole span. The edges differ: for a span 100..200, an interval
        // starting at 200 touches it, one ending at 100 does not.
        if ((x > s.start && x <= s.end) || (x <= s.start && y > s.start)) return true;
    }
    return false;
}

std::vector<Candidate> dutyCandidates(const std::vector<ActivitySpan>& timeline,
                                      const std::vector<Interval>& excluded) {
    const std::size_t n = timeline.size();
    std::vector<std::int64_t> nextStart(n, -1);
    std::int64_t next = -1;
    // Runs backward to note, for each span, the start of the next span with positive length, or -1
    // when none follows.
    for (std::size_t i = n; i-- > 0;) {
        nextStart[i] = next;
        if (timeline[i].end > timeline[i].start) next = timeline[i].start;
    }

    std::vector<Candidate> out;
    bool open = false;
    std::int64_t runStart = 0;
    std::int64_t runEnd = 0;
    auto duty = [&](std::int64_t start, std::int64_t end) {
        if (!open) {
            open = true;
            runStart = start;
            runEnd = end;
        } else if (runEnd == start || utcDay(runEnd) == utcDay(start)) {
            runEnd = std::max(runEnd, end);
        } else {
            out.push_back({runStart, runEnd, runEnd});
            runStart = start;
            runEnd = end;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        const ActivitySpan& s = timeline[i];
        bool isDuty = isDutySpan(s) && !touchesExcluded(s, excluded);
        // Duty of zero length counts only if a span with positive length starts later on the same
        // UTC day.
        if (isDuty && s.start == s.end &&
            (nextStart[i] == -1 || utcDay(nextStart[i]) != utcDay(s.start))) {
            isDuty = false;
        }
        if (isDuty) {
            duty(s.start, s.end);
        } else if (open) {
            // Rest normally runs from the start of the closing span: a run ending 11:50 before a
            // rest span at 12:00 rests from 12:00. If that span starts on another day, or before
            // the run ended, rest runs from the run's end instead.
            const bool restAtRunEnd = runEnd > s.start || utcDay(runEnd) != utcDay(s.start);
            out.push_back({runStart, runEnd, restAtRunEnd ? runEnd : s.start});
            open = false;
        }
    }
    if (open) out.push_back({runStart, runEnd, runEnd});
    return out;
}

// Multi-manning intervals sorted by start with the running maximum of their ends.
struct CrewIndex {
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> maxEnds;

    // Among the k intervals starting before e, one overlaps if the largest end exceeds s. For
    // 100..500 and 200..300 a query 400..450 is true thanks to the running maximum, although the
    // interval started last has already ended.
    bool overlaps(std::int64_t s, std::int64_t e) const {
        const auto k = std::lower_bound(starts.begin(), starts.end(), e) - starts.begin();
        return k > 0 && maxEnds[static_cast<std::size_t>(k - 1)] > s;
    }
};

CrewIndex crewIndex(std::span<const ActivitySpan> spans) {
    std::vector<Interval> crew;
    for (const ActivitySpan& s : spans) {
        if (s.cardAbsent == 0 && (s.changeWord & 0x4000) != 0 && s.start < s.end &&
            !isWholeDayFiller(s)) {
            crew.emplace_back(s.start, s.end);
        }
    }
    std::sort(crew.begin(), crew.end());
    CrewIndex index;
    std::int64_t maxEnd = 0;
    for (std::size_t i = 0; i < crew.size(); ++i) {
        maxEnd = i == 0 ? crew[i].second : std::max(maxEnd, crew[i].second);
        index.starts.push_back(crew[i].first);
        index.maxEnds.push_back(maxEnd);
    }
    return index;
}

WorkShift makeShift(std::int64_t s, std::int64_t e, const std::vector<detail::ShiftPiece>& pieces,
                    const CrewIndex& crew) {
    WorkShift shift;
    shift.begin = s;
    shift.end = e;
    // Each piece is clipped to the shift. Time that no piece covers enters no total, so the totals
    // can fall short of the shift's length; activities without a case of their own count as
    // unknown.
    for (std::size_t i = detail::firstPieceEndingAfter(pieces, s);
         i < pieces.size() && pieces[i].from < e; ++i) {
        const std::int64_t len = std::min(pieces[i].end, e) - std::max(pieces[i].from, s);
        if (len <= 0) continue;
        switch (pieces[i].activity) {
            case kActivityDriving:
                shift.drivingSeconds += len;
                break;
            case kActivityWork:
                shift.workSeconds += len;
                break;
            case kActivityAvailability:
                shift.availabilitySeconds += len;
                break;
            case kActivityBreak:
                shift.restSeconds += len;
                break;
            default:
                shift.unknownSeconds += len;
                break;
        }
        ++shift.pieceCount;
    }
    shift.crew = crew.overlaps(s, e);
    return shift;
}

}  // namespace

std::vector<WorkShift> detectShifts(const std::vector<ActivitySpan>& timeline,
                                    std::span<const ActivitySpan> allSpans,
                                    const std::vector<RuleInputMark>& conditions,
                                    const std::vector<RuleInputMark>& places) {
    const AnalysisParameters p = defaultAnalysisParameters();
    const std::vector<Interval> excluded = excludedIntervals(timeline, conditions, places);
    const std::vector<Candidate> cands = dutyCandidates(timeline, excluded);
    const std::span<const ActivitySpan> source =
        allSpans.empty() ? std::span<const ActivitySpan>(timeline) : allSpans;
    const std::vector<detail::ShiftPiece> pieces = detail::shiftPieces(source);
    const CrewIndex crew = crewIndex(source);

    std::vector<WorkShift> shifts;
    const std::size_t n = cands.size();
    auto gapFrom = [&](std::size_t j) { return cands[j].restFrom; };
    // Valid only while j + 1 is a candidate, which the loop condition below ensures.
    auto gapLength = [&](std::size_t j) { return cands[j + 1].dutyStart - cands[j].restFrom; };
    std::size_t i = 0;
    while (i < n) {
        const std::int64_t s = cands[i].dutyStart;
        std::ptrdiff_t ending = -1;
        if (i + 1 < n) {
            // Indices of the gaps that may end the shift: the first rest at all, the last rest
            // starting inside the normal window, the last long rest inside it, and the first rest
            // between the normal and the extended window.
            std::ptrdiff_t first7 = -1, window15 = -1, best9 = -1, window17 = -1;
            for (std::size_t j = i; j + 1 < n; ++j) {
                const std::int64_t len = gapLength(j);
                const std::int64_t from = gapFrom(j);
                const auto idx = static_cast<std::ptrdiff_t>(j);
                const bool rest = len > p.shiftRestSeconds;
                // Gap starts only grow, so beyond the extended window none of the window choices
                // can change. The search goes on only until some rest is found.
                if (from > s + p.shiftExtendedWindowSeconds) {
                    if (rest) {
                        if (first7 < 0) first7 = idx;
                        break;
                    }
                    if (first7 >= 0) break;
                    continue;
                }
                if (rest) {
                    if (first7 < 0) first7 = idx;
                    if (from <= s + p.shiftWindowSeconds) {
                        window15 = idx;
                    } else if (window17 < 0) {
                        window17 = idx;
                    }
                }
                if (len >= p.shiftLongRestSeconds && from <= s + p.shiftWindowSeconds) best9 = idx;
            }
            // A long rest inside the window wins. Were the window 15 hours and a long rest 9, a
            // shift with gaps of 8 hours from hour 5 and 9.5 from hour 14 would end at hour 14 and
            // contain the first gap. first7 decides only when no rest starts within the extended
            // window.
            ending = best9 >= 0      ? best9
                     : window17 >= 0 ? window17
                     : window15 >= 0 ? window15
                                     : first7;
        }
        // Reached for the last candidate or when no later gap is a rest: everything left becomes
        // one final shift.
        if (ending < 0) {
            const std::int64_t e = cands[n - 1].restFrom;
            if (e > s) shifts.push_back(makeShift(s, e, pieces, crew));
            break;
        }
        const std::int64_t e = gapFrom(static_cast<std::size_t>(ending));
        // A candidate without length yields no shift but is still passed over. The chosen gap
        // never lies before i, so the index always advances and the loop ends.
        if (e > s) shifts.push_back(makeShift(s, e, pieces, crew));
        i = static_cast<std::size_t>(ending) + 1;
    }
    return shifts;
}

}  // namespace ddd::report
