#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ddd/tz/Zone.h"

// The small texts that say in which zone local times are shown: country and zone-pair names,
// column suffixes, the zone mark of times near a summer-time switch and the day notes of the
// vehicle-unit documents. All come out in the calling thread's report language.
namespace ddd::report {

// The translated German name of one of the 32 zone countries ("DE" gives "Deutschland" in
// German, "Germany" in English); any other code comes back unchanged.
std::string zoneCountryName(std::string_view code);

// "WEZ/WESZ", "MEZ/MESZ" or "OEZ/OESZ" translated for 0, 1 or 2 hours with summer time; "UTC"
// for every other zone.
std::string zonePairName(tz::Zone zone);

// Reads back a German or English pair name ("MEZ/MESZ", "CET/CEST", ..., "UTC"); exact.
std::optional<tz::Zone> parseZonePairName(std::string_view text);

// " (" + pair name + ")" for column titles; empty for 1 hour with summer time.
std::string zoneSuffix(tz::Zone zone);
// zoneSuffix() of the current display clock; empty when no clock setting exists.
std::string clockSuffix();

// Whether the span from `start` to `end` (UTC seconds; end <= 0 means a single instant) lies
// within an hour of the autumn switch, or is shorter than a day and crosses a switch.
bool nearSummerTimeSwitch(tz::Zone zone, std::int64_t start, std::int64_t end);

// " " + the zone abbreviation of `time` in the current clock's zone when the span from `start`
// to `end` lies near a summer-time switch; empty otherwise or when no clock setting exists.
std::string switchZoneMark(std::int64_t time, std::int64_t start, std::int64_t end);

// The note that the vehicle-unit tables use the unit's UTC days; empty without a clock setting.
std::string vuClockNote();
// The current clock's caption, ". " and vuClockNote(); empty without a clock setting.
std::string vuSheetClockNote();

}  // namespace ddd::report
