#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "ddd/tacho/CardDownload.h"

// Whether a download is a driver card's, one rule for opening, the finder and the directory.
namespace ddd {

// True when the bytes are a driver-card download with the application data of either
// generation (a card holding only the second generation is as much a card as any other).
bool isDriverCardDownload(std::span<const std::uint8_t> bytes);

// The application data that names the holder and the vehicles used: the first generation's when
// the card holds it, else the second's.
const CardApplicationData& holderApplication(const DriverCardFile& card);

// The download parsed as parseCardDownload parses it, except that only what holderApplication's
// readers use is decoded: each application's identification and vehicles used (the other parts
// stay absent and note no problem). It fails exactly where parseCardDownload fails.
std::variant<DriverCardFile, ParseError> parseCardHolder(std::span<const std::uint8_t> bytes);

}  // namespace ddd
