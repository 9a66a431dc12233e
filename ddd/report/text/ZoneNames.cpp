/*
 * Builds the short texts that name a time zone beside local times, starting from German wording
 * that is passed on for translation. The column suffixes are built on the pair names, and the mark
 * at a single time on the test for a nearby offset change. Texts that depend on the display clock
 * first check that one is configured and are empty otherwise.
 */
#include "ddd/report/text/ZoneNames.h"

#include <array>

#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {
namespace {

struct ZoneCountry {
    std::string_view code;
    std::string_view germanName;
};

constexpr std::array<ZoneCountry, 32> kZoneCountries{{
    {"AT", "Österreich"},  {"BE", "Belgien"},
    {"BG", "Bulgarien"},   {"CY", "Zypern"},
    {"CZ", "Tschechien"},  {"DE", "Deutschland"},
    {"DK", "Dänemark"},    {"EE", "Estland"},
    {"ES", "Spanien"},     {"FI", "Finnland"},
    {"FR", "Frankreich"},  {"GR", "Griechenland"},
    {"HR", "Kroatien"},    {"HU", "Ungarn"},
    {"IE", "Irland"},      {"IT", "Italien"},
    {"LT", "Litauen"},     {"LU", "Luxemburg"},
    {"LV", "Lettland"},    {"MT", "Malta"},
    {"NL", "Niederlande"}, {"PL", "Polen"},
    {"PT", "Portugal"},    {"RO", "Rumänien"},
    {"SE", "Schweden"},    {"SI", "Slowenien"},
    {"SK", "Slowakei"},    {"NO", "Norwegen"},
    {"IS", "Island"},      {"LI", "Liechtenstein"},
    {"CH", "Schweiz"},     {"GB", "Vereinigtes Königreich"},
}};

constexpr std::string_view kVuDayNote =
    "Die Tage der Tabellen sind die Tage des Fahrzeuggeräts (UTC).";

// The zone of the default display clock, which column titles leave unnamed.
constexpr tz::Zone kDefaultZone{1, true};

// Detects a falling offset up to an hour ahead (first test) or just behind (second test). With a
// drop from two hours to one at 01:00 UTC, 00:30 passes the first and 01:30 the second; both read
// 02:30 locally. A rising offset passes neither.
bool offsetFallsNear(tz::Zone zone, std::int64_t t) {
    const std::int64_t here = zoneOffsetAt(zone, t);
    return here > zoneOffsetAt(zone, t + 3600) || zoneOffsetAt(zone, t - 3600) > here;
}

}  // namespace

std::string zoneCountryName(std::string_view code) {
    for (const ZoneCountry& country : kZoneCountries) {
        // The match is exact, so "de" finds no row and is returned as it came.
        if (country.code == code) return translateOrEnglish(country.germanName);
    }
    return std::string(code);
}

std::string zonePairName(tz::Zone zone) {
    if (zone.summerTime) {
        switch (zone.standardHours) {
            case 0:
                return translateOrEnglish("WEZ/WESZ");
            case 1:
                return translateOrEnglish("MEZ/MESZ");
            case 2:
                return translateOrEnglish("OEZ/OESZ");
            default:
                break;
        }
    }
    return "UTC";
}

std::optional<tz::Zone> parseZonePairName(std::string_view text) {
    if (text == "WEZ/WESZ" || text == "WET/WEST") return tz::Zone{0, true};
    if (text == "MEZ/MESZ" || text == "CET/CEST") return tz::Zone{1, true};
    if (text == "OEZ/OESZ" || text == "EET/EEST") return tz::Zone{2, true};
    // UTC is also the fallback name in zonePairName(), so reading it back gives zero hours without
    // summer time, whichever zone was named.
    if (text == "UTC") return tz::Zone{0, false};
    return std::nullopt;
}

std::string zoneSuffix(tz::Zone zone) {
    if (zone == kDefaultZone) return {};
    return " (" + zonePairName(zone) + ")";
}

std::string clockSuffix() {
    if (!tz::clockConfigured()) return {};
    return zoneSuffix(tz::currentClock().zone);
}

bool nearSummerTimeSwitch(tz::Zone zone, std::int64_t start, std::int64_t end) {
    if (!zone.summerTime || start <= 0) return false;
    if (offsetFallsNear(zone, start)) return true;
    if (end > 0 && offsetFallsNear(zone, end)) return true;
    // Catches a switch inside the span in either direction, such as a night across the spring
    // change whose ends are hours away from it. The limit is one second short of a day, so a span
    // of 86400 seconds is not compared.
    if (start < end && end - start <= 86399) {
        return zoneOffsetAt(zone, start) != zoneOffsetAt(zone, end);
    }
    return false;
}

std::string switchZoneMark(std::int64_t time, std::int64_t start, std::int64_t end) {
    if (!tz::clockConfigured()) return {};
    const tz::Zone zone = tz::currentClock().zone;
    const bool near =
        end > start ? nearSummerTimeSwitch(zone, start, end) : nearSummerTimeSwitch(zone, start, 0);
    if (!near) return {};
    // The abbreviation belongs to `time`, not to the start, so the two ends of one span can carry
    // different marks.
    return " " + zoneAbbreviation(zone, time);
}

std::string vuClockNote() {
    if (!tz::clockConfigured()) return {};
    return translateOrEnglish(kVuDayNote);
}

std::string vuSheetClockNote() {
    if (!tz::clockConfigured()) return {};
    return describeClock(tz::currentClock()) + ". " + vuClockNote();
}

}  // namespace ddd::report
