/*
 * Recognises driver cards by parsing the whole download, and picks which generation's data to use.
 */
#include "ddd/tacho/CardKind.h"

#include <variant>

namespace ddd {

bool isDriverCardDownload(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    return std::holds_alternative<DriverCardFile>(parseCardDownload(bytes));
}

// Requires at least one generation: when gen1 is absent, gen2 is dereferenced.
const CardApplicationData& holderApplication(const DriverCardFile& card) { return card.gen1 ? *card.gen1 : *card.gen2; }

}  // namespace ddd
