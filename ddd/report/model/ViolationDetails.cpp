/*
 * Gathers the evidence behind findings: seconds per activity in the finding's window, the rests in
 * and next to it, and the matching allowance. buildViolationDetails indexes spans, rest blocks and
 * allowances once in a Lookups object, then fills one detail per finding from it, in input order.
 * Finished details are matched back to findings by rule, period begin and time, either by a walk
 * over the list or through a sorted index of pointers. Both ways return a pointer into the
 * caller's list, so that list must stay alive and unmoved while the pointer is used.
 */
#include "ddd/report/model/ViolationDetails.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "ddd/report/rules/SpanSearch.h"

namespace ddd::report {

namespace {

// A rest part shorter than this is not listed as evidence.
constexpr std::int64_t kListedRest = 900;

// A code outside 0 to 3 is summed as unknown, so its seconds still show up in the totals.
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

// What every finding looks up, indexed once so that a finding visits only the spans and rest
// blocks around its own window. Each lookup gives what a walk over the whole list would give.
class Lookups {
  public:
    // Keeps a reference to the timeline and pointers to the allowances, so both must outlive the
    // object; buildViolationDetails meets this by using it as a local.
    Lookups(const std::vector<ActivitySpan>& spans, const RuleTimeline& timeline, bool classify,
            const std::vector<AllowanceEvidence>& allowances)
        : spans_(spans), blocks_(timeline.restBlocks), timeline_(timeline), classify_(classify) {
        restsSorted_ = std::is_sorted(
            timeline.rests.begin(), timeline.rests.end(),
            [](const RestPeriod& x, const RestPeriod& y) { return x.start < y.start; });
        allowances_.reserve(allowances.size());
        for (const AllowanceEvidence& a : allowances) allowances_.push_back(&a);
        // Stable, so that of equal keys the first in the list comes first.
        std::stable_sort(allowances_.begin(), allowances_.end(),
                         [](const AllowanceEvidence* x, const AllowanceEvidence* y) {
                             return keyOf(*x) < keyOf(*y);
                         });
    }

    // Clips the spans to the window and adds up the parts. For the window [0, 100) with a drive
    // span [-10, 40) and a work span [60, 90), drive gets 40, work gets 30, covered is 70 and
    // noData becomes 30.
    void sumWindow(ViolationDetail& detail, std::int64_t b, std::int64_t e) const {
        std::int64_t covered = 0;
        spans_.forEachOverlap(b, e, [&](const ActivitySpan& span) {
            const std::int64_t from = std::max(span.start, b);
            const std::int64_t to = std::min(span.end, e);
            if (to <= from) return;
            covered += to - from;
            addActivity(detail, static_cast<std::int32_t>(span.activity), to - from);
        });
        // Overlapping spans add to covered twice and can push it past the window's length; the
        // lower bound of 0 keeps noData from going negative.
        detail.noData = std::max<std::int64_t>(0, (e - b) - covered);
    }

