/*
 * Collects the evidence behind each violation: the activity totals and rests inside its period,
 * the rests that border it and the matching allowance. The builder returns one detail per
 * violation in the same order, and the lookup finds a detail again by rule, period start and time.
 * For every violation the builder scans the rest blocks and, if the period is not empty, the
 * spans, so the cost grows with the product of their counts.
 */
#include "ddd/report/ViolationDetails.h"

#include <algorithm>

namespace ddd::report {

namespace {

// A rest part shorter than this is not listed as evidence.
constexpr std::int64_t kListedRest = 900;

// Any code other than 0 to 3 is added to unknown, so no covered second is lost from the totals.
void addActivity(ViolationDetail& detail, std::int32_t activity, std::int64_t seconds) {
    switch (activity) {
        case 3:
            detail.drive += seconds;
            break;
        case 2:
            detail.work += seconds;
            break;
        case 1:
            detail.avail += seconds;
            break;
        case 0:
            detail.rest += seconds;
            break;
        default:
            detail.unknown += seconds;
            break;
    }
}

// Spans are clipped to the window. For a window of 1000 to 5000, driving from 0 to 2000 counts
// 1000 s and work from 3000 to 6000 counts 2000 s, which leaves 1000 s without data. Overlapping
// spans count twice, hence the floor at 0.
void sumWindow(ViolationDetail& detail, const std::vector<ActivitySpan>& spans, std::int64_t b,
               std::int64_t e) {
    std::int64_t covered = 0;
    for (const ActivitySpan& span : spans) {
        const std::int64_t from = std::max(span.start, b);
        const std::int64_t to = std::min(span.end, e);
        if (to <= from) continue;
        covered += to - from;
        addActivity(detail, static_cast<std::int32_t>(span.activity), to - from);
    }
    detail.noData = std::max<std::int64_t>(0, (e - b) - covered);
}

void listRests(ViolationDetail& detail, const RuleTimeline& timeline, bool classify, std::int64_t b,
               std::int64_t e) {
    std::vector<RestEvidence> list;
    for (const RestBlock& block : timeline.restBlocks) {
        const std::int64_t from = std::max(block.start, b);
        const std::int64_t to = std::min(block.end, e);
        // The part inside the window is what counts: a ten-hour rest that reaches 600 s into it is
        // not listed.
        if (to - from < kListedRest) continue;
        list.push_back(makeRestEvidence(block, from, to, timeline, classify));
    }
    if (list.size() > kMaxListedRests) {
        // The longest rests are kept when there are too many. The stable sort lets the earlier
        // entry win among equal lengths, and the second sort restores the order by start.
        std::stable_sort(list.begin(), list.end(),
                         [](const RestEvidence& x, const RestEvidence& y) {
                             return x.end - x.beg > y.end - y.beg;
                         });
        detail.restsNotListed = static_cast<std::int64_t>(list.size() - kMaxListedRests);
        list.resize(kMaxListedRests);
        std::stable_sort(
            list.begin(), list.end(),
            [](const RestEvidence& x, const RestEvidence& y) { return x.beg < y.beg; });
    }
    detail.rests = std::move(list);
}

}  // namespace

std::vector<ViolationDetail> buildViolationDetails(
    const std::vector<Violation>& violations, const std::vector<ActivitySpan>& spans,
    const RuleTimeline& timeline, bool classify, const std::vector<AllowanceEvidence>& allowances) {
    std::vector<ViolationDetail> details;
    details.reserve(violations.size());
    for (const Violation& v : violations) {
        ViolationDetail detail;
        detail.rule = v.rule;
        detail.periodBeg = v.periodBeg;
        detail.periodEnd = v.periodEnd;
        detail.when = v.when;
        // An empty or reversed period keeps the default totals and an empty list, but the
        // bordering rests and the allowance are still looked up.
        if (v.periodEnd > v.periodBeg) {
            sumWindow(detail, spans, v.periodBeg, v.periodEnd);
            listRests(detail, timeline, classify, v.periodBeg, v.periodEnd);
        }
        for (const RestBlock& block : timeline.restBlocks) {
            // A bordering rest must touch the period exactly, and the first match wins. It is
            // given in full, without the minimum length used for listed rests.
            if (!detail.restBefore && block.end == v.periodBeg && block.start < v.periodBeg) {
                detail.restBefore =
                    makeRestEvidence(block, block.start, v.periodBeg, timeline, classify);
            }
            if (!detail.restAfter && block.start == v.periodEnd && block.end > v.periodEnd) {
                detail.restAfter =
                    makeRestEvidence(block, v.periodEnd, block.end, timeline, classify);
            }
        }
        for (const AllowanceEvidence& a : allowances) {
            // The end of the period is not compared, and the first matching allowance is taken.
            if (a.rule == v.rule && a.periodBeg == v.periodBeg && a.when == v.when) {
                detail.allowance = a;
                break;
            }
        }
        details.push_back(std::move(detail));
    }
    return details;
}

// Returns the first match, or null if there is none. The pointer refers into details and is valid
// only as long as that vector is neither changed nor destroyed.
const ViolationDetail* findViolationDetail(const std::vector<ViolationDetail>& details,
                                           const Violation& violation) {
    for (const ViolationDetail& d : details) {
        if (d.rule == violation.rule && d.periodBeg == violation.periodBeg &&
            d.when == violation.when)
            return &d;
    }
    return nullptr;
}

}  // namespace ddd::report
