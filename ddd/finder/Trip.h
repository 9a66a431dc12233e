#pragma once

#include <cstdint>
#include <string>

namespace ddd::finder {

// One stay of one driver card in one vehicle.
struct Trip {
    std::string surname;
    std::string firstNames;
    std::string cardNumber;
    std::string vin;  // empty for trips taken from a driver card
    std::string plate;
    std::int32_t nation = 0;  // nation byte of the vehicle registration
    std::int32_t slot = 0;    // 0 driver, 1 co-driver; 0 for card trips
    std::int64_t start = 0;
    std::int64_t end = 0;  // 0 while open or unknown
    std::int64_t odometerBegin = 0;
    std::int64_t odometerEnd = 0;
    char source = 'V';  // 'V' vehicle-unit download, 'C' driver-card download
    std::string file;
};

// One vehicle-unit download known to the index.
struct VehicleFile {
    std::string file;
    std::string vin;
    std::string plate;
};

}  // namespace ddd::finder
