#pragma once

#include <cstdint>
#include <string>

#include "ddd/tz/Clock.h"
#include "ddd/tz/Zone.h"

// The caption that tells the reader in which clock a document's times are, and the abbreviation
// of the zone time at one instant ("MEZ", "MESZ", ...), in the calling thread's report language
// (English where the language has no text of its own).
namespace ddd::report {

// "Alle Uhrzeiten in UTC (wie auf dem Tachografen)", "Alle Uhrzeiten: Ortszeit Deutschland
// (MEZ/MESZ)" or "Alle Uhrzeiten: MEZ/MESZ", translated.
std::string describeClock(const tz::ClockSetting& setting);

// describeClock() of the current display clock; empty when no clock setting exists.
std::string clockCaption();

// The abbreviation of the zone time that applies at `utc`; "UTC" (untranslated) for zones
// without summer time and for standard offsets other than 0, 1 and 2 hours.
std::string zoneAbbreviation(tz::Zone zone, std::int64_t utc);

// "dd.mm.yyyy hh:mm" of the instant in the zone; an em dash for t <= 0.
std::string dateTimeText(tz::Zone zone, std::int64_t t);
// HTML of the time `t` in `zone` ("dd.mm.yyyy hh:mm", an em dash for t <= 0), followed by the
// zone abbreviation in <span class="z"> when the span from `spanStart` to `spanEnd` (or, with no
// span start, the instant itself) lies near a summer-time switch.
std::string zoneTagHtml(tz::Zone zone, std::int64_t t, std::int64_t spanStart,
                        std::int64_t spanEnd);

}  // namespace ddd::report
