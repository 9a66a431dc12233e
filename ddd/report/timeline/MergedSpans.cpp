/*
 * Builds the time-ordered activity spans of merged driver days. Each day's change words, taken
 * from its record or from all variants of a conflicting day, become segments; a sweep over the
 * segments' starts and ends yields stretches of constant state, and neighbouring stretches that
 * agree are joined into spans. Segments left open by a download's last word are tracked apart from
 * closed ones and speak only for minutes that no closed segment covers. The merged days have to
 * come in ascending order, since the gap between one day and the next is filled with unknown days.
 */
#include "ddd/report/timeline/MergedSpans.h"

#include <algorithm>
#include <map>

#include "ddd/report/timeline/DayChoice.h"

namespace ddd::report::detail {

namespace {

constexpr std::uint32_t kMinutesPerDay = 1440;

// The 11 minute bits can hold values up to 2047, so daySegments and endMinuteOf bound the result
// by 1440 themselves.
std::uint32_t minuteOf(std::uint16_t w) { return w & 0x7FFu; }

struct Event {
    std::uint32_t minute;
    bool isStart;
    std::uint16_t status;
    std::uint16_t word;
    bool open;
};

// Compares every field, so the order of events does not depend on the order of the segments they
// came from.
bool eventLess(const Event& a, const Event& b) {
    if (a.minute != b.minute) return a.minute < b.minute;
    if (a.isStart != b.isStart) return !a.isStart;  // ends before starts
    if (a.status != b.status) return a.status < b.status;
    if (a.word != b.word) return a.word < b.word;
    return a.open < b.open;
}

// The change words active with each status; a day rarely has more than a few at once.
struct Active {
    struct Entry {
        std::uint16_t status;
        std::uint16_t word;
        int count;
    };
    std::vector<Entry> entries;

    // A pair leaves the list when its count reaches zero, so empty() means that nothing is active.
    // The erase invalidates the iterator, hence the return straight after it. Removing a pair that
    // is not listed changes nothing.
    void add(std::uint16_t status, std::uint16_t word, int delta) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->status == status && it->word == word) {
                it->count += delta;
                if (it->count == 0) entries.erase(it);
                return;
            }
        }
        if (delta > 0) entries.push_back({status, word, delta});
    }
    bool empty() const { return entries.empty(); }
};

// How much a status tells of its minute: a card in the slot records the activity; a card
// outside with activity entered later still knows it; a card outside without it knows nothing.
// A second-generation card in a first-generation unit writes its first-generation block alone
// and leaves "card not inserted" in the other, so a status that tells more is the truth and not
// a disagreement.
int statusWeight(std::uint16_t status) {
    if ((status & 0x2000) == 0) return 2;
    // With the card-absent bit set, 0x6800 still names an activity and weighs 1, while the bare
    // 0x2000 weighs 0.
    return status == 0x2000 ? 0 : 1;
}

// Closed segments win outright; open ones are consulted only when no closed one is active. Among
// the chosen entries only those of the greatest weight are compared: 0x0800 beside 0x2000 gives
// activity 1 from 0x0800, whereas 0x0800 beside 0x1800 is a disagreement, source 4.
MinuteState stateOf(const Active& closed, const Active& open, bool orderFault) {
    const bool fromOpen = closed.empty();
    const Active& a = fromOpen ? open : closed;
    MinuteState m;
    m.orderFault = orderFault ? 1 : 0;
    if (a.empty()) return m;  // no status: the caller sets the source by the end minute
    int weight = 0;
    for (const auto& e : a.entries) weight = std::max(weight, statusWeight(e.status));
    const Active::Entry* head = nullptr;
    bool oneStatus = true;
    bool oneWord = true;
    for (const auto& e : a.entries) {
        if (statusWeight(e.status) != weight) continue;
        if (!head) {
            head = &e;
            continue;
        }
        if (e.status != head->status) oneStatus = false;
        if (e.word != head->word) oneWord = false;
    }
    if (!oneStatus) {
        // Activity stays unknown and noData stays 1, but source 4 keeps fill from treating the
        // stretch as one without any status.
        m.source = 4;
        return m;
    }
    const std::uint16_t status = head->status;
    // The activity bits of 0x2000 are zero and would otherwise read as the known activity 0.
    m.activity =
        status == 0x2000 ? kActivityUnknown : static_cast<std::uint32_t>((status >> 11) & 3);
    m.cardAbsent = static_cast<std::uint8_t>((status >> 13) & 1);
    m.noData = 0;
    m.source = fromOpen ? 5 : 0;
    // Words may share a status and differ in their minute: 0x09E0 (minute 480) and 0x09E5 (minute
    // 485) are both 0x0800. No single word then stands for the stretch, so it gets 0.
    m.changeWord = oneWord ? head->word : 0;
    m.status = status;
    return m;
}

