/*
 * Converts between UTC seconds, day numbers, dates and local clock readings, and formats the
 * results. Two inverse functions between dates and day numbers carry the rest: the summer-time
 * switches are computed from them, and a local time is the instant plus the offset found for it.
 * The way back from local time tries the possible offsets and keeps one that agrees with itself.
 * The only changing state is one atomic word for the display zone, which the display functions
 * unpack and hand to the general zone functions.
 */
#include "ddd/tz/Calendar.h"

#include <atomic>
#include <cstdio>

namespace ddd {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The display zone packed: bits 0-7 standard hours + 64, bit 8 the summer-time flag. It is read
// and written as one word so a reader never sees the hours of one zone with the flag of another.
constexpr std::uint32_t kGermanZoneWord = 64 + 1 + (1u << 8);
constinit std::atomic<std::uint32_t> displayZoneWord{kGermanZoneWord};

constexpr tz::Zone kGermanZone{1, true};

// Rounds down where plain division rounds toward zero: floorDiv(-1, 86400) is -1, so the second
// before 1970 falls on day -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

struct SplitInstant {
    std::int64_t day;
    std::int64_t secondOfDay;  // 0-86399
};

SplitInstant split(std::int64_t utc) {
    const std::int64_t day = floorDiv(utc, kSecondsPerDay);
    return {day, utc - day * kSecondsPerDay};
}

std::int64_t lastSundayOnOrBefore(std::int64_t day) {
    // Day 0 was a Thursday, hence the 4. Day 19813 (2024-03-31) gives 19813 - 7 * 2831 + 4 = 0, a
    // Sunday, and stays as it is.
    const std::int64_t weekday = day - 7 * floorDiv(day + 4, 7) + 4;  // (day + 4) mod 7, 0 = Sunday
    return day - weekday;
}

CivilTime civilTimeOf(std::int64_t localSeconds) {
    const SplitInstant s = split(localSeconds);
    const CivilDate date = civilFromDays(s.day);
    return {date.year, date.month, date.day, static_cast<std::uint32_t>(s.secondOfDay / 60)};
}

std::string formatted(const char* format, auto... values) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
}

}  // namespace

std::int64_t daysFromCivil(std::int32_t year, std::uint32_t month, std::int64_t day) {
    const std::int64_t m = month;
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before.
    const std::int64_t y = m <= 2 ? std::int64_t{year} - 1 : year;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - 400 * era;
    // The month term is the number of days before the month, counted from March: April gives 155 /
    // 5 = 31, May 308 / 5 = 61.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
    // The calendar repeats every 400 years, or 146097 days. For 1970-01-01 era is 4 and doe
    // 135080, so 584388 + 135080 - 719468 = 0.
    return 146097 * era + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - 146097 * era;
    // The corrections keep a leap day in its own year: doe 1460 gives (1460 - 1) / 365 = 3, where
    // a plain division would give 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
    return {static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
            static_cast<std::uint32_t>(day)};
}

std::pair<std::int64_t, std::int64_t> euSummerTimeSwitches(std::int32_t year) {
    const std::int64_t march = lastSundayOnOrBefore(daysFromCivil(year, 3, 31));
    const std::int64_t october = lastSundayOnOrBefore(daysFromCivil(year, 10, 31));
    return {march * kSecondsPerDay + 3600, october * kSecondsPerDay + 3600};
}

std::int64_t zoneOffsetAt(tz::Zone zone, std::int64_t utc) {
    const std::int64_t standard = 3600 * std::int64_t{zone.standardHours};
    if (!zone.summerTime) return standard;
    // The UTC year is enough, since both switches lie months away from the turn of the year.
    const auto [start, end] = euSummerTimeSwitches(civilFromDays(split(utc).day).year);
    return (start <= utc && utc < end) ? standard + 3600 : standard;
}

std::int64_t germanOffsetAt(std::int64_t utc) { return zoneOffsetAt(kGermanZone, utc); }

