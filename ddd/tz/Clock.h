#pragma once

// The display clock: the one process-wide clock setting that decides in which zone shown dates and
// times are written. Making a setting current also rewrites the display-zone word (Calendar.h).
// While a ClockHold exists a new setting waits, so one document never mixes two zones.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ddd/tz/Zone.h"

namespace ddd::tz {

struct ClockSetting {
    Zone zone{1, true};
    bool utc = false;
    std::string country;      // company country code when it is a row of the zone table
    std::int32_t region = 0;  // 0 none, 1 Canary Islands, 2 Faroe Islands, 3 Gibraltar
    std::int32_t source = 3;  // 0 UTC chosen, 1 company country, 2 computer zone, 3 default

    friend bool operator==(const ClockSetting&, const ClockSetting&) = default;
};

// The zone of one of the 32 company countries ("DE", "IS", ...); exact and case-sensitive.
std::optional<Zone> countryZone(std::string_view code);

// Turns the settings' clock mode ("utc" or anything else for local time) and company country,
// together with the probed computer zone, into a clock setting. Pure.
ClockSetting resolveClock(std::string_view clockMode, std::string_view companyCountry,
                          std::optional<Zone> computerZone);

// Makes the setting current, or pending while a hold exists (the latest pending one wins).
void applyClock(const ClockSetting& setting);

// The shell's entry: stores the probed computer zone, resolves the clock from the two settings
// values and applies it. The caller reads the settings and probes the computer zone.
void applyClockChoice(std::string_view clockMode, std::string_view companyCountry,
                      std::optional<Zone> computerZone);

// Keeps a newly applied setting pending for as long as any hold exists; the last hold to end
// applies the newest pending setting. Taken for whole document and export runs; may be released
// on another thread than the one that took it.
class ClockHold {
  public:
    ClockHold();
    ~ClockHold();
    ClockHold(const ClockHold&) = delete;
    ClockHold& operator=(const ClockHold&) = delete;
};

ClockSetting currentClock();
// True once a setting became current or while one is pending: clock captions and notes are
// written only then.
bool clockConfigured();

void setComputerZone(std::optional<Zone> zone);
std::optional<Zone> computerZone();

// Recognises a zone from its offset function (instant -> seconds east of UTC) in the given year:
// a whole-hour zone of 0 to 2 hours that switches exactly at the EU instants, or - only when the
// zone is named as the Greenwich zone - constant 0. Anything else gives none.
std::optional<Zone> zoneFromOffsets(const std::function<std::int64_t(std::int64_t)>& offset,
                                    std::int32_t year, bool greenwichNamed);

// {"standardHours":1,"summerTime":true,"utc":false,"country":"","region":""}
std::string clockJson(const ClockSetting& setting);

// "canary", "faroe", "gibraltar", or empty.
std::string regionKey(std::int32_t region);

}  // namespace ddd::tz
