#pragma once

// Calendar arithmetic on the proleptic Gregorian calendar with floor division, so instants before
// 1970 behave like any other. Instants are signed UTC seconds since 1970-01-01 00:00:00; day
// numbers are signed days since 1970-01-01 (day -1 is 1969-12-31). The only daylight-saving rule
// is the EU one; no operating-system zone database is consulted. Nothing here checks its input:
// callers that take dates from users check them first.

#include <cstdint>
#include <string>
#include <utility>

#include "ddd/tz/Zone.h"

namespace ddd {

// A broken-down local time; seconds are dropped.
struct CivilTime {
    std::int32_t year = 1970;
    std::uint32_t month = 1;        // 1-12
    std::uint32_t day = 1;          // 1-31
    std::uint32_t minuteOfDay = 0;  // 0-1439

    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// A calendar date as returned by civilFromDays.
struct CivilDate {
    std::int32_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Day number of a date. The day is used linearly: day 0 is the last day of the previous month,
// day 32 of January is 1 February; months outside 1-12 are not normalised.
std::int64_t daysFromCivil(std::int32_t year, std::uint32_t month, std::int64_t day);
CivilDate civilFromDays(std::int64_t days);

// Start and end of EU summer time in the year: the last Sundays of March and October, 01:00 UTC.
std::pair<std::int64_t, std::int64_t> euSummerTimeSwitches(std::int32_t year);

// Offset east of UTC in seconds. The switch instants belong to the new state.
std::int64_t zoneOffsetAt(tz::Zone zone, std::int64_t utc);
// German time: one hour east of UTC with EU summer time (7200 in summer, else 3600).
std::int64_t germanOffsetAt(std::int64_t utc);

CivilTime toLocalTime(tz::Zone zone, std::int64_t utc);
CivilTime toGermanTime(std::int64_t utc);

// Instant of a local reading. A reading that the autumn switch repeats gives the earlier instant
// (summer time); one that the spring switch skips is read with the standard offset.
std::int64_t localToUtc(tz::Zone zone, std::int32_t year, std::uint32_t month, std::int32_t day,
                        std::int32_t hour, std::int32_t minute);

// Start of the local day that holds the instant and start of the next one (23, 24 or 25 hours).
std::pair<std::int64_t, std::int64_t> localDayBounds(tz::Zone zone, std::int64_t utc);

// The display zone: one process-wide word written by the display clock and read without a lock by
// every shown date and time. Before any clock setting it is 1 hour with summer time.
tz::Zone displayZone();
// Ignored unless the standard hours are within -14..+14. Only the display clock calls this, under
// its mutex.
void setDisplayZone(tz::Zone zone);
std::int64_t displayOffsetAt(std::int64_t utc);
CivilTime toDisplayTime(std::int64_t utc);
std::int64_t fromDisplayTime(std::int32_t year, std::uint32_t month, std::int32_t day,
                             std::int32_t hour, std::int32_t minute);

// "05.03.2024"
std::string formatDayMonthYear(const CivilTime& time);
// "02:30"
std::string formatClockTime(const CivilTime& time);
// "2024-03-31 01:00:00" in UTC
std::string formatUtcTimestamp(std::int64_t utc);

}  // namespace ddd
