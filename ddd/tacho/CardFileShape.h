#pragma once

// Whether the file of a card download holds one download. A copy tool or a careless merge
// appends a second download to the first, or leaves bytes after the last record (a copy padded
// to its sector, a line of text): neither file is one download, and nothing of it may be read
// as the card's.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ddd/tacho/CardContainer.h"

namespace ddd {

enum class CardFileFault : std::uint8_t {
    none,
    severalDownloads,  // a second download follows the first
    trailingBytes,     // a download followed by bytes that belong to no record
};

// Where a second download begins among the records of a file: at the first repeated record
// (its FID and appendix came before) when some repeated record holds other bytes, or at the second generation's identification when
// it names another card than the first generation's. Records that repeat byte for byte (the
// same download twice) begin none. None for one download.
std::optional<std::uint64_t> secondDownloadAt(const std::vector<TlvRecord>& records);

// Whether two identification records (of the two generations) name two cards: each names one
// (its issuing state and card number are not blank) and they differ.
bool identificationsNameTwoCards(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// Where bytes that belong to no record begin after a download: the records do not frame to the
// end of the file, those before the offset hold a card's application data, and none from there
// on (nor the header where the framing stops) is a record of a card's file. None otherwise,
// also for a download cut inside one of its records.
std::optional<std::uint64_t> trailingBytesAt(std::span<const std::uint8_t> bytes);

// The fault of the bytes of a file, or none.
CardFileFault cardFileFault(std::span<const std::uint8_t> bytes);

// The parse error of a file that holds more than one download, at the offset where the second
// one begins.
ParseError severalDownloadsError(std::uint64_t offset);

}  // namespace ddd
