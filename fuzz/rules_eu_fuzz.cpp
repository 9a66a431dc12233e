// Activity of any shape through the EU rule engine: nothing may crash or overflow, the findings
// come out sorted by time and rule id, and the evidence lists match the findings they explain.
//
// Input: four bytes per span. Byte 0: the activity (low three bits: 0 break, 1 availability,
// 2 work, 3 driving, 4 unknown, 5 break with the open-rest mark, 6 filled break, 7 driving),
// bit 3 a hole of the length before the span, bit 4 the span starts where the previous one
// started (an overlap); bytes 1-2 the length in minutes (big-endian); byte 3 added seconds.
// Times stay in the range card records can hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ddd/report/rules/EuRules.h"
#include "ddd/report/timeline/ActivitySpan.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace rules_eu_fuzz {

std::vector<ddd::ActivitySpan> spansOf(const std::uint8_t* data, std::size_t size) {
    std::vector<ddd::ActivitySpan> spans;
    std::int64_t t = 1704067200;  // 2024-01-01
    std::int64_t previousStart = t;
    for (std::size_t i = 0; i + 4 <= size && spans.size() < 4000; i += 4) {
        const std::uint8_t kind = data[i];
        const std::int64_t length = (data[i + 1] << 8 | data[i + 2]) * 60 % 400000 + data[i + 3];
        ddd::ActivitySpan s;
        if (kind & 0x08) t += length;
        s.start = (kind & 0x10) ? previousStart : t;
        s.end = s.start + length;
        switch (kind & 7) {
            case 1: s.activity = ddd::kActivityAvailability; break;
            case 2: s.activity = ddd::kActivityWork; break;
            case 3:
            case 7: s.activity = ddd::kActivityDriving; break;
            case 4: s.activity = ddd::kActivityUnknown; break;
            case 5: s.source = 5; break;
            case 6: s.noData = 1; break;
            default: break;
        }
        spans.push_back(s);
        previousStart = s.start;
        t = std::max(t, s.end);
    }
    std::sort(spans.begin(), spans.end(), ddd::report::detail::canonicalLess);
    return spans;
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::vector<ddd::ActivitySpan> spans = spansOf(data, size);
    const ddd::report::EuRuleResult r = ddd::report::checkEuRules(spans, {});

    std::size_t explained = 0;
    std::size_t averages = 0;
    for (std::size_t i = 0; i < r.violations.size(); ++i) {
        const auto& v = r.violations[i];
        if (i > 0) {
            const auto& p = r.violations[i - 1];
            fuzzCheck(p.when < v.when || (p.when == v.when && p.rule <= v.rule));
        }
        fuzzCheck(v.severity >= 0 && v.severity <= 4);
        fuzzCheck(!v.rule.empty() && !v.family.empty());
        if (v.rule.rfind("eu.561.daily_driving", 0) == 0 ||
            v.rule.rfind("eu.561.daily_rest", 0) == 0) {
            ++explained;
        }
        if (v.rule == "eu.2002_15.weekly_working_time.over_48h_average") ++averages;
    }
    fuzzCheck(r.allowances.size() == explained);
    fuzzCheck(r.averageWindows.size() == averages);
    for (const auto& w : r.averageWindows) fuzzCheck(w.excess > 0 && w.days >= 98 && w.days <= 196);
    return 0;
}

}  // namespace rules_eu_fuzz
