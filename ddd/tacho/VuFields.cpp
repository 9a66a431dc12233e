/*
 * Turns raw vehicle-unit fields into values and settles what happens when several blocks name the
 * vehicle. The first non-empty VIN and plate are kept, and a later different one only raises a
 * conflict flag, which namesTwoVehicles then weighs.
 */
#include "ddd/tacho/VuFields.h"

#include <algorithm>

#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/VuParse.h"

namespace ddd {

// For example 0x19E0 gives minute 480 (08:00), activity 3 (driving), slot 0 and crew 0; bit 13 is
// clear, so cardInserted is 1.
VuActivityChange splitActivityChange(std::uint16_t word) noexcept {
    VuActivityChange change;
    change.minute = static_cast<std::uint16_t>(word & 0x07FF);
    change.slot = static_cast<std::uint8_t>((word >> 15) & 1);
    change.crew = static_cast<std::uint8_t>((word >> 14) & 1);
    change.cardInserted = static_cast<std::uint8_t>(((word >> 13) & 1) == 0 ? 1 : 0);
    change.activity = static_cast<std::uint8_t>((word >> 11) & 3);
    return change;
}

namespace detail {

std::string vuText(std::uint8_t codePage, const std::uint8_t* p, std::size_t size) {
    return decodeCodePageText(codePage, trimBlanks({p, size}));
}

// Cuts zero bytes and spaces from the end only; an all-blank field becomes empty.
std::string vuRawText(const std::uint8_t* p, std::size_t size) {
    while (size > 0 && (p[size - 1] == 0x00 || p[size - 1] == 0x20)) --size;
    return std::string(reinterpret_cast<const char*>(p), size);
}

void mergeVuVin(VuDownload& download, std::string vin) {
    if (download.vin.empty()) {
        download.vin = std::move(vin);
    } else if (!vin.empty() && vin != download.vin) {
        download.vinConflict = true;
    }
}

void mergeVuPlate(VuDownload& download, std::string plate, const std::uint32_t* nation) {
    if (download.plate.empty()) {
        download.plate = std::move(plate);
        // The nation is taken only together with the plate, so the two come from the same source.
        if (nation != nullptr) {
            download.nation = *nation;
            download.nationKnown = true;
        }
    } else if (!plate.empty() && plate != download.plate) {
        download.plateConflict = true;
    }
}

}  // namespace detail

bool namesTwoVehicles(const VuDownload& download) {
    // A VIN without a single ASCII letter or digit identifies nothing. Only then does a plate
    // conflict count; otherwise the same vehicle may simply have been given a new plate.
    const bool vinTells = std::any_of(download.vin.begin(), download.vin.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    return download.vinConflict || (download.plateConflict && !vinTells);
}

}  // namespace ddd
