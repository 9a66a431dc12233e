#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Detailed speed: the vehicle's speed second by second, in blocks of one minute.

namespace ddd {

struct VuSpeedBlock {
    std::int64_t start = 0;                 // UTC seconds of the first of the 60 seconds
    std::array<std::uint8_t, 60> speeds{};  // km/h for start, start + 1, ..., start + 59
};

// The speed blocks of a whole download in file order. First generation: from every accepted
// TREP 04 block, also when a later block is damaged. Second generation: from every record
// array of record size 64 (signatures excepted) in blocks 04, 24 and 34, up to the first
// array that does not fit. Never fails; a damaged file gives the blocks before the damage.
std::vector<VuSpeedBlock> readVuSpeedBlocks(std::span<const std::uint8_t> bytes);

// True for a second-generation overview followed by a block that holds nothing but speed in
// a fixed form (76 11, then the multiples of 8 from 8 to 120), which is no vehicle download.
bool isSpeedOnlyVuDownload(std::span<const std::uint8_t> bytes) noexcept;

// What opening a vehicle tells the user about such a file: sentence::kSpeedOnlyVuFile.

}  // namespace ddd
