#include "ddd/report/timeline/GermanTime.h"

#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

std::int64_t germanDayNumber(std::int64_t utc) {
    const CivilTime c = toGermanTime(utc);
    return daysFromCivil(c.year, c.month, c.day);
}

}  // namespace

std::int64_t germanDayStartUtc(std::int64_t utc) {
    // Local midnight read as if it were UTC, then the offset that holds at the instant it gives.
    const std::int64_t local = germanDayNumber(utc) * 86400;
    for (const std::int64_t offset : {7200, 3600}) {
        if (germanOffsetAt(local - offset) == offset) return local - offset;
    }
    return local - 3600;
}

std::int64_t germanWeekStartUtc(std::int64_t utc) {
    const std::int64_t days = germanDayNumber(utc);
    const std::int64_t weekday = ((days + 4) % 7 + 7) % 7;  // 0 Sunday, 1 Monday, ... 6 Saturday
    const std::int64_t back = weekday == 0 ? 6 : weekday - 1;
    std::int64_t r = germanDayStartUtc(utc);
    for (std::int64_t i = 0; i < back; ++i) r = germanDayStartUtc(r - 3600);
    return r;
}

}  // namespace ddd::report
