#pragma once

// How a finding's limit is read: as a maximum or as a minimum.

#include <cstdint>
#include <string_view>

namespace ddd::report {

// "mind. " for direction 1 (the limit is a minimum), else "max. "; a German source text that the
// caller translates and puts directly before the limit.
std::string_view limitPrefix(std::int32_t direction);

}  // namespace ddd::report
