/*
 * Pulls the one-minute speed blocks out of a vehicle download held in memory, and recognises one
 * layout that carries only speed. The reader picks a walker by generation: one relies on the
 * frames that the framing code returns, the other steps through tagged blocks and their record
 * arrays by itself. Both append to the same vector and build each block from a 64-byte record with
 * one helper.
 */
#include "ddd/tacho/VuSpeed.h"

#include <algorithm>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VuFields.h"
#include "ddd/tacho/VuParse.h"

namespace ddd {
namespace {

using detail::vuU16;

constexpr std::uint32_t kSpeedRecordSize = 64;
constexpr std::uint8_t kSignatureType = 0x08;

// Reads 64 bytes from r: 4 of time, then 60 speeds that exactly fill the array.
VuSpeedBlock speedBlock(const std::uint8_t* r) {
    VuSpeedBlock block;
    block.start = detail::vuTime(r);
    std::copy(r + 4, r + kSpeedRecordSize, block.speeds.begin());
    return block;
}

void readGen1(std::span<const std::uint8_t> bytes, std::vector<VuSpeedBlock>& out) {
    const VuGen1Framing framing = frameVuDownloadGen1(bytes);
    std::size_t total = 0;
    for (const VuBlockFrame& frame : framing.blocks)
        if (frame.trep == 0x04) total += vuU16(bytes.data() + frame.dataOffset);
    out.reserve(total);
    for (const VuBlockFrame& frame : framing.blocks) {
        if (frame.trep != 0x04) continue;
        const std::uint8_t* p = bytes.data() + frame.dataOffset;
        const std::uint32_t n = vuU16(p);
        // The records follow a 2-byte count, so record 2 starts at 2 + 128 = 130.
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(speedBlock(p + 2 + 64 * i));
    }
}

void readGen2(std::span<const std::uint8_t> bytes, std::vector<VuSpeedBlock>& out) {
    const std::uint64_t size = bytes.size();
    std::uint64_t cursor = 0;
    // The cursor never passes size, so the unsigned subtractions here cannot wrap.
    while (size - cursor >= 2 && bytes[cursor] == 0x76) {
        const std::uint8_t trep = bytes[cursor + 1];
        const bool speed = trep == 0x04 || trep == 0x24 || trep == 0x34;
        cursor += 2;
        while (cursor < size && bytes[cursor] != 0x76) {
            if (size - cursor < 5) return;
            const std::uint8_t* h = bytes.data() + cursor;
            const std::uint32_t recordSize = vuU16(h + 1);
            const std::uint32_t count = vuU16(h + 3);
            const std::uint64_t length = std::uint64_t{recordSize} * count;
            if (size - cursor - 5 < length) return;
            if (speed && recordSize == kSpeedRecordSize && h[0] != kSignatureType) {
                out.reserve(out.size() + count);
                for (std::uint32_t i = 0; i < count; ++i)
                    out.push_back(speedBlock(h + 5 + std::uint64_t{kSpeedRecordSize} * i));
            }
            // Arrays that are not speed are stepped over too, which puts the cursor on the next
            // array header or the next 0x76; an empty array still moves it by 5.
            cursor += 5 + length;
        }
    }
}

}  // namespace

std::vector<VuSpeedBlock> readVuSpeedBlocks(std::span<const std::uint8_t> bytes) {
    std::vector<VuSpeedBlock> blocks;
    if (isGen1VuDownload(bytes))
        readGen1(bytes, blocks);
    else
        readGen2(bytes, blocks);
    return blocks;
}

bool isSpeedOnlyVuDownload(std::span<const std::uint8_t> bytes) noexcept {
    static constexpr std::uint8_t kPattern[17] = {0x76, 0x11, 0x08, 0x10, 0x18, 0x20,
                                                  0x28, 0x30, 0x38, 0x40, 0x48, 0x50,
                                                  0x58, 0x60, 0x68, 0x70, 0x78};
    const std::uint64_t size = bytes.size();
    // Clearing bit 4 accepts both 0x21 and 0x31 as the second byte.
    if (size < 2 || bytes[0] != 0x76 || (bytes[1] & ~0x10) != 0x21) return false;
    if (size == 2) return false;
    std::uint64_t cursor = 2;
    while (cursor < size && bytes[cursor] != 0x76) {
        if (size - cursor < 5) return false;
        const std::uint64_t length =
            std::uint64_t{vuU16(&bytes[cursor + 1])} * vuU16(&bytes[cursor + 3]);
        if (size - cursor - 5 < length) return false;
        cursor += 5 + length;
    }
    // The pattern needs 17 bytes; what follows them is not looked at.
    if (size - cursor <= 16) return false;
    return std::equal(std::begin(kPattern), std::end(kPattern), bytes.begin() + cursor);
}

}  // namespace ddd
