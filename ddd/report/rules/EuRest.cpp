/*
 * Judges the daily and weekly rests of a span list against the EU limits and grades each
 * shortfall. The daily check walks the timeline's rest periods in order, measures the rest blocks
 * inside the window after each one, and carries a running count of reduced rests to the next. The
 * weekly check takes the stretches between weekly rests first, then pairs of calendar weeks. Both
 * judge a stretch only where isCovered accepts it, so gaps in the data yield no finding.
 */
#include "ddd/report/rules/EuRest.h"

#include <algorithm>
#include <map>
#include <string>

#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/SpanSearch.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

constexpr std::int64_t kSixDays = 518400;
// 45 hours, reported as the limit when a second reduced weekly rest follows another.
constexpr std::int64_t kRegularWeekly = 162000;
constexpr std::int64_t kHour = 3600;

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

bool isWeekly(const RestPeriod& r) { return r.kind == reducedWeekly || r.kind == regularWeekly; }

Violation restFinding(const RuleReference& ref, const char* rule, std::int64_t value,
                      std::int64_t limit, std::int64_t periodBeg, std::int64_t periodEnd,
                      std::int64_t when, std::int32_t severity) {
    // The limit is a floor here: value is the rest taken, limit the rest owed. The severity comes
    // from the caller because each rule has its own bands.
    Violation v =
        buildViolation(ref, rule, value, limit, LimitDirection::min, periodBeg, periodEnd, when);
    v.severity = severity;
    return v;
}

// What the rest blocks hold inside one 24-hour window.
struct WindowRests {
    std::int64_t longest = 0;  // L: the longest part (the first of equal ones)
    std::int64_t longestStart = 0;
    std::int64_t longestEnd = 0;
    std::int64_t secondPart = -1;  // S2: the longest part after the first part of 3 h or more
};

WindowRests restsInside(const IntervalSearch<RestBlock>& blocks, std::int64_t a, std::int64_t b) {
    WindowRests w;
    bool firstPartSeen = false;
    blocks.forEachOverlap(a, b, [&](const RestBlock& block) {
        // Blocks are clipped to the window, so a rest that runs past its end counts only up to
        // that end.
        const std::int64_t from = std::max(block.start, a);
        const std::int64_t to = std::min(block.end, b);
        if (from >= to) return;
        const std::int64_t length = to - from;
        if (length > w.longest) {
            w.longest = length;
            w.longestStart = from;
            w.longestEnd = to;
        }
        // Tested before the flag is set, so the first part is never its own second part. With
        // blocks of 3 and then 8 hours, longest and secondPart are both 8 hours; with 9 and then 4
        // they differ. This needs the blocks in time order.
        if (firstPartSeen) {
            w.secondPart = std::max(w.secondPart, length);
        } else if (length >= kThreeHours) {
            firstPartSeen = true;
        }
    });
    return w;
}

bool carriesCrewFlag(const ActivitySpan& s) {
    return s.cardAbsent == 0 && (s.changeWord & kCrewFlag) != 0;
}

}  // namespace

bool dutyInMultiManning(const SpanSearch& spans, std::int64_t from, std::int64_t to) {
    // The law lets the second driver join during the first hour of the duty, so only the
    // spans that start later must carry the flag; at least one span must carry it.
    std::int64_t dutyStart = -1;
    bool crew = false;
    bool single = false;
    spans.forEachOverlap(from, to, [&](const ActivitySpan& s) {
        // A span that began before the window is left out whole, so it can neither set the duty's
        // start nor count for or against a crew.
        if (s.start < from || s.cardAbsent != 0 || !isDutySpan(s) || s.end <= s.start) return;
        if (dutyStart == -1) dutyStart = s.start;
        if (carriesCrewFlag(s)) {
            // The span's start decides, not its length: in a duty that begins at 06:00, an
            // unflagged span starting at 06:59 is tolerated, one starting at 07:00 rules
            // multi-manning out.
            crew = true;
        } else if (s.start >= dutyStart + kHour) {
            single = true;
        }
    });
    return crew && !single;
}

