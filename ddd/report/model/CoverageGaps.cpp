/*
 * Collects the unrecorded spans, sorts them by start and merges them in a single pass into gaps,
 * keeping one gap open until a span with another cause or a later start closes it.
 */
#include "ddd/report/model/CoverageGaps.h"

#include <algorithm>

namespace ddd::report {

std::vector<CoverageGap> findCoverageGaps(const std::vector<ActivitySpan>& spans) {
    std::vector<const ActivitySpan*> order;
    order.reserve(spans.size());
    for (const ActivitySpan& s : spans) {
        if (s.start < s.end && s.activity == kActivityUnknown) order.push_back(&s);
    }
    std::sort(order.begin(), order.end(), [](const ActivitySpan* a, const ActivitySpan* b) {
        return a->start != b->start ? a->start < b->start : a->end < b->end;
    });
    std::vector<CoverageGap> gaps;
    bool open = false;
    CoverageGap gap;
    for (const ActivitySpan* s : order) {
        const std::int32_t cause = s->cardAbsent != 0 ? 0 : 1;
        if (open && gap.cause == cause && gap.end >= s->start) {
            // A span may lie inside the open gap: after 0 to 100, a span from 10 to 20 must not
            // shorten it.
            gap.end = std::max(gap.end, s->end);
            continue;
        }
        if (open && gap.begin < gap.end) gaps.push_back(gap);
        gap = {s->start, s->end, cause};
        open = true;
    }
    if (open && gap.begin < gap.end) gaps.push_back(gap);
    return gaps;
}

}  // namespace ddd::report
