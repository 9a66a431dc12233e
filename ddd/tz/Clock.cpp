/*
 * Decides in which zone times are shown and puts that choice into force. A setting is resolved
 * from the clock mode, the company country and the computer's zone, then applied under one mutex,
 * which also updates the display-zone word of the calendar code. While any ClockHold exists, a new
 * setting waits, and the last hold to end applies it. The computer's zone can be recognised by
 * probing an offset function, and a setting can be written out as JSON.
 */
#include "ddd/tz/Clock.h"

#include <array>
#include <mutex>

#include "ddd/tz/Calendar.h"

namespace ddd::tz {
namespace {

struct CountryRow {
    std::string_view code;
    Zone zone;
};

constexpr Zone kWestern{0, true};
constexpr Zone kCentral{1, true};
constexpr Zone kEastern{2, true};

// The size must equal the number of rows. A larger one would add rows with an empty code, and an
// empty country would then be found in the table.
constexpr std::array<CountryRow, 32> kCountryZones{{
    {"PT", kWestern},       {"IE", kWestern}, {"GB", kWestern},  //
    {"AT", kCentral},       {"BE", kCentral}, {"HR", kCentral}, {"CZ", kCentral}, {"DK", kCentral},
    {"FR", kCentral},       {"DE", kCentral}, {"HU", kCentral}, {"IT", kCentral}, {"LU", kCentral},
    {"MT", kCentral},       {"NL", kCentral}, {"PL", kCentral}, {"SK", kCentral}, {"SI", kCentral},
    {"ES", kCentral},       {"SE", kCentral}, {"NO", kCentral}, {"CH", kCentral}, {"LI", kCentral},
    {"BG", kEastern},       {"CY", kEastern}, {"EE", kEastern}, {"FI", kEastern}, {"GR", kEastern},
    {"LV", kEastern},       {"LT", kEastern}, {"RO", kEastern},  //
    {"IS", Zone{0, false}},
}};

enum Region : std::int32_t { kNoRegion = 0, kCanary = 1, kFaroe = 2, kGibraltar = 3 };

// Everything below is guarded by the clock mutex; the display-zone word mirrors `current.zone`.
struct ClockState {
    std::mutex mutex;
    ClockSetting current;
    bool configured = false;
    std::int32_t holds = 0;
    // Filled only while a hold exists, and emptied when the last hold ends.
    std::optional<ClockSetting> pending;
    std::optional<Zone> computer;
};

ClockState& state() {
    // Built on first use, and the language makes that step thread-safe, so callers need no set-up
    // order.
    static ClockState s;
    return s;
}

// Caller holds the clock mutex.
void makeCurrent(ClockState& s, const ClockSetting& setting) {
    s.current = setting;
    s.configured = true;
    // Done under the mutex, so two threads applying settings cannot leave the word from one beside
    // the current setting of the other.
    setDisplayZone(setting.zone);
}

}  // namespace

std::optional<Zone> countryZone(std::string_view code) {
    for (const CountryRow& row : kCountryZones) {
        if (row.code == code) return row.zone;
    }
    return std::nullopt;
}

// UTC mode wins over the country, and a known country over the computer's zone. With none of them
// the setting keeps its defaults. It takes no lock and changes no shared state.
ClockSetting resolveClock(std::string_view clockMode, std::string_view companyCountry,
                          std::optional<Zone> computerZone) {
    ClockSetting setting;
    const std::optional<Zone> country = countryZone(companyCountry);
    if (clockMode == "utc") {
        setting.zone = Zone{0, false};
        setting.utc = true;
        setting.source = 0;
        // Recorded although it has no effect on the zone in this mode.
        if (country) setting.country = std::string(companyCountry);
        return setting;
    }
    if (country) {
        setting.zone = *country;
        setting.country = std::string(companyCountry);
        setting.source = 1;
        // A computer on island time inside a mainland country shows the island's zone.
        if (computerZone && computerZone->summerTime) {
            // For ES, a computer at 0 hours selects the Canary zone, while one at 1 hour, or at
            // any other value, leaves the table zone in place.
            const std::int32_t hours = computerZone->standardHours;
            if (companyCountry == "ES" && hours == 0) {
                setting.region = kCanary;
                setting.zone = Zone{0, true};
            } else if (companyCountry == "DK" && hours == 0) {
                setting.region = kFaroe;
                setting.zone = Zone{0, true};
            } else if (companyCountry == "GB" && hours == 1) {
                setting.region = kGibraltar;
                setting.zone = Zone{1, true};
            }
        }
        return setting;
    }
    if (computerZone) {
        setting.zone = *computerZone;
        setting.source = 2;
    }
    return setting;
}

void applyClock(const ClockSetting& setting) {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    if (s.holds <= 0) {
        makeCurrent(s, setting);
    } else {
        // A later call during the hold replaces this one, so only the newest setting takes effect.
        s.pending = setting;
    }
}

void applyClockChoice(std::string_view clockMode, std::string_view companyCountry,
                      std::optional<Zone> computerZone) {
    // Stored at once, even during a hold that delays the setting itself. Both calls lock the mutex
    // themselves, so it must not be held here: it is not recursive.
    setComputerZone(computerZone);
    applyClock(resolveClock(clockMode, companyCountry, computerZone));
}

ClockHold::ClockHold() {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    ++s.holds;
}

// noexcept: a failure to lock here ends the process rather than leaving the hold count wrong.
ClockHold::~ClockHold() {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    // With two holds and a waiting setting, the first to end leaves the count at 1 and changes
    // nothing; the second reaches 0 and applies it.
    if (--s.holds == 0 && s.pending) {
        makeCurrent(s, *s.pending);
        s.pending.reset();
    }
}

ClockSetting currentClock() {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.current;
}

bool clockConfigured() {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    // A waiting setting counts as configured, although currentClock still returns the old one
    // until the hold ends.
    return s.configured || s.pending.has_value();
}

void setComputerZone(std::optional<Zone> zone) {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    s.computer = zone;
}

std::optional<Zone> computerZone() {
    ClockState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.computer;
}

// Accepts a zone only if it behaves like one the calendar code can express: winter offset of 0, 1
// or 2 whole hours, one hour more in summer, and the EU switch instants. Offsets 3600 and 7200
// with those switches give Zone{1, true}.
std::optional<Zone> zoneFromOffsets(const std::function<std::int64_t(std::int64_t)>& offset,
                                    std::int32_t year, bool greenwichNamed) {
    // Calling an empty std::function would throw.
    if (!offset) return std::nullopt;
    constexpr Zone kUtc{0, false};
    const std::int64_t winter = offset(localToUtc(kUtc, year, 1, 15, 12, 0));
    const std::int64_t summer = offset(localToUtc(kUtc, year, 7, 15, 12, 0));
    if (winter == summer) {
        // A constant offset counts only for the zone named as the Greenwich zone.
        if (winter == 0 && greenwichNamed) return kUtc;
        return std::nullopt;
    }
    if (winter % 3600 != 0 || summer != winter + 3600 || winter < 0 || winter > 2 * 3600) {
        return std::nullopt;
    }
    const auto [start, end] = euSummerTimeSwitches(year);
    // One minute on either side of each switch rules out zones with the same two offsets that
    // change at another time.
    if (offset(start - 60) != winter || offset(start + 60) != summer ||
        offset(end - 60) != summer || offset(end + 60) != winter) {
        return std::nullopt;
    }
    return Zone{static_cast<std::int32_t>(winter / 3600), true};
}

std::string clockJson(const ClockSetting& setting) {
    // Written without escaping: only a table code or nothing goes in as the country.
    const std::string_view country =
        countryZone(setting.country) ? std::string_view(setting.country) : std::string_view();
    std::string json = "{\"standardHours\":";
    json += std::to_string(setting.zone.standardHours);
    json += ",\"summerTime\":";
    json += setting.zone.summerTime ? "true" : "false";
    json += ",\"utc\":";
    json += setting.utc ? "true" : "false";
    json += ",\"country\":\"";
    json += country;
    json += "\",\"region\":\"";
    // An unknown region gives an empty string here. The keys are not escaped either, so they must
    // stay free of quotes and backslashes.
    json += regionKey(setting.region);
    json += "\"}";
    return json;
}

std::string regionKey(std::int32_t region) {
    switch (region) {
        case kCanary:
            return "canary";
        case kFaroe:
            return "faroe";
        case kGibraltar:
            return "gibraltar";
        default:
            return {};
    }
}

}  // namespace ddd::tz
