#pragma once

#include <cstdint>
#include <vector>

namespace ddd {

// One interval of driver activity, [start, end) in UTC seconds. Every builder of the driver
// analysis reads and writes lists of these; lists are kept in the canonical order of
// report::detail::canonicalLess so that every builder sees the same sequence whatever the order
// in which the card files were read.
struct ActivitySpan {
    std::int64_t start = 0;  // first second, inclusive
    std::int64_t end = 0;    // exclusive; equal to start for an empty span, which is kept
    // 0 break or rest, 1 availability, 2 work, 3 driving, 255 nothing known.
    std::uint32_t activity = 0;
    // 1 when no driver card was in the slot (bit 13 of the change word): the "no card" flag.
    std::uint8_t cardAbsent = 0;
    // 1 when no single recorded status covers the span (no data, or downloads that disagree):
    // the "filled" marker of the merged history.
    std::uint8_t noData = 0;
    // Where the content comes from: 0 recorded, 1 no data before the day's end minute, 3 no data
    // from it on or a whole day no download holds, 4 downloads disagree, 5 only the still open
    // trailing break or rest of a download's latest day. The "origin" of a span.
    std::int32_t source = 0;
    // 1 when the change words of the span's day were not in increasing minute order.
    std::uint8_t orderFault = 0;
    // The card's raw activity change word that opened the span; 0 when no single word did.
    // Bit 15 is the slot (1 co-driver), bit 14 the crew flag while the card is inserted.
    std::uint16_t changeWord = 0;

    friend bool operator==(const ActivitySpan&, const ActivitySpan&) = default;
};

using ActivitySpans = std::vector<ActivitySpan>;

// Activity values of a span.
inline constexpr std::uint32_t kActivityBreak = 0;
inline constexpr std::uint32_t kActivityAvailability = 1;
inline constexpr std::uint32_t kActivityWork = 2;
inline constexpr std::uint32_t kActivityDriving = 3;
inline constexpr std::uint32_t kActivityUnknown = 255;

// A card-absent span of a whole UTC day with no known duty activity: filled in where the card
// holds no record. Shift totals leave such spans out.
inline bool isWholeDayFiller(const ActivitySpan& s) {
    return s.cardAbsent == 1 &&
           !(s.activity >= kActivityAvailability && s.activity <= kActivityDriving) &&
           s.start % 86400 == 0 && s.end == s.start + 86400;
}

// A span of availability, work or driving.
inline bool isDutySpan(const ActivitySpan& s) {
    return s.activity >= kActivityAvailability && s.activity <= kActivityDriving;
}

namespace report::detail {

// The canonical order: start ascending, end descending (the longer of two spans that start
// together first), then activity, cardAbsent, changeWord, noData, source (signed) and orderFault
// ascending. It covers every field, so equivalent spans are identical and the result of a sort
// does not depend on its stability.
inline bool canonicalLess(const ActivitySpan& a, const ActivitySpan& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    if (a.activity != b.activity) return a.activity < b.activity;
    if (a.cardAbsent != b.cardAbsent) return a.cardAbsent < b.cardAbsent;
    if (a.changeWord != b.changeWord) return a.changeWord < b.changeWord;
    if (a.noData != b.noData) return a.noData < b.noData;
    if (a.source != b.source) return a.source < b.source;
    return a.orderFault < b.orderFault;
}

// canonicalLess as a function object, so that sorts and merges inline it.
struct CanonicalLess {
    bool operator()(const ActivitySpan& a, const ActivitySpan& b) const {
        return canonicalLess(a, b);
    }
};

}  // namespace report::detail
}  // namespace ddd
