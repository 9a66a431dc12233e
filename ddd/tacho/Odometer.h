#pragma once
// Odometer readings are 3-byte kilometre fields; all bits set means "not set", e.g. the end
// reading of a vehicle still in use when the card was downloaded. Every reader asks here so
// that such a field never becomes 16777215 km or a distance.
#include <cstdint>
#include <optional>

namespace ddd::tacho {

inline constexpr std::uint32_t kOdometerNotSet = 0xFFFFFF;

// The kilometres of a reading; none when the field is not set.
constexpr std::optional<std::uint32_t> odometerKm(std::uint32_t raw) {
    if (raw == kOdometerNotSet) return std::nullopt;
    return raw;
}

// Kilometres driven between two readings; none when either is not set or the end lies
// before the begin.
constexpr std::optional<std::uint32_t> odometerDistance(std::uint32_t begin, std::uint32_t end) {
    if (!odometerKm(begin) || !odometerKm(end) || end < begin) return std::nullopt;
    return end - begin;
}

}  // namespace ddd::tacho