// Gives the minutes [from, to) the state; minutes without any status count as before or from
// the day's end minute on.
void fill(DayMinutes& minutes, std::uint32_t from, std::uint32_t to, const MinuteState& state,
          std::uint32_t endMinute) {
    if (from >= to) return;
    const bool none = state.noData == 1 && state.source == 1;
    // Splits a stretch at the end minute: with endMinute 600, 500 to 700 becomes 500 to 600 with
    // source 1 and 600 to 700 with source 3. Neither half contains the end minute inside it, so
    // the recursion goes one level deep.
    if (none && from < endMinute && endMinute < to) {
        fill(minutes, from, endMinute, state, endMinute);
        fill(minutes, endMinute, to, state, endMinute);
        return;
    }
    minutes.push_back(MinuteStretch{from, to, state});
    if (none && from >= endMinute) minutes.back().state.source = 3;
}

// The minute up to which a record or version is known: its last change when it is only held
// as a download's still-running latest day, else the whole day.
std::uint32_t endMinuteOf(const std::vector<std::uint16_t>& words, bool latestDayOnly) {
    // Without words there is no last change to read, and the whole day is taken.
    if (!latestDayOnly || words.empty()) return kMinutesPerDay;
    return std::min(minuteOf(words.back()), kMinutesPerDay);
}

// Two changes in the same minute count as a fault too, not only a step backwards.
bool hasOrderFault(const std::vector<std::uint16_t>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (minuteOf(words[i]) <= minuteOf(words[i - 1])) return true;
    }
    return false;
}

void appendEmptyDay(std::vector<ActivitySpan>& spans, std::int64_t day) {
    ActivitySpan s;
    s.start = day;
    s.end = day + 86400;
    s.activity = kActivityUnknown;
    s.noData = 1;
    s.source = 3;
    spans.push_back(s);
}

}  // namespace

std::uint16_t changeStatus(std::uint16_t w) {
    if ((w & 0x2000) == 0) return static_cast<std::uint16_t>(w & 0xF800);
    // The top bit is dropped here, so card-absent words that differ only in it agree: 0xE85A and
    // 0x685A both give 0x6800.
    if ((w & 0x4000) != 0) return static_cast<std::uint16_t>(w & 0x7800);
    return 0x2000;
}

// Each word runs to the minute of the next, the last one to the day's end. Words out of order can
// make segments overlap: minutes 0, 480, 470, 600 give 0-480, 470-600 and 600-1440, while 480
// yields nothing because its successor is earlier. Minutes 470 to 480 then have two segments for
// stateOf to weigh.
std::vector<DaySegment> daySegments(const std::vector<std::uint16_t>& words, bool latestDay) {
    std::vector<DaySegment> out;
    out.reserve(words.size());
    const std::size_t n = words.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t w = words[i];
        const std::uint32_t start = minuteOf(w);
        std::uint32_t end = kMinutesPerDay;
        bool open = false;
        if (i + 1 == n && latestDay) {
            if ((w & 0x6000) == 0x2000) continue;  // card absent, nothing known
            if (((w >> 11) & 3) != 0) continue;    // only a break or rest runs on
            open = true;
        } else {
            if (i + 1 < n) end = minuteOf(words[i + 1]);
            if (end > kMinutesPerDay) continue;
        }
        if (start >= kMinutesPerDay || start >= end) continue;
        out.push_back(DaySegment{start, end, changeStatus(w), w, open});
    }
    return out;
}

// Sweeps over the sorted events; between two event minutes the active sets do not change, so one
// state covers the stretch. A single segment 480-600 gives 0-480 without status, 480-600 with it
// and 600-1440 without again.
void resolveDayMinutes(const std::vector<DaySegment>& segments, bool orderFault,
                       std::uint32_t endMinute, DayMinutes& minutes) {
    std::vector<Event> events;
    events.reserve(2 * segments.size());
    for (const DaySegment& s : segments) {
        events.push_back(Event{s.startMinute, true, s.status, s.changeWord, s.open});
        events.push_back(Event{s.endMinute, false, s.status, s.changeWord, s.open});
    }
    std::sort(events.begin(), events.end(), eventLess);

    minutes.clear();
    Active closed;
    Active open;
    std::uint32_t current = 0;
    std::size_t i = 0;
    while (i < events.size()) {
        const std::uint32_t m = std::min(events[i].minute, kMinutesPerDay);
        if (m > current) {
            // The stretch ends at m, so its state has to be taken before the events of m change
            // the active sets.
            fill(minutes, current, m, stateOf(closed, open, orderFault), endMinute);
            current = m;
        }
        for (; i < events.size() && std::min(events[i].minute, kMinutesPerDay) == m; ++i) {
            const Event& e = events[i];
            (e.open ? open : closed).add(e.status, e.word, e.isStart ? 1 : -1);
        }
    }
    // Covers the rest of the day, or all of it when there are no segments; fill ignores the call
    // if an event at 1440 already closed the day.
    fill(minutes, current, kMinutesPerDay, stateOf(closed, open, orderFault), endMinute);
}

