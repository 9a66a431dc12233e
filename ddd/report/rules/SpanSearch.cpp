/*
 * A cursor runs from a through the overlapping spans, so nothing before it is open.
 */
#include "ddd/report/rules/SpanSearch.h"

namespace ddd::report {

bool isCovered(const SpanSearch& search, std::int64_t a, std::int64_t b) {
    const std::vector<ActivitySpan>& spans = search.records();
    if (spans.empty() || spans.front().start > a || b > spans.back().end) return false;
    std::int64_t c = a;
    bool hole = false;
    search.forEachOverlap(a, b, [&](const ActivitySpan& s) {
        if (hole) return;
        if (s.start > c || s.activity == kActivityUnknown) {
            hole = true;
            return;
        }
        // The inner min stops at b; the outer max keeps a nested span from moving the cursor back.
        c = std::max(c, std::min(s.end, b));
    });
    return !hole && c >= b;
}

}  // namespace ddd::report
