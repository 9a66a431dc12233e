#pragma once

#include <cstdint>

namespace ddd::report {

// Starts of German calendar days and weeks as UTC instants, whatever the display clock says.
// German time is UTC plus one hour, plus one more inside EU summer time.

// 00:00 German time of the German day that holds the instant.
std::int64_t germanDayStartUtc(std::int64_t utc);

// Monday 00:00 German time of the German week that holds the instant. Steps back one German
// day at a time, so days of 23 or 25 hours around the summer-time switches count right.
std::int64_t germanWeekStartUtc(std::int64_t utc);

}  // namespace ddd::report
