#pragma once

#include <cstdint>
#include <string>

#include "ddd/finder/SharedText.h"

namespace ddd::finder {

// One stay of one driver card in one vehicle. Its texts are shared with the other trips of the
// same driver, vehicle and file. A large index holds millions of trips, so the fields are as
// narrow as their values and ordered without gaps (80 bytes).
struct Trip {
    SharedText surname;
    SharedText firstNames;
    SharedText cardNumber;
    SharedText vin;  // for a card trip, where the card's record holds it
    SharedText plate;
    SharedText file;
    std::int64_t start = 0;
    std::int64_t end = 0;  // 0 while open or unknown
    // Kilometres from 3-byte fields (tripOdometer).
    std::int32_t odometerBegin = 0;
    std::int32_t odometerEnd = 0;
    std::int32_t nation = 0;  // nation byte of the vehicle registration
    std::int16_t slot = 0;    // 0 driver, 1 co-driver; 0 for card trips
    char source = 'V';        // 'V' vehicle-unit download, 'C' driver-card download
};
static_assert(sizeof(Trip) <= 80, "a trip fits in 80 bytes");

// A trip's odometer field from a stored reading: odometers are 3-byte fields, so a value a trip
// cannot hold (only a damaged store gives one) becomes -1, which reads as no reading.
constexpr std::int32_t tripOdometer(std::int64_t km) {
    return km >= 0 && km <= 0x7FFFFFFF ? static_cast<std::int32_t>(km) : -1;
}

// One vehicle-unit download known to the index.
struct VehicleFile {
    std::string file;
    std::string vin;
    std::string plate;
};

}  // namespace ddd::finder