bool isMultiManningRestFinding(const Violation& v) {
    // checkDailyRest stores its window as the finding's period, 24 hours or 30 for a team duty, so
    // the length alone tells the two apart.
    return v.rule.find("daily_rest") != std::string::npos &&
           v.periodEnd - v.periodBeg == kMultiManningRestWindow;
}

std::int32_t splitRestSeverity(std::int64_t seconds) {
    // Bands at 8 and 7 hours against the 9 hours owed; exactly 8 hours is still minor.
    if (seconds >= 28800) return minor;
    if (seconds >= 25200) return serious;
    return verySerious;
}

std::int32_t reducedRestSeverity(std::int64_t seconds) {
    if (seconds >= 28800) return minor;
    if (seconds >= 25200) return serious;
    return verySerious;
}

std::int32_t regularRestSeverity(std::int64_t seconds) {
    // Bands at 10 hours and 8 hours 30 minutes against the 11 hours owed.
    if (seconds >= 36000) return minor;
    if (seconds >= 30600) return serious;
    return verySerious;
}

std::int32_t drivingWithoutBreakSeverity(std::int64_t seconds) {
    // Driving grows worse upwards, so the comparisons turn round: under 5 hours is minor, from 6
    // hours on very serious.
    if (seconds < 18000) return minor;
    if (seconds < 21600) return serious;
    return verySerious;
}

