#include "ddd/platform/SystemZone.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <string_view>

#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {
namespace {

// Which zone names count as the Greenwich zone.
//
// Only the computer zone named as the Greenwich zone is recognised with a constant offset of 0
// (see tz::zoneFromOffsets): the zone "(UTC+00:00) Monrovia, Reykjavik", a place that keeps
// Greenwich time all year. Its members in the zone database are the names below: Iceland and the
// fixed-GMT zones of West Africa, St Helena and north-east Greenland (with the old aliases
// Iceland and Africa/Timbuktu).
//
// Plain UTC (Etc/UTC, Etc/GMT, UTC, GMT, Universal, Zulu, an empty TZ) does not count: it names
// no place and is the usual setting of servers and fresh installations, so such a computer keeps
// the default clock (German time) unless the company country says otherwise. The same holds for
// POSIX rule strings such as "GMT0" and for a zone whose name cannot be found.
constexpr std::array<std::string_view, 17> kGreenwichZoneNames{
    "Atlantic/Reykjavik",   "Iceland",           "Africa/Abidjan",     "Africa/Accra",
    "Africa/Bamako",        "Africa/Timbuktu",   "Africa/Banjul",      "Africa/Bissau",
    "Africa/Conakry",       "Africa/Dakar",      "Africa/Freetown",    "Africa/Lome",
    "Africa/Monrovia",      "Africa/Nouakchott", "Africa/Ouagadougou", "Atlantic/St_Helena",
    "America/Danmarkshavn",
};

// The zone name inside a path of the zone database ("/usr/share/zoneinfo/posix/Europe/Berlin"
// gives "Europe/Berlin"); a name that is no path is returned as it is.
std::string zoneNameOf(std::string_view text) {
    if (!text.empty() && text.front() == ':') text.remove_prefix(1);
    constexpr std::string_view kDatabase = "zoneinfo/";
    if (const auto at = text.rfind(kDatabase); at != std::string_view::npos) {
        text.remove_prefix(at + kDatabase.size());
    } else if (!text.empty() && text.front() == '/') {
        return {};  // a zone file outside the database: its name is unknown
    }
    for (const std::string_view variant : {"posix/", "right/"}) {
        if (text.starts_with(variant)) text.remove_prefix(variant.size());
    }
    return std::string(text);
}

// The computer's zone name: TZ when it is set, else the link /etc/localtime, else /etc/timezone.
std::string systemZoneName() {
    if (const char* tz = getenv("TZ")) return zoneNameOf(tz);
    std::array<char, PATH_MAX> target{};
    const ssize_t n = readlink("/etc/localtime", target.data(), target.size() - 1);
    if (n > 0) return zoneNameOf(std::string_view(target.data(), static_cast<std::size_t>(n)));
    std::ifstream file("/etc/timezone");
    std::string line;
    if (!std::getline(file, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
        line.pop_back();
    }
    return zoneNameOf(line);
}

}  // namespace

std::int64_t systemUtcOffsetAt(std::int64_t utc) {
    const auto t = static_cast<time_t>(utc);
    if (static_cast<std::int64_t>(t) != utc) return 0;
    tzset();  // localtime_r need not read TZ again by itself
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

bool systemZoneIsGreenwich() {
    const std::string name = systemZoneName();
    return std::find(kGreenwichZoneNames.begin(), kGreenwichZoneNames.end(), name) !=
           kGreenwichZoneNames.end();
}

std::optional<tz::Zone> probeSystemZone(std::int64_t utc) {
    const std::int32_t year = toLocalTime(tz::Zone{0, false}, utc).year;
    return tz::zoneFromOffsets(systemUtcOffsetAt, year, systemZoneIsGreenwich());
}

}  // namespace ddd::app
