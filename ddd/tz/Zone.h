#pragma once

#include <cstdint>

namespace ddd::tz {

// A display zone: a whole-hour standard offset east of UTC, optionally with the EU summer-time
// rule (one hour more from the last Sunday of March 01:00 UTC to the last Sunday of October
// 01:00 UTC). An empty std::optional<Zone> stands for "no known zone".
struct Zone {
    std::int32_t standardHours = 0;
    bool summerTime = false;

    friend bool operator==(const Zone&, const Zone&) = default;
};

}  // namespace ddd::tz