CivilTime toLocalTime(tz::Zone zone, std::int64_t utc) {
    return civilTimeOf(utc + zoneOffsetAt(zone, utc));
}

CivilTime toGermanTime(std::int64_t utc) { return toLocalTime(kGermanZone, utc); }

std::int64_t localToUtc(tz::Zone zone, std::int32_t year, std::uint32_t month, std::int32_t day,
                        std::int32_t hour, std::int32_t minute) {
    const std::int64_t local = kSecondsPerDay * daysFromCivil(year, month, day) +
                               3600 * std::int64_t{hour} + 60 * std::int64_t{minute};
    const std::int64_t standard = 3600 * std::int64_t{zone.standardHours};
    if (!zone.summerTime) return local - standard;
    // The summer reading first: in the repeated autumn hour it is the earlier instant.
    for (const std::int64_t candidate : {standard + 3600, standard}) {
        // A candidate holds only if the zone really has that offset at the resulting instant. In
        // zone 1 with summer time, 2024-03-31 02:30 fails both: 7200 leads to 00:30 UTC, still
        // winter, and 3600 to 01:30 UTC, already summer.
        if (zoneOffsetAt(zone, local - candidate) == candidate) return local - candidate;
    }
    return local - standard;  // the skipped spring hour
}

std::pair<std::int64_t, std::int64_t> localDayBounds(tz::Zone zone, std::int64_t utc) {
    const CivilTime t = toLocalTime(zone, utc);
    const auto day = static_cast<std::int32_t>(t.day);
    // Each end is converted with its own offset, which is what makes switch days 23 or 25 hours
    // long. On the 31st, day + 1 is 32, which daysFromCivil carries into the next month.
    return {localToUtc(zone, t.year, t.month, day, 0, 0),
            localToUtc(zone, t.year, t.month, day + 1, 0, 0)};
}

tz::Zone displayZone() {
    // Relaxed order is enough because the word is the whole message; no other data is published
    // with it.
    const std::uint32_t word = displayZoneWord.load(std::memory_order_relaxed);
    return {static_cast<std::int32_t>(word & 0xFF) - 64, ((word >> 8) & 1) != 0};
}

void setDisplayZone(tz::Zone zone) {
    // The range keeps hours + 64 within 50-78, so the sum fits the eight bits that displayZone
    // reads back.
    if (zone.standardHours < -14 || zone.standardHours > 14) return;
    const auto word =
        static_cast<std::uint32_t>(zone.standardHours + 64) | (zone.summerTime ? (1u << 8) : 0u);
    displayZoneWord.store(word, std::memory_order_relaxed);
}

// The zone is loaded anew on each call, so work that must stay in one zone should take
// displayZone() once and pass it on.
std::int64_t displayOffsetAt(std::int64_t utc) { return zoneOffsetAt(displayZone(), utc); }

CivilTime toDisplayTime(std::int64_t utc) { return toLocalTime(displayZone(), utc); }

std::int64_t fromDisplayTime(std::int32_t year, std::uint32_t month, std::int32_t day,
                             std::int32_t hour, std::int32_t minute) {
    return localToUtc(displayZone(), year, month, day, hour, minute);
}

std::string formatDayMonthYear(const CivilTime& time) {
    return formatted("%02u.%02u.%04d", time.day, time.month, time.year);
}

std::string formatClockTime(const CivilTime& time) {
    return formatted("%02u:%02u", time.minuteOfDay / 60, time.minuteOfDay % 60);
}

std::string formatUtcTimestamp(std::int64_t utc) {
    // The seconds come from split because CivilTime stops at minutes.
    const SplitInstant s = split(utc);
    const CivilTime date = civilTimeOf(utc);
    const std::int64_t sec = s.secondOfDay;
    return formatted("%04d-%02u-%02u %02lld:%02lld:%02lld", date.year, date.month, date.day,
                     static_cast<long long>(sec / 3600), static_cast<long long>(sec / 60 % 60),
                     static_cast<long long>(sec % 60));
}

}  // namespace ddd
