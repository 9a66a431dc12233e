/*
 * Formats instants, dates and durations as the fixed texts of reports and builds day ranges from
 * calendar dates. Instants first become a civil time, in the display clock or a given zone, and
 * only then text, so the date and the clock time of one text come from the same conversion.
 * Durations and minute counts skip the clock and are plain division.
 */
#include "ddd/report/text/TimeText.h"

#include <cstdio>

#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

constexpr const char* kDotJoiner = " \xC2\xB7 ";

bool isLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isValidDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    static constexpr std::int32_t kMonthLength[12] = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};
    // The month has to be checked before the table is read, as it is the index.
    if (year < 1990 || year > 2105 || month < 1 || month > 12) return false;
    std::int32_t length = kMonthLength[month - 1];
    if (month == 2 && isLeapYear(year)) length = 29;
    return day >= 1 && day <= length;
}

}  // namespace

std::string formatDate(std::int64_t utc) { return formatDayMonthYear(toDisplayTime(utc)); }

std::string formatTime(std::int64_t utc) { return formatClockTime(toDisplayTime(utc)); }

std::string formatDateTime(std::int64_t utc) {
    const CivilTime time = toDisplayTime(utc);
    return formatDayMonthYear(time) + ' ' + formatClockTime(time);
}

std::string formatDateTimeDot(std::int64_t utc) {
    const CivilTime time = toDisplayTime(utc);
    return formatDayMonthYear(time) + kDotJoiner + formatClockTime(time);
}

std::string monthKey(std::int64_t utc) {
    if (utc == 0) return "0000/00";
    const CivilTime time = toDisplayTime(utc);
    char text[32];
    // Year first and zero padding make the keys sort as text in time order.
    std::snprintf(text, sizeof text, "%04d/%02u", time.year, time.month);
    return text;
}

std::string formatDateInZone(std::int64_t utc, tz::Zone zone) {
    return formatDayMonthYear(toLocalTime(zone, utc));
}

std::string formatDuration(std::int64_t seconds) {
    // Seconds are cut off, not rounded: 3599 s give 59 minutes, shown as "00:59".
    const long long minutes = seconds < 0 ? 0 : seconds / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes / 60, minutes % 60);
    return text;
}

std::string formatMinuteOfDay(std::uint32_t minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u", (minutes / 60) % 24, minutes % 60);
    return text;
}

bool isSingleDay(const DateRange& range) {
    if (range.from >= range.to) return false;
    // The end lies outside the range, so the second before it is the last one: a range up to 00:00
    // of the next day is still a single day.
    return formatDate(range.from) == formatDate(range.to - 1);
}

std::optional<DateRange> makeDateRange(std::int32_t firstYear, std::int32_t firstMonth,
                                       std::int32_t firstDay, std::int32_t lastYear,
                                       std::int32_t lastMonth, std::int32_t lastDay) {
    if (!isValidDate(firstYear, firstMonth, firstDay) || !isValidDate(lastYear, lastMonth, lastDay))
        return std::nullopt;
    // lastDay + 1 may lie past the end of the month, such as 32 for January; this relies on
    // fromDisplayTime carrying it into the next month.
    const DateRange range{
        fromDisplayTime(firstYear, static_cast<std::uint32_t>(firstMonth), firstDay, 0, 0),
        fromDisplayTime(lastYear, static_cast<std::uint32_t>(lastMonth), lastDay + 1, 0, 0)};
    if (range.from >= range.to) return std::nullopt;
    return range;
}

}  // namespace ddd::report