    void listRests(ViolationDetail& detail, std::int64_t b, std::int64_t e) const {
        std::vector<RestEvidence> list;
        blocks_.forEachOverlap(b, e, [&](const RestBlock& block) {
            const std::int64_t from = std::max(block.start, b);
            const std::int64_t to = std::min(block.end, e);
            // The length tested is the part inside the window: a block of 3600 s with 600 s inside
            // is left out, and restsNotListed does not count it either.
            if (to - from < kListedRest) return;
            list.push_back(evidence(block, from, to));
        });
        // Over the limit the longest rests win, and among equal lengths the one listed first. The
        // surplus must be counted before the resize: 23 rests give 3 not listed. The second sort
        // puts the kept ones back in time order.
        if (list.size() > kMaxListedRests) {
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

    // The rest that ends at the window's begin and the one that begins at its end: the first
    // block of each kind in list order.
    void findRestsAround(ViolationDetail& detail, std::int64_t b, std::int64_t e) const {
        // b - 1 would overflow at INT64_MIN. A block that ends exactly at b lies wholly before the
        // window, so the search covers the one second ahead of it.
        if (b != INT64_MIN) {
            blocks_.forEachOverlap(b - 1, b, [&](const RestBlock& block) {
                if (!detail.restBefore && block.end == b && block.start < b)
                    detail.restBefore = evidence(block, block.start, b);
            });
        }
        // The same guard for e + 1, which would overflow at INT64_MAX.
        if (e != INT64_MAX) {
            blocks_.forEachOverlap(e, e + 1, [&](const RestBlock& block) {
                if (!detail.restAfter && block.start == e && block.end > e)
                    detail.restAfter = evidence(block, e, block.end);
            });
        }
    }

    // The first allowance in list order with the finding's rule, period begin and time.
    const AllowanceEvidence* allowanceOf(const Violation& v) const {
        const Key key{v.rule, v.periodBeg, v.when};
        const auto it = std::lower_bound(
            allowances_.begin(), allowances_.end(), key,
            [](const AllowanceEvidence* a, const Key& k) { return keyOf(*a) < k; });
        // The stable sort makes the lower bound the first of several equal allowances. Without a
        // match it points past the end or at a larger key, hence both tests.
        return it != allowances_.end() && keyOf(**it) == key ? *it : nullptr;
    }

  private:
    using Key = std::tuple<std::string_view, std::int64_t, std::int64_t>;

    static Key keyOf(const AllowanceEvidence& a) { return {a.rule, a.periodBeg, a.when}; }

    RestEvidence evidence(const RestBlock& block, std::int64_t beg, std::int64_t end) const {
        return makeRestEvidence(block, beg, end, restOf(block), classify_);
    }

    // The first rest period with the block's start and end, found by binary search on the
    // starts when the rests are in time order.
    const RestPeriod* restOf(const RestBlock& block) const {
        // The binary search below needs ascending starts and could miss a match without them, so
        // unsorted rests go through classifiedRestOf.
        if (!restsSorted_) return classifiedRestOf(block, timeline_);
        const std::vector<RestPeriod>& rests = timeline_.rests;
        auto it = std::partition_point(rests.begin(), rests.end(),
                                       [&](const RestPeriod& r) { return r.start < block.start; });
        // Several rests may share a start; the walk stays within those and takes the first whose
        // end fits too.
        for (; it != rests.end() && it->start == block.start; ++it) {
            if (it->end == block.end) return &*it;
        }
        return nullptr;
    }

    SpanSearch spans_;
    IntervalSearch<RestBlock> blocks_;
    const RuleTimeline& timeline_;
    bool classify_;
    bool restsSorted_ = true;
    std::vector<const AllowanceEvidence*> allowances_;  // by key, equal keys in list order
};

}  // namespace

std::vector<ViolationDetail> buildViolationDetails(
    const std::vector<Violation>& violations, const std::vector<ActivitySpan>& spans,
    const RuleTimeline& timeline, bool classify, const std::vector<AllowanceEvidence>& allowances) {
    const Lookups lookups(spans, timeline, classify, allowances);
    std::vector<ViolationDetail> details;
    details.reserve(violations.size());
    for (const Violation& v : violations) {
        ViolationDetail detail;
        detail.rule = v.rule;
        detail.periodBeg = v.periodBeg;
        detail.periodEnd = v.periodEnd;
        detail.time = v.when;
        // A period without length has no window: the sums and the rest list keep their defaults,
        // while the neighbouring rests and the allowance are still looked up.
        if (v.periodEnd > v.periodBeg) {
            lookups.sumWindow(detail, v.periodBeg, v.periodEnd);
            lookups.listRests(detail, v.periodBeg, v.periodEnd);
        }
        lookups.findRestsAround(detail, v.periodBeg, v.periodEnd);
        if (const AllowanceEvidence* a = lookups.allowanceOf(v)) detail.allowance = *a;
        details.push_back(std::move(detail));
    }
    return details;
}

const ViolationDetail* findViolationDetail(const std::vector<ViolationDetail>& details,
                                           const Violation& violation) {
    for (const ViolationDetail& d : details) {
        if (d.rule == violation.rule && d.periodBeg == violation.periodBeg &&
            d.time == violation.when)
            return &d;
    }
    return nullptr;
}

namespace {

// Both overloads must tie the same fields in the same order, since the index is sorted with one
// and searched with the other.
auto keyOf(const ViolationDetail& d) { return std::tie(d.rule, d.periodBeg, d.time); }
auto keyOf(const Violation& v) { return std::tie(v.rule, v.periodBeg, v.when); }

}  // namespace

ViolationDetailIndex::ViolationDetailIndex(const std::vector<ViolationDetail>& details) {
    sorted_.reserve(details.size());
    for (const ViolationDetail& d : details) sorted_.push_back(&d);
    std::stable_sort(
        sorted_.begin(), sorted_.end(),
        [](const ViolationDetail* a, const ViolationDetail* b) { return keyOf(*a) < keyOf(*b); });
}

const ViolationDetail* ViolationDetailIndex::find(const Violation& violation) const {
    const auto it = std::lower_bound(
        sorted_.begin(), sorted_.end(), violation,
        [](const ViolationDetail* d, const Violation& v) { return keyOf(*d) < keyOf(v); });
    if (it == sorted_.end() || keyOf(**it) != keyOf(violation)) return nullptr;
    return *it;
}

}  // namespace ddd::report
