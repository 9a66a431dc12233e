#pragma once

// What the dashboard hands a finder window to look up: a vehicle (plate, VIN) or a driver name.

#include <string>

namespace ddd::app {

struct FinderPreset {
    std::string plate;
    std::string vin;
    std::string name;
};

}  // namespace ddd::app
