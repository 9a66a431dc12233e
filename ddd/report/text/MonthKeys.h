#pragma once

#include <string>
#include <vector>

// Month keys: four-digit year, "/", two-digit month ("2024/03"), the keys of month views.
namespace ddd::report {

// The well-formed month keys among the texts (exactly 7 bytes, four digits, "/", two digits,
// month 01-12), sorted ascending (byte order is time order) and without repeats.
std::vector<std::string> monthKeysOf(const std::vector<std::string>& texts);

}  // namespace ddd::report