std::vector<Violation> checkDailyRest(const std::vector<ActivitySpan>& spans,
                                      const RuleTimeline& timeline,
                                      std::vector<ReducedRestUse>* evidence) {
    if (evidence != nullptr) evidence->clear();
    std::vector<Violation> out;
    const std::vector<RestPeriod>& rests = timeline.rests;
    if (rests.empty() || spans.empty()) return out;

    const SpanSearch spanSearch(spans);
    const IntervalSearch<RestBlock> blocks(timeline.restBlocks);
    // These three change together: the reductions since the last weekly rest, that rest's end (-1
    // while unknown) and the intervals shown as evidence.
    std::uint32_t count = 0;
    std::int64_t weeklyEnd = -1;
    Pairs counted;
    const auto reset = [&] {
        count = 0;
        weeklyEnd = -1;
        counted.clear();
    };

    for (std::size_t i = 0; i < rests.size(); ++i) {
        const RestPeriod& p = rests[i];
        const RestPeriod* next = i + 1 < rests.size() ? &rests[i + 1] : nullptr;

        // Three reductions may be counted, so the fourth window needs a regular rest. After three
        // windows with 9 h 30 min each, a fourth like them is reported against 11 hours as
        // serious.
        bool reductionAllowed = count <= 2;
        if (isWeekly(p)) {
            count = 0;
            weeklyEnd = p.end;
            counted.clear();
            reductionAllowed = true;
        }
        // A driver in multi-manning needs 9 hours of rest within 30 hours; that rest is the
        // daily rest of a team duty, not a reduction to be counted.
        const std::int64_t wBeg = p.end;
        const std::int64_t teamEnd = p.end + kMultiManningRestWindow;
        // The duty ends at the next rest period, or after 30 hours if that comes first, so a later
        // duty's crew flags cannot lengthen this window.
        const bool team = dutyInMultiManning(
            spanSearch, wBeg, next != nullptr ? std::min(next->start, teamEnd) : teamEnd);
        const std::int64_t wEnd = team ? teamEnd : p.end + kDay;
        const WindowRests w = restsInside(blocks, wBeg, wEnd);
        // For a team, 9 hours already make the rest regular, so the counting branch below is never
        // reached for it.
        bool regular = w.longest >= (team ? kNineHours : kElevenHours);
        const bool reducible = reductionAllowed && w.longest >= kNineHours;
        // A split rest that follows is accepted through the next period itself, if at least 9
        // hours of it lie inside the window.
        if (next != nullptr && next->split != 0 &&
            std::min(next->end, wEnd) - next->start >= kNineHours) {
            regular = true;
        }

        const std::uint32_t countBefore = count;
        bool found = false;
        // Without full coverage of the window a missing rest proves nothing, so neither a finding
        // nor a reduction comes of it.
        if (p.restAfterOk != 0 && isCovered(spanSearch, wBeg, wEnd)) {
            if (regular) {
                // a regular daily rest: nothing to count
            } else if (reducible) {
                ++count;
                counted.emplace_back(w.longestStart, w.longestEnd);
            } else {
                found = true;
                // The longest part is also the best one after a first part of 3 hours, so the
                // driver is judged as having split the rest. Parts of 3 and 7 hours give a serious
                // finding with 7 hours as its value.
                if (w.secondPart != -1 && w.longest == w.secondPart && w.longest < kNineHours) {
                    out.push_back(restFinding(refs::euDailyRest,
                                              "eu.561.daily_rest.split_second_part_short",
                                              w.secondPart, kNineHours, wBeg, wEnd, wEnd,
                                              splitRestSeverity(w.secondPart)));
                } else if (count > 2 && !team) {
                    out.push_back(restFinding(
                        refs::euDailyRest, "eu.561.daily_rest.regular_required_too_short",
                        w.longest, kElevenHours, wBeg, wEnd, wEnd, regularRestSeverity(w.longest)));
                } else {
                    out.push_back(restFinding(
                        refs::euDailyRest, "eu.561.daily_rest.reduced_too_short", w.longest,
                        kNineHours, wBeg, wEnd, wEnd, reducedRestSeverity(w.longest)));
                }
                if (team) out.back().article = "Art. 8(5)";  // the multi-manning rest
                // One entry is pushed for each finding, in step with out, because callers pair the
                // two by index. It holds the reductions counted so far, before the next rest may
                // be added below.
                if (evidence != nullptr) {
                    evidence->push_back({3, weeklyEnd == -1 ? 0 : weeklyEnd, counted});
                }
            }
        }

        if (next == nullptr) continue;
        if (next->hasOrigin5 != 0) {
            reset();
            continue;
        }
        // A reduced rest taken beyond the allowance is still added, so the evidence of a later
        // finding lists it too. The counting branch above did not run in this case, so nothing is
        // counted twice.
        if (found && !team && next->kind == reducedDaily && next->split == 0 &&
            w.longest < kElevenHours && countBefore >= 3 && weeklyEnd != -1) {
            ++count;
            counted.emplace_back(next->start, next->end);
        }
        // Past a gap the earlier reductions no longer hold, and counting starts again from zero.
        if (!isCovered(spanSearch, p.end, next->start)) reset();
    }
    return out;
}

std::vector<Violation> checkDailyRest(const std::vector<ActivitySpan>& spans,
                                      const RuleTimeline& timeline) {
    return checkDailyRest(spans, timeline, nullptr);
}

void addWeeklyRestStartLate(std::vector<Violation>& out, std::int64_t from, std::int64_t to) {
    const std::int64_t excess = to - (from + kSixDays);
    std::int32_t severity = verySerious;
    if (excess < 10800) {
        severity = minor;
    } else if (excess < 43200) {
        severity = serious;
    }
    // The finding is dated at the moment the six days ran out, while its value is the whole
    // stretch. A stretch of 6 days and 4 hours exceeds by 4 hours and is serious.
    Violation v =
        buildViolation(refs::euWeeklyRestStart, "eu.561.weekly_rest.start_late", to - from,
                       kSixDays, LimitDirection::max, from, to, from + kSixDays);
    v.severity = severity;
    out.push_back(std::move(v));
}

