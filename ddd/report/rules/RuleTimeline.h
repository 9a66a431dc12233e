#pragma once

// The classified view of one driver's activity that the driving, rest and working-time checks
// share: the runs of contiguous rest, the rests of 9 hours or more classified as daily or
// weekly rest (split daily rests recognised), and the days between those rests with their
// driving time, their calendar week and marks that tell whether a day is fully known.

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"

namespace ddd::report {

enum RestKind : std::int32_t {
    reducedDaily = 0,   // 9 h to under 11 h
    regularDaily = 1,   // 11 h to under 24 h, or the second part of a split daily rest
    reducedWeekly = 2,  // 24 h to under 45 h
    regularWeekly = 3,  // 45 h or more
};

struct RestPeriod {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t kind = reducedDaily;
    std::uint32_t filled = 0;       // 1 when a span of the rest was filled in
    std::uint8_t split = 0;         // the second part of a split daily rest
    std::int64_t firstPartEnd = 0;  // end of the split rest's first part; 0 otherwise
    std::uint8_t hasOrigin5 = 0;    // a span of the rest is a download's open trailing rest
    std::uint8_t restBeforeOk = 1;  // with hasOrigin5: 9 h or more of rest before that span
    std::uint8_t restAfterOk = 1;   // with hasOrigin5: 9 h or more of rest after that span

    friend bool operator==(const RestPeriod&, const RestPeriod&) = default;
};

// One day as the daily-driving checks read it.
struct DrivingDay {
    std::int64_t start = 0;    // end of the preceding rest (or the data start)
    std::int64_t end = 0;      // start of the next rest (or the data end)
    std::int64_t driving = 0;  // seconds of driving inside [start, end)
    std::int64_t week = 0;     // weekStart(start, weekOffset)

    // start <= end, driving >= 0 and the day is long enough for its driving.
    bool isConsistent() const { return start <= end && driving >= 0 && end - start >= driving; }

    friend bool operator==(const DrivingDay&, const DrivingDay&) = default;
};

struct RuleDay {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t driving = 0;
    std::int64_t week = 0;
    std::uint8_t unknownInside = 0;          // a span of unknown activity overlaps the day
    std::uint8_t gapInside = 0;              // part of the day is covered by no span
    std::uint8_t edge = 0;                   // open at an edge of the data (before the first rest
                                             // period or after the last one)
    std::uint8_t shortRestPartAdjacent = 0;  // a neighbouring rest has a short part

    friend bool operator==(const RuleDay&, const RuleDay&) = default;
};

struct RestBlock {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint32_t flags = 0;  // 1 when a span of the block was filled in

    friend bool operator==(const RestBlock&, const RestBlock&) = default;
};

struct RuleTimeline {
    std::vector<RestPeriod> rests;      // rest blocks of 9 h or more, classified, in time order
    std::vector<RuleDay> days;          // the stretches around the rests, in time order
    std::vector<RestBlock> restBlocks;  // every maximal run of contiguous rest, any length
};

// Builds the timeline of the rule-input spans (canonical order). weekOffset is added to UTC
// before calendar weeks are cut.
RuleTimeline buildRuleTimeline(const std::vector<ActivitySpan>& spans,
                               const std::int64_t& weekOffset);

// Monday 00:00 of the calendar week holding t, in the frame UTC + weekOffset, as a UTC instant.
std::int64_t weekStart(std::int64_t t, const std::int64_t& weekOffset);

// The days without unknown activity, without a hole and not at an edge of the data.
std::vector<DrivingDay> assessableDays(const RuleTimeline& timeline);

// The number of contiguous rest runs of 9 hours or more: the size measure of the analysis.
std::int64_t countDailyRests(const std::vector<ActivitySpan>& spans);

// Calendar functions on day numbers (days since 1970-01-01, a Thursday) for the range
// [firstDay, firstDay + n); each gives 0 or false for n <= 0. Dates come from
// ddd::daysFromCivil (ddd/tz/Calendar.h).
std::int64_t countMondayToSaturday(std::int64_t firstDay, std::int64_t n);
std::int64_t countMondayToFriday(std::int64_t firstDay, std::int64_t n);
// A day of the range is a Sunday in October on or after the 25th (EU summer time ends).
bool containsSummerTimeEnd(std::int64_t firstDay, std::int64_t n);
// k in 3..6 when the range spans exactly k calendar months from firstDay, else 0.
std::int64_t monthsSpanned(std::int64_t firstDay, std::int64_t n);
// Seven times the working time the range allows under a 48-hour weekly average.
std::int64_t averagingAllowance(std::int64_t firstDay, std::int64_t n);

}  // namespace ddd::report
