/*
 * Measures working time and night work in the timeline's days and reports where a rule's limit is
 * exceeded. Each period gets its own run, which picks the stretch to measure by the rule's measure
 * code and passes the totals to one common judgement. That judgement tests trigger, limit and
 * small-night exceptions in this order and then sets the severity. Night seconds are counted in
 * local time, by cutting the interval wherever the zone's offset changes.
 */
#include "ddd/report/rules/NightWork.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "ddd/report/rules/RuleBasics.h"
#include "ddd/report/rules/SpanSearch.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

using namespace rule_basics;

// The step must stay shorter than the time between two offset changes; a change and its reversal
// within one step would show the same offset at both probes and be missed.
constexpr std::int64_t kProbeStep = 15 * kDay;

std::int32_t mod1440(std::int32_t m) { return ((m % 1440) + 1440) % 1440; }

std::int64_t overlap(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    const std::int64_t lo = std::max(a, c);
    const std::int64_t hi = std::min(b, d);
    return hi > lo ? hi - lo : 0;
}

// Night seconds of [p, q) at one zone offset.
std::int64_t windowSeconds(std::int64_t p, std::int64_t q, std::int64_t offset,
                           std::int32_t windowStart, std::int32_t windowEnd) {
    const std::int64_t localP = p + offset;
    const std::int64_t localQ = q + offset;
    const std::int64_t ws = 60 * static_cast<std::int64_t>(windowStart);
    const std::int64_t we = 60 * static_cast<std::int64_t>(windowEnd);
    std::int64_t sum = 0;
    // Starts at the local midnight at or before localP; floorDiv keeps this right for times before
    // 1970 as well.
    for (std::int64_t d = floorDiv(localP, kDay) * kDay; d < localQ; d += kDay) {
        if (windowStart < windowEnd) {
            sum += overlap(d + ws, d + we, localP, localQ);
        } else {
            // A window past midnight is counted as two parts of the same day. For 22:00-06:00 and
            // work from 21:00 to 02:00, the first day gives 7200 from its evening part and the
            // second 7200 from its morning part. Equal start and end would count the full day
            // here, so the caller returns early for them.
            sum += overlap(d + ws, d + kDay, localP, localQ);
            sum += overlap(d, d + we, localP, localQ);
        }
    }
    return sum;
}

// The first second after c (up to b) at which the zone's offset differs from the offset at c;
// b when there is none. Probes in steps of 15 days, then bisects to the second.
std::int64_t pieceEnd(std::int64_t c, std::int64_t b, tz::Zone zone, std::int64_t offset) {
    std::int64_t lo = c;
    while (true) {
        const std::int64_t hi = (b - lo > kProbeStep) ? lo + kProbeStep : b;
        if (zoneOffsetAt(zone, hi) != offset) {
            // From here lo has the old offset and bad a different one; halving until they are
            // adjacent leaves bad as the first second of the new offset. The result is greater
            // than c, which lets the caller's loop advance.
            std::int64_t bad = hi;
            while (bad - lo > 1) {
                const std::int64_t mid = lo + (bad - lo) / 2;
                (zoneOffsetAt(zone, mid) == offset ? lo : bad) = mid;
            }
            return std::min(bad, b);
        }
        if (hi == b) return b;
        lo = hi;
    }
}

struct Measured {
    std::int64_t work = 0;
    std::int64_t night = 0;
};

Measured measure(const SpanSearch& search, std::int64_t a, std::int64_t b,
                 const NightRuleParameters& p) {
    Measured m;
    search.forEachOverlap(a, b, [&](const ActivitySpan& s) {
        if (!isWorking(s)) return;
        // Spans may reach beyond the interval, so only the part inside [a, b) is counted.
        const std::int64_t lo = std::max(s.start, a);
        const std::int64_t hi = std::min(s.end, b);
        if (lo >= hi) return;
        m.work += hi - lo;
        m.night += nightWorkSeconds(lo, hi, p);
    });
    return m;
}

bool triggerApplies(std::int64_t trigger, std::int64_t night) {
    // With a trigger of 7200, exactly 7200 seconds of night work are enough; with 0, a single
    // second is.
    if (trigger < 0) return true;
    if (trigger == 0) return night > 0;
    return night >= trigger;
}

