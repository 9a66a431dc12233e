/*
 * Builds a ZIP archive in memory in two growing strings: one takes an entry's local header and
 * data, the other its record for the central directory. add() checks the limits before it touches
 * either string, so a refused entry leaves the writer as it was. finish() joins the two strings,
 * closes them with the end record and uses the writer up. Data is stored unchanged, so both size
 * fields of a header hold the same number, and crc32 gives the checksum that both headers carry.
 */
#include "ddd/report/export/Zip.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "ddd/report/export/XlsxText.h"

namespace ddd::report {

namespace {

// Slicing-by-16 tables: table[k][b] is the CRC of byte b followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][b] = c;
    }
    for (std::uint32_t b = 0; b < 256; ++b) {
        for (std::size_t k = 1; k < 16; ++k) {
            // Pushes one more zero byte through the CRC: the low byte picks from row 0 and the
            // rest shifts down, so row k needs row k - 1 finished for the same b.
            const std::uint32_t previous = tables[k - 1][b];
            tables[k][b] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kCrc = makeCrcTables();

constexpr std::uint64_t kMaxArchive = 0xFFFFFFFFull;
constexpr std::uint32_t kMaxEntries = 0xFFFF;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDate1980 = 0x0021;

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) noexcept {
    // Undoes the complement of the previous return value, so a CRC passed back in continues as if
    // the bytes had been one piece.
    crc = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    while (n >= 16) {
        std::uint32_t words[4];
        std::memcpy(words, p, 16);
        if constexpr (std::endian::native == std::endian::big) {
            for (auto& word : words) word = __builtin_bswap32(word);
        }
        words[0] ^= crc;
        crc = 0;
        for (std::size_t w = 0; w < 4; ++w) {
            // The first byte of the block has 15 bytes after it and takes table 15, the last has
            // none and takes table 0. For w = 1, k is 11, and bytes 4 to 7 use tables 11 down to
            // 8.
            const std::size_t k = 15 - 4 * w;
            crc ^= kCrc[k][words[w] & 0xFF] ^ kCrc[k - 1][(words[w] >> 8) & 0xFF] ^
                   kCrc[k - 2][(words[w] >> 16) & 0xFF] ^ kCrc[k - 3][words[w] >> 24];
        }
        p += 16;
        n -= 16;
    }
    while (n-- > 0) crc = (crc >> 8) ^ kCrc[0][(crc ^ *p++) & 0xFF];
    return ~crc;
}

void ZipWriter::add(std::string_view name, std::string_view bytes) {
    const std::uint64_t offset = local_.size();
    const std::uint64_t after = offset + 30 + name.size() + bytes.size();
    // Counts the fixed 30, 46 and 22 bytes of local header, central record and end record. With
    // this sum held within 32 bits, the narrowing casts here and in finish() lose nothing.
    const std::uint64_t total = after + central_.size() + 46 + name.size() + 22;
    if (entries_ >= kMaxEntries || total > kMaxArchive || name.size() > 0xFFFF) {
        throw std::length_error("workbook too large for a ZIP archive without ZIP64");
    }
    const std::uint32_t crc = crc32(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto nameLength = static_cast<std::uint16_t>(name.size());

    local_.reserve(after);
    appendLe32(local_, 0x04034B50);
    appendLe16(local_, kVersion);
    appendLe16(local_, kUtf8Names);
    appendLe16(local_, 0);  // stored
    appendLe16(local_, 0);  // 00:00
    appendLe16(local_, kDate1980);
    appendLe32(local_, crc);
    appendLe32(local_, size);
    appendLe32(local_, size);
    appendLe16(local_, nameLength);
    appendLe16(local_, 0);
    local_ += name;
    local_ += bytes;

    appendLe32(central_, 0x02014B50);
    appendLe16(central_, kVersion);  // made by
    appendLe16(central_, kVersion);  // needed
    appendLe16(central_, kUtf8Names);
    appendLe16(central_, 0);
    appendLe16(central_, 0);
    appendLe16(central_, kDate1980);
    appendLe32(central_, crc);
    appendLe32(central_, size);
    appendLe32(central_, size);
    appendLe16(central_, nameLength);
    appendLe16(central_, 0);  // extra
    appendLe16(central_, 0);  // comment
    appendLe16(central_, 0);  // disk
    appendLe16(central_, 0);  // internal attributes
    appendLe32(central_, 0);  // external attributes
    appendLe32(central_, static_cast<std::uint32_t>(offset));
    central_ += name;
    ++entries_;
}

std::string ZipWriter::finish() && {
    std::string archive = std::move(local_);
    // Taken before the directory is appended, because the end record must hold the position of the
    // directory's first byte.
    const auto centralOffset = static_cast<std::uint32_t>(archive.size());
    archive.reserve(archive.size() + central_.size() + 22);
    archive += central_;
    appendLe32(archive, 0x06054B50);
    appendLe16(archive, 0);
    appendLe16(archive, 0);
    appendLe16(archive, static_cast<std::uint16_t>(entries_));
    appendLe16(archive, static_cast<std::uint16_t>(entries_));
    appendLe32(archive, static_cast<std::uint32_t>(central_.size()));
    appendLe32(archive, centralOffset);
    appendLe16(archive, 0);
    return archive;
}

}  // namespace ddd::report
