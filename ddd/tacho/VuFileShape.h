#pragma once

// Whether the file of a unit download holds one download, as a card's file must: a copy tool or
// a careless merge appends a second download (the same unit again with other bytes, a cut copy,
// another vehicle's, a card's) or leaves bytes of no block after the last one. Nothing of such
// a file may be read as one vehicle's.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/VuDownload.h"
#include "ddd/tacho/VuParse.h"

namespace ddd {

// The blocks of a unit download of either generation from its start, up to the first that does
// not frame (included, not whole); at most kMaxVuBlockSpans.
std::vector<VuBlockSpan> vuBlockSpans(std::span<const std::uint8_t> bytes);

// Where a second download begins in a unit file: at the first block that repeats one a download
// holds once (the overview, the events and faults, the technical data) when some such repeated
// block holds other bytes or is cut short or damaged, or when the blocks stop framing after a
// repeat (a cut copy). Blocks that repeat byte for byte, the file
// framing to its end, are the same download twice and begin none.
std::optional<std::uint64_t> vuSecondDownloadAt(std::span<const std::uint8_t> bytes);

// The fault of a file read as a unit's, as parsed: more than one download (a second set of
// blocks, blocks that name two vehicles, another download after it) or bytes of no block after
// the download; none for one download, whole, cut or damaged. Of a card's file in a unit folder,
// its own fault (cardFileFault).
CardFileFault unitFileFault(std::span<const std::uint8_t> bytes, const VuDownload& parsed);

// The vehicles a unit file of more than one download holds downloads of, the first download's
// first: each the VIN and plate its own blocks name (a cut download's when its overview is
// whole). One entry for a file of one download.
struct UnitFileVehicle {
    std::string vin;
    std::string plate;
};
std::vector<UnitFileVehicle> unitFileVehicles(std::span<const std::uint8_t> bytes);

}  // namespace ddd
