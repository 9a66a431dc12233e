#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ddd/tz/Zone.h"

// The fixed, language-independent texts of instants, dates, clock times and durations. Instants
// are signed UTC seconds and are shown in the display clock (except formatDateInZone); durations
// are shown without any clock; minute counts are formatted by formatMinutes
// (ddd/report/Minutes.h).
namespace ddd::report {

// A half-open range of instants [from, to).
struct DateRange {
    std::int64_t from = 0;
    std::int64_t to = 0;

    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// "05.03.2024"
std::string formatDate(std::int64_t utc);
// "07:05"
std::string formatTime(std::int64_t utc);
// "05.03.2024 07:05"
std::string formatDateTime(std::int64_t utc);
// "05.03.2024 · 07:05" (blank, U+00B7, blank)
std::string formatDateTimeDot(std::int64_t utc);
// "2024/03"; "0000/00" for the instant 0.
std::string monthKey(std::int64_t utc);
// "05.03.2024" of the instant in the given zone.
std::string formatDateInZone(std::int64_t utc, tz::Zone zone);
// Hours and minutes of a duration in seconds, hours unbounded ("25:00"); negative counts as 0.
std::string formatDuration(std::int64_t seconds);
// Hours and minutes on a 24-hour dial: 1920 minutes read "08:00".
std::string formatMinuteOfDay(std::uint32_t minutes);

// True when the range is not empty and its first and last second fall on one display date.
bool isSingleDay(const DateRange& range);

// From 00:00 of the first day to 00:00 of the day after the last day in the display clock; none
// when a date is invalid (year outside 1990-2105, month or day out of range) or the first date
// lies after the last.
std::optional<DateRange> makeDateRange(std::int32_t firstYear, std::int32_t firstMonth,
                                       std::int32_t firstDay, std::int32_t lastYear,
                                       std::int32_t lastMonth, std::int32_t lastDay);

}  // namespace ddd::report
