#pragma once

// The computer's time zone, read from the C library and the system zone database (TZ honoured).

#include <cstdint>
#include <optional>

#include "ddd/tz/Zone.h"

namespace ddd::app {

// The computer zone's offset east of UTC at the instant, in seconds; 0 when it cannot be found.
std::int64_t systemUtcOffsetAt(std::int64_t utc);

// True when the computer's zone is one of the fixed-0 "Greenwich" zones (see SystemZone.cpp).
bool systemZoneIsGreenwich();

// The computer zone as a display zone for the UTC calendar year of the instant, or none when it
// does not behave exactly like a whole-hour EU zone (or the Greenwich zone).
std::optional<tz::Zone> probeSystemZone(std::int64_t utc);

}  // namespace ddd::app
