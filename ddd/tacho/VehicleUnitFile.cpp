/*
 * Builds a vehicle-unit record; the speed check reads the member because parsed is already moved
 * from.
 */
#include "ddd/tacho/VehicleUnitFile.h"

#include <utility>

namespace ddd {

VehicleUnitFile::VehicleUnitFile(std::span<const std::uint8_t> bytes, VuDownload&& parsed)
    : download(std::move(parsed)) {
    if (download.speedBlocks != 0) speedBlocks = readVuSpeedBlocks(bytes);
}

}  // namespace ddd
