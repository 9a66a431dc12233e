#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ddd/tacho/VuDownload.h"
#include "ddd/tacho/VuSpeed.h"

namespace ddd {

// One vehicle-unit download as the vehicle model reads it: the parsed download and the
// detailed speed of the same file. Self-contained: the file's bytes are only read while the
// record is made and may be released afterwards.
struct VehicleUnitFile {
    VuDownload download;
    std::vector<VuSpeedBlock> speedBlocks;  // file order; empty without detailed speed

    // Moves the download in; reads the speed blocks of the bytes only when the download
    // counted detailed-speed blocks.
    VehicleUnitFile(std::span<const std::uint8_t> bytes, VuDownload&& parsed);
};

}  // namespace ddd
