#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "ddd/tacho/CardContainer.h"

namespace ddd {

// One accepted day of EF Driver_Activity_Data (0504).
struct DailyActivityRecord {
    std::int64_t dayStart = 0;  // UTC midnight, seconds
    std::uint32_t presenceCounter = 0;
    bool presenceCounterValid = false;
    std::uint32_t distanceKm = 0;
    std::vector<std::uint16_t> changes;  // raw activity change words; minute = word & 0x7FF
};

// The accepted days, oldest first, and how trustworthy the walk through the cyclic buffer was.
struct DriverActivityData {
    std::vector<DailyActivityRecord> days;
    std::uint32_t malformedStops = 0;     // 1 when the walk stopped before the newest record
    std::uint32_t skippedRecords = 0;     // walked records dropped as implausible
    std::uint32_t nonIncreasingDays = 0;  // kept days whose change minutes do not increase
};

// Walks the cyclic activity buffer from the oldest to the newest day record. Fails only for a
// value under 16 bytes or pointers outside the buffer; everything else is counted.
std::variant<DriverActivityData, ParseError> decodeDriverActivityData(
    std::span<const std::uint8_t> value);

}  // namespace ddd
