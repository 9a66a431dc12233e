#pragma once

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report::detail {

// The status of a change word: what a minute holds once the minute bits are cleared. Slot and
// crew bits count while the card is inserted; a card-absent word without known activity is
// 0x2000 whatever its other bits say.
std::uint16_t changeStatus(std::uint16_t word);

// One stretch of a day told by one change word, minutes [startMinute, endMinute).
struct DaySegment {
    std::uint32_t startMinute = 0;
    std::uint32_t endMinute = 0;
    std::uint16_t status = 0;
    std::uint16_t changeWord = 0;
    // A trailing break or rest of a download's latest day that reaches the day's end only because
    // nothing later is known.
    bool open = false;
};

// What one minute of a merged day holds.
struct MinuteState {
    std::uint32_t activity = kActivityUnknown;
    std::uint8_t cardAbsent = 0;
    std::uint8_t noData = 1;
    std::int32_t source = 1;
    std::uint8_t orderFault = 0;
    std::uint16_t changeWord = 0;
    std::uint16_t status = 0;
};

// The minute states of a day, kept as stretches of equal minutes [fromMinute, toMinute) that
// cover the day's 1440 minutes in order.
struct MinuteStretch {
    std::uint32_t fromMinute = 0;
    std::uint32_t toMinute = 0;
    MinuteState state;
};
using DayMinutes = std::vector<MinuteStretch>;

// The segments of a day's change words; with the latest-day flag the last word gives an open
// segment only when it is a break or rest with known activity.
std::vector<DaySegment> daySegments(const std::vector<std::uint16_t>& words, bool latestDay);

// The minute states of a day: one status (recorded, or only from open segments), none (no
// data before or from the end minute on) or several (the downloads disagree). Of the statuses
// of one minute only those that tell most count: a card in the slot over "card not inserted",
// and "card not inserted" with known activity over "card not inserted" without.
void resolveDayMinutes(const std::vector<DaySegment>& segments, bool orderFault,
                       std::uint32_t endMinute, DayMinutes& minutes);

// Appends the day's maximal runs of equal minutes as spans.
void appendMinuteRuns(std::vector<ActivitySpan>& spans, std::int64_t dayStart,
                      const DayMinutes& minutes);

// The activity spans of the merged days, in ascending time; whole days that no download holds
// between two merged days become one unknown span each.
std::vector<ActivitySpan> mergedActivitySpans(const MergedDays& merged);

}  // namespace ddd::report::detail
