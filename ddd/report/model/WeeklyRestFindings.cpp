/*
 * Judges the gaps between consecutive shifts and appends findings about them. A first pass files
 * the gaps of 24 hours or more under the local week they start in and flags the weekly rests; the
 * flags then reset the count of short rests further down, so that pass must come first. Gap k lies
 * between shift k and shift k + 1, which is why the shifts have to be in time order.
 */
#include "ddd/report/model/WeeklyRestFindings.h"

#include <algorithm>
#include <map>
#include <optional>

#include "ddd/report/rules/SpanSearch.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kWeekly = 162000;  // 45 hours
constexpr std::int64_t kRestDay = 86400;

struct Rest {
    std::size_t shift = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t length = 0;
};

// Rounds down where plain division rounds towards zero: -1 / 86400 gives -1, so a time just before
// 1970 falls into the day before.
std::int64_t restFloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The day number of the Monday that starts the local week. Day 0 was a Thursday: (0 + 3) % 7 is 3,
// so its key is -3. Neighbouring weeks differ by 7.
std::int64_t weekKey(std::int64_t from) {
    const std::int64_t day = restFloorDiv(from + germanOffsetAt(from), kRestDay);
    const std::int64_t weekday = ((day + 3) % 7 + 7) % 7;
    return day - weekday;
}

// Walks back from the last span in the rest until one with cardAbsent set and takes the start of
// the earliest span passed. If there is none, or it does not start after the rest does, the rest's
// end is used.
std::int64_t findingTime(const SpanSearch& timeline, const Rest& r) {
    std::vector<const ActivitySpan*> inside;
    timeline.forEachOverlap(r.from, r.to, [&](const ActivitySpan& s) { inside.push_back(&s); });
    std::stable_sort(
        inside.begin(), inside.end(),
        [](const ActivitySpan* a, const ActivitySpan* b) { return a->start < b->start; });
    bool taken = false;
    std::int64_t time = 0;
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        if ((*it)->cardAbsent != 0) break;
        time = (*it)->start;
        taken = true;
    }
    return taken && time > r.from ? time : r.to;
}

}  // namespace

void countWeeklyRestFindings(const std::vector<WorkShift>& shifts,
                             const std::vector<ActivitySpan>& timeline,
                             std::vector<CommonFinding>& findings) {
    if (shifts.empty()) return;
    std::vector<bool> weekly(shifts.size(), false);
    std::map<std::int64_t, std::vector<Rest>> weeks;
    for (std::size_t k = 0; k + 1 < shifts.size(); ++k) {
        const Rest r{k, shifts[k].end, shifts[k + 1].begin, shifts[k + 1].begin - shifts[k].end};
        if (r.length >= kWeekly) weekly[k] = true;
        if (r.length >= kRestDay) weeks[weekKey(r.from)].push_back(r);
    }
    for (const auto& [key, rests] : weeks) {
        const Rest* best = &rests.front();
        for (const Rest& r : rests) {
            if (r.length > best->length) best = &r;
        }
        // The longest rest of the week counts as weekly even below 45 hours; of equal ones the
        // first is kept.
        weekly[best->shift] = true;
    }

    auto hasRegular = [](const std::vector<Rest>& rests) {
        return std::any_of(rests.begin(), rests.end(),
                           [](const Rest& r) { return r.length >= kWeekly; });
    };
    std::optional<SpanSearch> search;  // built for the first finding only: most have none
    for (auto it = weeks.begin(); it != weeks.end(); ++it) {
        if (it == weeks.begin() || hasRegular(it->second)) continue;
        const Rest* last = nullptr;
        for (const Rest& r : it->second) {
            if (r.length >= kRestDay && r.length <= kWeekly - 1) last = &r;
        }
        if (last == nullptr) continue;
        // A week without a 24-hour rest has no entry in the map, so no finding is made for the
        // week after it.
        const auto before = weeks.find(it->first - 7);
        if (before == weeks.end() || hasRegular(before->second)) continue;
        // The limits are 42 and 35 hours: a rest of 40 hours (144000 s) gets level 4.
        const std::int32_t level = last->length >= 151200 ? 3 : last->length >= 126000 ? 4 : 5;
        if (!search) search.emplace(timeline);
        findings.push_back({200816, findingTime(*search, *last), last->length / 60, 2700, level});
    }

    const Rest* previous = nullptr;
    std::vector<Rest> long24;
    for (std::size_t k = 0; k + 1 < shifts.size(); ++k) {
        const std::int64_t len = shifts[k + 1].begin - shifts[k].end;
        if (len >= kRestDay) long24.push_back({k, shifts[k].end, shifts[k + 1].begin, len});
    }
    for (const Rest& b : long24) {
        if (previous != nullptr) {
            const std::int64_t d = b.from - previous->to;
            // Six days are 518400 s or 8640 minutes. A gap of 7 days is 10080 minutes, 1440 over,
            // which gives level 5; 6 days and 3 hours are 180 over and give level 3.
            if (d > 518400) {
                const std::int64_t over = d / 60 - 8640;
                findings.push_back({200815, b.from, d / 60, 8640,
                                    over <= 180   ? 3
                                    : over <= 700 ? 4
                                                  : 5});
            }
        }
        previous = &b;
    }

    int shortRests = 0;
    for (std::size_t k = 1; k < shifts.size(); ++k) {
        if (weekly[k - 1]) {
            shortRests = 0;
        } else if (shifts[k].begin - shifts[k - 1].end <= 39599) {
            // Short means under 11 hours. The fourth short rest since the last weekly one is
            // reported, and so is each further one until a reset.
            if (++shortRests > 3) findings.push_back({200814, shifts[k - 1].end, 0, 0, 1});
        }
    }

    for (const WorkShift& s : shifts) {
        // 75660 s are 1261 whole minutes, so the reported length exceeds the limit of 1260;
        // availability must reach a full hour.
        if (s.end - s.begin > 75659 && s.availabilitySeconds > 3599) {
            findings.push_back({200813, s.end, (s.end - s.begin) / 60, 1260, 3});
        }
    }
}

}  // namespace ddd::report
