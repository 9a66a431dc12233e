/*
 * Looks up the catalogue row that governs a driver at an instant, and does the minute-of-day
 * arithmetic behind night windows. A lookup settles the zone first, filters the rows by country,
 * employment and transport, then compares the instant with the row's dates, turned into UTC in
 * that zone. Windows are handled modulo 1440: the acceptance checks reduce them to a length and an
 * offset from the frame's start.
 */
#include "ddd/report/rules/NightCatalog.h"

#include <cstdio>
#include <limits>

#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {

namespace {

// In C++ the remainder of a negative number is not positive, so -60 leaves -60 and needs the added
// day to become 1380.
std::int32_t mod1440(std::int64_t v) {
    const std::int64_t r = v % 1440;
    return static_cast<std::int32_t>(r < 0 ? r + 1440 : r);
}

// [startMinute, startMinute + minutes) lies inside [frameStart, frameEnd), modulo a day.
bool liesInside(std::int32_t frameStart, std::int32_t frameEnd, std::int32_t startMinute,
                std::int32_t minutes) {
    // In a frame from 1320 to 300 (length 420) a start at 1380 has offset 60, so 360 minutes just
    // fit and 361 do not. A start shortly before the frame gets an offset near 1439 and fails.
    return static_cast<std::int64_t>(windowLength(frameStart, frameEnd)) >=
           static_cast<std::int64_t>(windowOffset(frameStart, startMinute)) + minutes;
}

bool lengthFits(std::int32_t minutes, std::int32_t required, bool exact) {
    return exact ? minutes == required : minutes >= required;
}

}  // namespace

std::int32_t windowLength(std::int32_t a, std::int32_t b) {
    return mod1440(static_cast<std::int64_t>(b) - a);
}

std::int32_t windowOffset(std::int32_t a, std::int32_t m) {
    return mod1440(static_cast<std::int64_t>(m) - a);
}

bool NationalNightRule::acceptsAgreedWindow(std::int32_t startMinute, std::int32_t minutes) const {
    // A full 1440 minutes is refused because the end would equal the start, which reads as an
    // empty window.
    if (!agreedWindow || minutes < 1 || minutes > 1439 || startMinute < 0 || startMinute > 1439) {
        return false;
    }
    if (!lengthFits(minutes, agreedWindowMinutes, agreedWindowExact)) return false;
    return liesInside(agreedFrameStart, agreedFrameEnd, startMinute, minutes);
}

bool NationalNightRule::acceptsCompanyBlock(std::int32_t startMinute, std::int32_t minutes) const {
    if (shape != nightrow::companyBlock || startMinute < 0 || startMinute > 1439 || minutes <= 0) {
        return false;
    }
    if (!lengthFits(minutes, blockMinutes, blockExact)) return false;
    return liesInside(start, end, startMinute, minutes);
}

std::optional<tz::Zone> nightRuleZone(std::string_view country, std::string_view region) {
    if (region.empty()) return tz::countryZone(country);
    if (region == "ES-CN" && country == "ES") return tz::Zone{0, true};
    if (region == "PT-20" && country == "PT") return tz::Zone{-1, true};
    if (region == "PT-30" && country == "PT") return tz::Zone{0, true};
    return std::nullopt;
}

std::int64_t parseCatalogueDate(const char* text, tz::Zone zone, std::int64_t fallback) {
    if (text == nullptr || *text == '\0') return fallback;
    unsigned year = 0, month = 0, day = 0;
    char extra = 0;
    // A fourth conversion means there is text after the day, so exactly three are required.
    if (std::sscanf(text, "%4u-%2u-%2u%c", &year, &month, &day, &extra) != 3) return fallback;
    if (month < 1 || month > 12 || day < 1 || day > 31) return fallback;
    return localToUtc(zone, static_cast<std::int32_t>(year), month, static_cast<std::int32_t>(day),
                      0, 0);
}

const NationalNightRule* findNationalNightRule(std::string_view country, std::int32_t employment,
                                               bool passengers, std::int64_t at,
                                               std::string_view region) {
    const std::optional<tz::Zone> zone = nightRuleZone(country, region);
    if (!zone) return nullptr;
    for (const NationalNightRule& row : nationalNightRuleCatalogue()) {
        if (country != row.country || row.employment != employment) continue;
        if (row.transport != nightrow::bothTransports &&
            (row.transport == nightrow::goods) != !passengers) {
            continue;
        }
        const std::int64_t from =
            parseCatalogueDate(row.inForceFrom, *zone, std::numeric_limits<std::int64_t>::min());
        const std::int64_t to =
            parseCatalogueDate(row.validUntil, *zone, std::numeric_limits<std::int64_t>::max());
        // The end is exclusive: at the midnight where one row ends and its successor begins, only
        // the successor matches.
        if (from <= at && at < to) return &row;
    }
    return nullptr;
}

std::optional<MinuteWindow> nightWindowCore(std::int32_t start, std::int32_t end,
                                            std::int32_t blockMinutes) {
    const std::int32_t d = windowLength(start, end);
    // The latest possible block starts at start + d - blockMinutes and the earliest ends at start
    // + blockMinutes; they share minutes only while d < 2 * blockMinutes. For 1320 to 360 with 420
    // minutes, d is 480 and the core runs from 1380 to 300.
    if (blockMinutes < 1 || blockMinutes > d || d >= 2 * blockMinutes) return std::nullopt;
    return MinuteWindow{mod1440(static_cast<std::int64_t>(start) + d - blockMinutes),
                        mod1440(static_cast<std::int64_t>(start) + blockMinutes)};
}

}  // namespace ddd::report