std::vector<Violation> checkWeeklyRest(const std::vector<ActivitySpan>& spans,
                                       const RuleTimeline& timeline,
                                       const std::int64_t& weekOffset) {
    std::vector<Violation> out;
    if (spans.empty()) return out;

    const SpanSearch search(spans);
    const std::int64_t dataStart = spans.front().start;
    std::int64_t dataEnd = dataStart;
    // Trailing unknown or empty spans do not extend the data. If nothing else exists, dataEnd
    // stays at the start and no open stretch is reported.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->activity != kActivityUnknown && it->end > it->start) {
            dataEnd = it->end;
            break;
        }
    }

    std::vector<const RestPeriod*> weekly;
    for (const RestPeriod& r : timeline.rests) {
        if (isWeekly(r)) weekly.push_back(&r);
    }
    const std::vector<RestBlock>& blocks = timeline.restBlocks;
    // The data may end in a rest that can still become the weekly rest.
    const auto endsInPendingRest = [&](std::int64_t from) {
        // The last block must reach the data end and have begun within the six days; one begun
        // later is late whatever it becomes.
        return !blocks.empty() && blocks.back().end >= dataEnd &&
               blocks.back().start <= from + kSixDays;
    };

    if (!blocks.empty()) {
        const std::int64_t s = blocks.front().end;
        if (!weekly.empty()) {
            const std::int64_t e = weekly.front()->start;
            // If the first block is itself the weekly rest, its end lies after that rest's start
            // and the test fails.
            if (s < e && e - s > kSixDays && isCovered(search, s, e)) {
                addWeeklyRestStartLate(out, s, e);
            }
        } else if (s < dataEnd && dataEnd - s > kSixDays && isCovered(search, s, dataEnd) &&
                   !endsInPendingRest(s)) {
            addWeeklyRestStartLate(out, s, dataEnd);
        }
    }
    for (std::size_t i = 1; i < weekly.size(); ++i) {
        const std::int64_t a = weekly[i - 1]->end;
        const std::int64_t b = weekly[i]->start;
        // A rest that starts exactly six days after the last one is on time.
        if (b > a + kSixDays && isCovered(search, a, b)) addWeeklyRestStartLate(out, a, b);
    }
    if (!weekly.empty()) {
        const std::int64_t z = weekly.back()->end;
        if (dataEnd - z > kSixDays && isCovered(search, z, dataEnd) && !endsInPendingRest(z)) {
            addWeeklyRestStartLate(out, z, dataEnd);
        }
    }

    std::map<std::int64_t, const RestPeriod*> longestOfWeek;
    for (const RestPeriod* r : weekly) {
        // A rest belongs to the week in which it starts. A new entry begins as null, and of
        // equally long rests the first is kept.
        const RestPeriod*& kept = longestOfWeek[weekStart(r->start, weekOffset)];
        if (kept == nullptr || r->end - r->start > kept->end - kept->start) kept = r;
    }
    for (const auto& [w, first] : longestOfWeek) {
        // Each week is paired with the one right after it, so three reduced weeks in a row give
        // two findings.
        const auto second = longestOfWeek.find(w + kWeek);
        if (second == longestOfWeek.end()) continue;
        const RestPeriod& r1 = *first;
        const RestPeriod& r2 = *second->second;
        if (r1.kind == regularWeekly || r2.kind == regularWeekly) continue;
        if (r1.hasOrigin5 != 0 || r2.hasOrigin5 != 0) continue;
        if (!isCovered(search, w, w + 2 * kWeek)) continue;
        const std::int64_t x = r2.end - r2.start;
        std::int32_t severity = verySerious;
        // Bands at 42 and 36 hours against the regular 45.
        if (x >= 151200) {
            severity = minor;
        } else if (x >= 129600) {
            severity = serious;
        }
        out.push_back(restFinding(refs::euWeeklyRestLength,
                                  "eu.561.weekly_rest.second_reduced_in_pair", x, kRegularWeekly,
                                  r2.start, r2.end, r2.end, severity));
    }
    return out;
}

}  // namespace ddd::report
