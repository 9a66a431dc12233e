#include "ddd/report/timeline/DailyActivityDecode.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "ddd/report/timeline/MergedSpans.h"

namespace ddd::report {

namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t dayOf(std::int64_t t) { return t / kDay; }
std::int64_t nextMidnight(std::int64_t t) { return (t / kDay + 1) * kDay; }

// The working list: the spans and, beside them, which ends are settled only after all records.
struct DecodeState {
    std::vector<ActivitySpan> list;
    std::vector<std::uint8_t> deferredEnd;
    std::optional<std::size_t> open;
    std::int64_t first = 0;
    std::int64_t bound = 0;
};

ActivitySpan decodeWord(std::int64_t day, std::uint16_t w) {
    ActivitySpan s;
    s.start = day + static_cast<std::int64_t>(w & 0x7FF) * 60;
    s.end = nextMidnight(s.start);
    // Card not inserted and no activity known: bits 14-13 are 0 and 1.
    s.activity =
        (w & 0x6000) == 0x2000 ? kActivityUnknown : static_cast<std::uint32_t>((w >> 11) & 3);
    s.cardAbsent = static_cast<std::uint8_t>((w >> 13) & 1);
    s.changeWord = w;
    return s;
}

void push(DecodeState& st, const ActivitySpan& s, bool deferredEnd) {
    st.list.push_back(s);
    st.deferredEnd.push_back(deferredEnd ? 1 : 0);
}

// Appends an entry, first closing the open span at its start when both lie on one UTC day, or
// else filling the time since the open span's end with one card-absent piece per UTC day.
void splitSpanAtDays(DecodeState& st, const ActivitySpan& e, bool deferredEnd) {
    const std::int64_t t = e.start;
    bool closed = false;
    if (st.open) {
        ActivitySpan& o = st.list[*st.open];
        if (dayOf(o.start) == dayOf(t) && t >= o.start) {
            o.end = t;
            closed = true;
        }
    }
    if (!closed) {
        std::int64_t cursor = st.open ? st.list[*st.open].end : st.first;
        while (cursor < t) {
            const std::int64_t midnight = nextMidnight(cursor);
            ActivitySpan piece;
            piece.start = cursor;
            piece.end = std::min(midnight, t);
            const bool carry = st.open && st.list[*st.open].cardAbsent == 1;
            piece.activity = carry ? st.list[*st.open].activity : kActivityUnknown;
            piece.cardAbsent = 1;
            splitSpanAtDays(st, piece, false);
            if (midnight >= t) break;
            cursor = piece.end;
        }
    }
    if (t < st.bound) {
        push(st, e, deferredEnd);
        st.open = st.list.size() - 1;
    }
}

bool goesBackwards(const std::vector<std::uint16_t>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        if ((words[i] & 0x7FF) < (words[i - 1] & 0x7FF)) return true;
    }
    return false;
}

// A day whose change words go back in time, read as the merge reads it for the rule checks:
// each word holds up to the next one, a word followed by an earlier minute holds nothing, and
// where the words that remain still overlap with different statuses the minutes are unknown.
// Read change by change instead, the day's spans would overlap and its minutes count twice.
void appendBackwardsDay(DecodeState& st, std::int64_t day, const std::vector<std::uint16_t>& words) {
    detail::DayMinutes minutes;
    detail::resolveDayMinutes(detail::daySegments(words, false), true, 1440, minutes);
    auto sameRun = [](const detail::MinuteState& a, const detail::MinuteState& b) {
        return a.activity == b.activity && a.cardAbsent == b.cardAbsent && a.noData == b.noData &&
               a.source == b.source && a.status == b.status;
    };
    bool started = false;
    for (std::size_t i = 0; i < minutes.size();) {
        const detail::MinuteState& head = minutes[i].state;
        const std::uint32_t from = minutes[i].fromMinute;
        bool oneWord = true;
        std::size_t next = i + 1;
        for (; next < minutes.size() && sameRun(minutes[next].state, head); ++next) {
            if (minutes[next].state.changeWord != head.changeWord) oneWord = false;
        }
        i = next;
        const bool recorded = head.noData == 0;
        if (!started && !recorded && head.source != 4) continue;  // before the first change
        started = true;
        ActivitySpan e;
        e.start = day + 60 * static_cast<std::int64_t>(from);
        e.end = nextMidnight(e.start);
        e.activity = head.activity;
        e.cardAbsent = head.cardAbsent;
        e.noData = head.noData;
        e.source = head.source;
        e.orderFault = 1;
        if (recorded) {
            e.changeWord = oneWord && head.changeWord != 0
                               ? head.changeWord
                               : static_cast<std::uint16_t>(head.status | from);
        }
        splitSpanAtDays(st, e, false);
    }
}

}  // namespace

std::vector<ActivitySpan> decodeDailyActivity(const std::vector<DailyActivityRecord>& records) {
    std::vector<const DailyActivityRecord*> sorted;
    sorted.reserve(records.size());
    for (const auto& r : records) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->dayStart < b->dayStart; });

    DecodeState st;
    bool any = false;
    std::int64_t last = 0;
    for (const auto* r : sorted) {
        if (r->changes.empty()) continue;
        if (!any || r->dayStart < st.first) st.first = r->dayStart;
        if (!any || r->dayStart > last) last = r->dayStart;
        any = true;
    }
    if (!any || st.first < 0) return {};
    st.bound = last + kDay;
    if (st.first >= st.bound) return {};

    // Room for every change and for the pieces of a few missing days.
    std::size_t words = 0;
    for (const auto* r : sorted) words += r->changes.size();
    st.list.reserve(words + 16);
    st.deferredEnd.reserve(words + 16);

    // The records are sorted by day, so a day met before is the previous record's day.
    bool anyDay = false;
    std::int64_t previousDay = 0;
    for (const auto* r : sorted) {
        const bool repeat = anyDay && r->dayStart == previousDay;
        anyDay = true;
        previousDay = r->dayStart;
        if (!repeat && goesBackwards(r->changes) &&
            (!st.open || st.list[*st.open].start <= r->dayStart)) {
            appendBackwardsDay(st, r->dayStart, r->changes);
            continue;
        }
        for (std::uint16_t w : r->changes) {
            const ActivitySpan e = decodeWord(r->dayStart, w);
            if (st.open && st.list[*st.open].start > e.start) {
                // Out of minute order: kept at the end, its end settled after all records.
                if (e.start < st.bound) push(st, e, true);
                continue;
            }
            splitSpanAtDays(st, e, repeat);
        }
    }

    std::vector<ActivitySpan>& list = st.list;
    if (list.size() >= 2) {
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            if (st.deferredEnd[i]) list[i].end = list[i + 1].start;
        }
        // The card's latest activity is still running: nothing after its start is known.
        const std::int64_t t = list[*st.open].start;
        while (list.size() >= 2) {
            ActivitySpan& s = list.back();
            if (s.end <= t) break;
            if (s.start <= t) {
                s.end = t;
                break;
            }
            list.pop_back();
        }
    }
    return std::move(list);
}

}  // namespace ddd::report
