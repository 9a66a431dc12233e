#pragma once

// How a finding's limit is read: as a maximum or a minimum, and whether a finding of the common
// counting counts events instead of minutes.

#include <cstdint>
#include <string_view>

namespace ddd::report {

// "mind. " for direction 1 (the limit is a minimum), else "max. "; a German source text that the
// caller translates and puts directly before the limit.
std::string_view limitPrefix(std::int32_t direction);

// True for the common-counting finding 200814, whose value and limit are counts.
bool isCountFinding(std::int32_t code);

// True for the common-counting findings whose limit is a minimum (200810, 200811, 200816,
// 200818).
bool isMinimumFinding(std::int32_t code);

}  // namespace ddd::report
