#pragma once

#include <cstdint>

// Shorthands the model tests write their days with: 6 * H + 45 * M.
namespace ddd::report::time_units {

inline constexpr std::int64_t H = 3600;
inline constexpr std::int64_t M = 60;

}  // namespace ddd::report::time_units
