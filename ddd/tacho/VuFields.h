#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ddd/tacho/VuDownload.h"

// Field rules shared by the two vehicle-unit parsers: big-endian numbers at a position known
// to be inside the input, the cutting and decoding of identity texts, and the merge of the
// vehicle identity over several overview records.

namespace ddd::detail {

inline std::uint32_t vuU16(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
inline std::uint32_t vuU24(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}
inline std::uint32_t vuU32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
inline std::int64_t vuTime(const std::uint8_t* p) noexcept {
    return static_cast<std::int64_t>(vuU32(p));
}

// A position counts unless latitude and longitude are both 0x7FFFFF, or both 0.
inline bool vuHasPosition(std::uint32_t latitude, std::uint32_t longitude) noexcept {
    return !((latitude == 0x7FFFFF && longitude == 0x7FFFFF) || (latitude == 0 && longitude == 0));
}

// A name (35 bytes) or registration number (13 bytes): cut of 0x00 and 0x20 at both ends and
// decoded under its code-page byte.
std::string vuText(std::uint8_t codePage, const std::uint8_t* p, std::size_t size);

// The VIN (17 bytes) or a card number (its first 14 bytes): trailing 0x00 and 0x20 cut, the
// rest kept as raw bytes.
std::string vuRawText(const std::uint8_t* p, std::size_t size);

// Identity merge of one overview record into the download, in file order.
void mergeVuVin(VuDownload& download, std::string vin);
void mergeVuPlate(VuDownload& download, std::string plate, const std::uint32_t* nation);

}  // namespace ddd::detail