void appendMinuteRuns(std::vector<ActivitySpan>& spans, std::int64_t dayStart,
                      const DayMinutes& minutes) {
    // The change word is left out of the comparison because it carries its start minute: the same
    // status entered at 480 and again at 600 forms one span, whose word becomes 0.
    auto sameRun = [](const MinuteState& a, const MinuteState& b) {
        return a.activity == b.activity && a.cardAbsent == b.cardAbsent && a.noData == b.noData &&
               a.source == b.source && a.orderFault == b.orderFault && a.status == b.status;
    };
    std::size_t first = 0;
    while (first < minutes.size()) {
        const MinuteState& head = minutes[first].state;
        std::size_t last = first;
        bool oneWord = true;
        while (last + 1 < minutes.size() && sameRun(minutes[last + 1].state, head)) {
            ++last;
            if (minutes[last].state.changeWord != head.changeWord) oneWord = false;
        }
        ActivitySpan s;
        s.start = dayStart + 60 * static_cast<std::int64_t>(minutes[first].fromMinute);
        // Only the outer bounds of the run are read, which relies on the stretches being ordered
        // and without gaps.
        s.end = dayStart + 60 * static_cast<std::int64_t>(minutes[last].toMinute);
        s.activity = head.activity;
        s.cardAbsent = head.cardAbsent;
        s.noData = head.noData;
        s.source = head.source;
        s.orderFault = head.orderFault;
        s.changeWord = oneWord ? head.changeWord : 0;
        spans.push_back(s);
        first = last + 1;
    }
}

std::vector<ActivitySpan> mergedActivitySpans(const MergedDays& merged) {
    std::map<std::int64_t, const DayConflict*> conflicts;
    // The map points into merged, and emplace keeps the first conflict if a day is listed twice.
    for (const DayConflict& c : merged.dayConflicts) conflicts.emplace(c.day, &c);

    std::vector<ActivitySpan> spans;
    spans.reserve(merged.days.size() * 24);
    DayMinutes minutes;
    std::vector<DaySegment> segments;
    bool havePrevious = false;
    std::int64_t previous = 0;
    for (const DailyActivityRecord& record : merged.days) {
        const std::int64_t day = dayKey(record.dayStart);
        if (havePrevious) {
            // Only gaps between two merged days are filled; nothing is added before the first or
            // after the last.
            for (std::int64_t d = previous + 86400; d < day; d += 86400) appendEmptyDay(spans, d);
        }
        havePrevious = true;
        previous = day;

        segments.clear();
        std::uint32_t endMinute = kMinutesPerDay;
        bool orderFault = false;
        const auto conflict = conflicts.find(day);
        if (conflict != conflicts.end()) {
            // For a conflicting day the variants replace the record's own change words entirely.
            const auto& variants = conflict->second->variants;
            std::uint32_t greatest = 0;
            std::uint32_t smallest = kMinutesPerDay;
            for (const DayVariant& v : variants) {
                // Two limits are needed: the greatest decides whose open tails count, the smallest
                // becomes the day's end minute. With one variant known to 600 and another to 1440,
                // the first one's open tail is dropped, and minutes without status from 600 on get
                // source 3.
                const std::uint32_t e = endMinuteOf(v.changes, v.latestDayOnly);
                greatest = std::max(greatest, e);
                smallest = std::min(smallest, e);
                orderFault = orderFault || hasOrderFault(v.changes);
            }
            for (const DayVariant& v : variants) {
                // An open tail counts only for the versions that reach furthest.
                const bool keepOpen = endMinuteOf(v.changes, v.latestDayOnly) == greatest;
                for (const DaySegment& s : daySegments(v.changes, v.latestDayOnly)) {
                    if (!s.open || keepOpen) segments.push_back(s);
                }
            }
            endMinute = smallest;
        } else {
            // The binary search needs lastDayOnly sorted ascending and holding the same day keys
            // as dayKey returns.
            const bool latest =
                std::binary_search(merged.lastDayOnly.begin(), merged.lastDayOnly.end(), day);
            segments = daySegments(record.changes, latest);
            endMinute = endMinuteOf(record.changes, latest);
            orderFault = hasOrderFault(record.changes);
        }
        resolveDayMinutes(segments, orderFault, endMinute, minutes);
        appendMinuteRuns(spans, day, minutes);
    }
    return spans;
}

}  // namespace ddd::report::detail
