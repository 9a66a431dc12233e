// The ARV 2 weekly working time and daily rest checks.

#include <algorithm>
#include <map>

#include "ddd/report/rules/Arv2Rules.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/RuleReferences.h"
#include "ddd/report/rules/SpanSearch.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr std::int64_t kWorkLimit = 187200;  // 52:00:00
constexpr std::int64_t kShortBreak = 900;    // breaks under 15 minutes are working time

// Stretches the total so that the 52-hour limit falls on 60 hours and the 60-hour scale can be
// used. The times noted below are therefore scaled ones: in real working time, serious begins at
// 56:20:00 (202800 s) and very serious at 60:40:00 (218400 s).
std::int32_t workingTimeSeverity(std::int64_t total) {
    const std::int64_t scaled = total * 60 / 52;
    if (scaled > 251999) return verySerious;  // from 70:00:00
    if (scaled > 233999) return serious;      // from 65:00:00
    return minor;
}

// The 24 hours after a rest lie inside the data, with no hole and no unknown activity.
bool windowAssessable(const std::vector<ActivitySpan>& spans, const SpanSearch& search,
                      std::int64_t a, std::int64_t b) {
    if (spans.empty() || a < spans.front().start || b > spans.back().end) return false;
    // The cursor marks how far the window is covered without a break in the data. A span that
    // starts after it reveals a hole; max keeps an overlapping shorter span from moving it back.
    // This relies on the spans being visited in order of start.
    std::int64_t cursor = a;
    bool ok = true;
    search.forEachOverlap(a, b, [&](const ActivitySpan& s) {
        if (s.start > cursor || s.activity == kActivityUnknown) ok = false;
        cursor = std::max(cursor, std::min(s.end, b));
    });
    return ok && cursor >= b;
}

}  // namespace

std::vector<Violation> checkArv2WorkingTime(const std::vector<ActivitySpan>& spans,
                                            const std::int64_t& weekOffset) {
    std::map<std::int64_t, std::int64_t> workPerWeek;
    const auto credit = [&](std::int64_t a, std::int64_t b) {
        // Splits the stretch at week cuts. On the last turn a jumps to or past b, which ends the
        // loop.
        while (a < b) {
            const std::int64_t w = weekStart(a, weekOffset);
            workPerWeek[w] += std::min(b, w + kWeek) - a;
            a = w + kWeek;
        }
    };
    std::int64_t runStart = 0;
    std::int64_t runEnd = 0;
    std::int64_t runLength = 0;
    std::int64_t prevEnd = -1;
    // A break can only be judged once its run has ended, because adjoining break spans count as
    // one: two of 10 minutes make 1200 s and are not credited, while a single one adds its 600 s.
    // A run across a week cut is judged by its whole length and then divided by credit.
    const auto creditShortRun = [&] {
        if (runLength >= 1 && runLength < kShortBreak) credit(runStart, runEnd);
    };
    for (const ActivitySpan& s : spans) {
        if (s.start == s.end) continue;
        if (s.activity == kActivityBreak) {
            if (s.start == prevEnd && runLength > 0) {
                runEnd = s.end;
                runLength += s.end - s.start;
            } else {
                creditShortRun();
                runStart = s.start;
                runEnd = s.end;
                runLength = s.end - s.start;
            }
        } else {
            creditShortRun();
            // Clearing the length keeps the same run from being credited again at the next span.
            runLength = 0;
            if (isDutySpan(s)) credit(s.start, s.end);
        }
        prevEnd = s.end;
    }
    // The data may end in a short break, which no later span would close.
    creditShortRun();

    std::vector<Violation> out;
    for (const auto& [w, total] : workPerWeek) {
        if (total <= kWorkLimit) continue;
        Violation v =
            buildViolation(refs::chArv2WorkingTime, "ch.arv2.working_time.over_max", total,
                           kWorkLimit, LimitDirection::max, w, w + kWeek, w + kWeek);
        v.severity = workingTimeSeverity(total);
        v.severitySource = OWN;
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<Violation> checkArv2DailyRest(const std::vector<ActivitySpan>& spans,
                                          const RuleTimeline& timeline) {
    std::vector<Violation> out;
    if (timeline.rests.empty() || spans.empty()) return out;
    const SpanSearch search(spans);
    const std::int64_t noOffset = 0;
    std::map<std::int64_t, std::uint32_t> reducedPerWeek;
    for (std::size_t i = 0; i < timeline.rests.size(); ++i) {
        const RestPeriod& rest = timeline.rests[i];
        const RestPeriod* next = i + 1 < timeline.rests.size() ? &timeline.rests[i + 1] : nullptr;
        const std::int64_t w0 = rest.end;
        const std::int64_t w1 = rest.end + kDay;

        // Clips each rest block to the 24 hours after this rest; blocks outside give a negative
        // length and lose against the initial 0.
        std::int64_t longest = 0;
        for (const RestBlock& b : timeline.restBlocks) {
            longest = std::max(longest, std::min(b.end, w1) - std::max(b.start, w0));
        }
        const bool assessable = rest.restAfterOk && windowAssessable(spans, search, w0, w1);
        // The reduced rest is charged to the week in which the following rest begins, or, after
        // the last rest, to the week in which this one ends. The timeline's order matters, as
        // earlier rests use up the allowance first.
        const std::int64_t week = weekStart(next != nullptr ? next->start : rest.end, noOffset);
        std::uint32_t& count = reducedPerWeek[week];

        // Only the part of the next rest inside the window counts, and it must reach 9 hours
        // (32400 s). This comes before the tests below so that a split rest does not use up a
        // reduced one.
        if (next != nullptr && next->split && std::min(next->end, w1) - next->start >= 32400) {
            continue;  // the second part of a split rest meets the requirement
        }
        if (longest >= 39600) continue;
        // Counts 0, 1 and 2 leave a reduced rest available, which makes three a week. A window
        // that cannot be assessed is accepted without being charged.
        if (count <= 2 && longest >= 32400) {
            if (assessable && !(next != nullptr && next->hasOrigin5)) ++count;
            continue;
        }
        if (!assessable) continue;
        // Decides which minimum was missed. With a reduced rest left, 8 hours are measured against
        // 9 hours; once three are used, even 10 hours fall short of the regular 11 (39600 s). A
        // failed rest does not raise the count.
        const bool reduced = count <= 2;
        Violation v =
            buildViolation(refs::chArv2DailyRest,
                           reduced ? "ch.arv2.daily_rest.reduced_too_short"
                                   : "ch.arv2.daily_rest.regular_required_too_short",
                           longest, reduced ? 32400 : 39600, LimitDirection::min, w0, w1, w1);
        v.severity = reduced ? reducedRestSeverity(longest) : regularRestSeverity(longest);
        v.severitySource = OWN;
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace ddd::report