// One rule's run over the days: the reference, the week counters of small-night exceptions and
// the findings.
class CapRun {
  public:
    // The parameters are held by reference and must outlive the run. An empty ruleId selects the
    // directive's reference and finding name.
    CapRun(const std::vector<ActivitySpan>& spans, const NightRuleParameters& p)
        : search_(spans), p_(p) {
        if (p.ruleId.empty()) {
            reference_ = refs::euNightWork;
            rule_ = "eu.2002_15.night_work.daily_cap";
        } else {
            reference_ = RuleReference{p.ruleId, p.instrument, p.article};
            rule_ = p.ruleId + ".daily_cap";
        }
    }

    void checkDay(const RuleDay& day) {
        // The cases are the codes betweenRests, fromRest24h and any24h of the catalogue; another
        // value produces no findings.
        switch (p_.measure) {
            case 0:
                checkBetweenRests(day);
                break;
            case 1:
                checkFromRest(day);
                break;
            case 2:
                checkAny24h(day);
                break;
            default:
                break;
        }
    }

    std::vector<Violation> take() { return std::move(found_); }

  private:
    using Piece = std::pair<std::int64_t, std::int64_t>;

    std::vector<Piece> workPieces(const RuleDay& day, Measured& total) const {
        std::vector<Piece> pieces;
        search_.forEachOverlap(day.start, day.end, [&](const ActivitySpan& s) {
            if (!isWorking(s)) return;
            const std::int64_t lo = std::max(s.start, day.start);
            const std::int64_t hi = std::min(s.end, day.end);
            if (lo >= hi) return;
            // Adds to the caller's totals, which must therefore start at zero.
            total.work += hi - lo;
            total.night += nightWorkSeconds(lo, hi, p_);
            pieces.emplace_back(lo, hi);
        });
        return pieces;
    }

    void checkBetweenRests(const RuleDay& day) {
        Measured m;
        const std::vector<Piece> pieces = workPieces(day, m);
        // The class follows the heaviest 24 hours from the start of a piece of the day.
        std::int64_t heaviest = 0;
        for (const Piece& from : pieces) {
            std::int64_t sum = 0;
            for (const Piece& q : pieces)
                sum += overlap(q.first, q.second, from.first, from.first + kDay);
            heaviest = std::max(heaviest, sum);
        }
        // The limit is tested against the work of the whole day, the severity against the heaviest
        // 24 hours. Pieces of 8 hours from hour 0 and 4 hours from hour 26 total 12 hours but are
        // classed by 8.
        judge(day.start, day.end, m, heaviest);
    }

    void checkFromRest(const RuleDay& day) {
        // Cuts the day into 24-hour blocks from its start, the last one possibly shorter: 30 hours
        // give blocks of 24 and 6. Blocks are judged separately, so one day can yield several
        // findings.
        for (std::int64_t t = day.start; t < day.end; t += kDay) {
            const std::int64_t end = std::min(t + kDay, day.end);
            const Measured m = measure(search_, t, end, p_);
            judge(t, end, m, m.work);
        }
    }

    void checkAny24h(const RuleDay& day) {
        Measured unused;
        const std::vector<Piece> pieces = workPieces(day, unused);
        bool kept = false;
        std::int64_t keptStart = 0;
        Measured best;
        for (const Piece& piece : pieces) {
            // Measured on the spans, not on the day's pieces, so the 24 hours may run past the end
            // of the day.
            const Measured m = measure(search_, piece.first, piece.first + kDay, p_);
            // The trigger is tested before comparing, so a heavier window with too little night
            // work cannot hide a lighter one to which the limit applies. On a tie the earlier
            // window stays, and the day yields at most one finding.
            if (!triggerApplies(p_.trigger, m.night) || m.work <= 0) continue;
            if (!kept || m.work > best.work) {
                kept = true;
                keptStart = piece.first;
                best = m;
            }
        }
        if (kept) judge(keptStart, keptStart + kDay, best, best.work);
    }

