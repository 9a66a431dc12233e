#pragma once

#include <cstdint>
#include <string>

#include "ddd/finder/SharedText.h"

namespace ddd::finder {

// One stay of one driver card in one vehicle. Its texts are shared with the other trips of the
// same driver, vehicle and file.
struct Trip {
    SharedText surname;
    SharedText firstNames;
    SharedText cardNumber;
    SharedText vin;  // empty for trips taken from a driver card
    SharedText plate;
    std::int32_t nation = 0;  // nation byte of the vehicle registration
    std::int32_t slot = 0;    // 0 driver, 1 co-driver; 0 for card trips
    std::int64_t start = 0;
    std::int64_t end = 0;  // 0 while open or unknown
    std::int64_t odometerBegin = 0;
    std::int64_t odometerEnd = 0;
    char source = 'V';  // 'V' vehicle-unit download, 'C' driver-card download
    SharedText file;
};

// One vehicle-unit download known to the index.
struct VehicleFile {
    std::string file;
    std::string vin;
    std::string plate;
};

}  // namespace ddd::finder
