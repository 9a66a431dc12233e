#pragma once

// What the dashboard hands a finder window to look up: a vehicle (plate, VIN) or a driver name,
// read from the page's request object.

#include <cstddef>
#include <string>
#include <string_view>

namespace ddd::app {

struct FinderPreset {
    std::string plate;
    std::string vin;
    std::string name;
};

// Reads one flat JSON object at `pos` and moves `pos` past it. String members "plate", "vin"
// and "name" are taken (a repeated key wins); other string members and bare values (numbers,
// true, false, null) are passed over. False for a nested object or array, an empty or broken
// bare value, a missing colon, a trailing comma, or a text that ends before the closing brace.
bool readPresetJson(std::string_view text, std::size_t& pos, FinderPreset& preset);

}  // namespace ddd::app