    void judge(std::int64_t start, std::int64_t end, const Measured& m, std::int64_t classBasis) {
        if (!triggerApplies(p_.trigger, m.night)) return;
        // Work exactly equal to the limit is allowed.
        if (m.work <= p_.limit) return;
        if (p_.smallNight > 0 && m.night <= p_.smallNight) {
            // The week follows the local date on which the period starts. Day 0 (1 January 1970)
            // was a Thursday, so it maps to Monday -3, and day 4 maps to itself; the second
            // remainder handles negative days.
            const std::int64_t day = floorDiv(start + zoneOffsetAt(p_.zone, start), kDay);
            const std::int64_t monday = day - (((day + 3) % 7) + 7) % 7;
            // An exception is used up only by a period that exceeds the limit. With one per week,
            // the first is let through and the second is reported. A negative allowance counts as
            // none; without the max, the cast would make it huge.
            if (++smallNightsUsed_[monday] <=
                static_cast<std::uint32_t>(std::max<std::int32_t>(p_.smallNightPerWeek, 0))) {
                return;
            }
        }
        Violation v = buildViolation(reference_, rule_.c_str(), m.work, p_.limit,
                                     LimitDirection::max, start, end, end);
        // Below 11 hours (39600) the finding is minor, from 11 hours serious, and from 13 hours
        // (46800) very serious.
        if (classBasis < 39600) {
            v.severity = minor;
            v.severitySource = OWN;
        } else {
            v.severity = classBasis < 46800 ? serious : verySerious;
            v.severitySource = EU_2016_403_ANNEX_I;
        }
        found_.push_back(std::move(v));
    }

    SpanSearch search_;
    const NightRuleParameters& p_;
    RuleReference reference_;
    std::string rule_;
    std::map<std::int64_t, std::uint32_t> smallNightsUsed_;
    std::vector<Violation> found_;
};

}  // namespace

std::int64_t nightWorkSeconds(std::int64_t a, std::int64_t b,
                              const NightRuleParameters& parameters) {
    const std::int32_t ws = mod1440(parameters.windowStart);
    const std::int32_t we = mod1440(parameters.windowEnd);
    // Equal ends mean an empty window, also after reduction: 0 and 1440 give no night work.
    if (ws == we || a >= b) return 0;
    std::int64_t sum = 0;
    // Each pass covers a stretch with one offset. When clocks jump from 02:00 to 03:00, work from
    // 00:00 to 07:00 in a 00:00-07:00 window counts 2 plus 4 hours, the time that really passed.
    for (std::int64_t c = a; c < b;) {
        const std::int64_t offset = zoneOffsetAt(parameters.zone, c);
        const std::int64_t end = pieceEnd(c, b, parameters.zone, offset);
        sum += windowSeconds(c, end, offset, ws, we);
        c = end;
    }
    return sum;
}

std::vector<Violation> checkNightWorkDailyCap(const std::vector<ActivitySpan>& spans,
                                              const RuleTimeline& timeline,
                                              const NightRuleParameters& parameters,
                                              std::int64_t from, std::int64_t to) {
    // One run serves all days, because the weekly exception counters must carry over from day to
    // day.
    CapRun run(spans, parameters);
    for (const RuleDay& day : timeline.days) {
        // Days with unknown time or a gap inside, and edge days, are not judged.
        if (day.unknownInside || day.gapInside || day.edge) continue;
        // A day belongs to the period in which it starts and is measured in full under that rule,
        // even if it runs past the period's end. Periods that do not overlap therefore do not
        // judge a day twice.
        if (day.start < from || day.start >= to) continue;
        run.checkDay(day);
    }
    return run.take();
}

std::vector<Violation> checkNightWorkDailyCap(const std::vector<ActivitySpan>& spans,
                                              const RuleTimeline& timeline,
                                              const NightRuleParameters& parameters) {
    return checkNightWorkDailyCap(spans, timeline, parameters,
                                  std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max());
}

std::vector<Violation> checkNightRulePeriods(const std::vector<ActivitySpan>& spans,
                                             const RuleTimeline& timeline,
                                             const std::vector<NightRulePeriod>& periods) {
    std::vector<Violation> all;
    // Findings come out grouped in the order of the periods. The weekly exception counters start
    // afresh with each period.
    for (const NightRulePeriod& period : periods) {
        if (period.from >= period.to) continue;
        std::vector<Violation> found =
            checkNightWorkDailyCap(spans, timeline, period.parameters, period.from, period.to);
        all.insert(all.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
    }
    return all;
}

}  // namespace ddd::report
