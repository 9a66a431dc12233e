#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFields.h"

namespace ddd {

// One record of EF Vehicles_Used (0505).
struct CardVehicleRecord {
    std::uint32_t odometerBegin = 0;  // km
    std::uint32_t odometerEnd = 0;
    std::int64_t firstUse = 0;
    std::int64_t lastUse = 0;
    VehicleRegistration registration;
    std::uint32_t vuDataBlockCounter = 0;  // 0 when the BCD is invalid
    std::string vin;                       // second generation only
};

struct CardVehiclesUsed {
    std::vector<CardVehicleRecord> vehicles;  // writing order, oldest first, no empty slots
    std::uint16_t newestRecordIndex = 0;
    std::vector<CardVehicleRecord> storedRecords;  // storage order, empty slots included (when kept)
};

// One record of EF Places (0506).
struct CardPlaceRecord {
    std::int64_t entryTime = 0;
    std::uint8_t entryType = 0;
    std::uint8_t country = 0;
    std::uint8_t region = 0;
    std::uint32_t odometer = 0;
    bool hasGnss = false;  // decoded in the second-generation layout
    std::int64_t gnssTime = 0;
    std::uint8_t gnssAccuracy = 0;
    std::int32_t latitude = 0;  // signed 24-bit field, as stored
    std::int32_t longitude = 0;
};

// Whether a decode keeps every slot in storage order (`storedRecords`) besides the uses. A
// reader that needs only the uses leaves the slots out: each use is then decoded once, straight
// into `vehicles`, and an empty slot's texts are not decoded at all.
enum class VehicleSlots : std::uint8_t { kept, leftOut };

std::variant<CardVehiclesUsed, ParseError> decodeVehiclesUsed(std::span<const std::uint8_t> value,
                                                              bool isGen2,
                                                              VehicleSlots slots = VehicleSlots::kept);
// The newest first or last use of the value's records (0 when every time is empty), read
// without decoding the records; none where decodeVehiclesUsed fails.
std::optional<std::int64_t> newestVehicleUse(std::span<const std::uint8_t> value, bool isGen2);
// Places oldest first, empty slots left out.
std::variant<std::vector<CardPlaceRecord>, ParseError> decodePlaces(
    std::span<const std::uint8_t> value, bool isGen2);

}  // namespace ddd
