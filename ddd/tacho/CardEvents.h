#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFields.h"

namespace ddd {

// One record of EF Events_Data (0502) or Faults_Data (0503).
struct CardEventRecord {
    std::uint8_t eventType = 0;
    std::int64_t beginTime = 0;
    std::int64_t endTime = 0;
    VehicleRegistration vehicle;
};

// Decodes `groups` groups of 24-byte records in stored order, leaving out records whose two
// times are both empty (0 or 4294967295). Events: 6 groups (first generation) or 11 (second);
// faults: 2 groups.
std::variant<std::vector<CardEventRecord>, ParseError> decodeEventsOrFaults(
    std::span<const std::uint8_t> value, std::uint32_t groups);

// Names of event and fault type codes; every code has one (reserved and manufacturer-specific
// codes by pattern).
std::string eventFaultNameEn(std::uint8_t code);
std::string eventFaultNameDe(std::uint8_t code);
// True for the 47 codes with a name of their own.
bool isKnownEventFaultType(std::uint8_t code) noexcept;

}  // namespace ddd
