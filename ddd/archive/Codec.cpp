/*
 * Writes and reads the archive's variable-length values, byte strings and index lists, and
 * computes the section checksum. Writers append to a string, while ByteReader's methods move its
 * position past what they read.
 */
#include "ddd/archive/Codec.h"

namespace ddd::archive {

void putLongVarint(std::string& out, std::uint64_t value) {
    // Ten groups of 7 bits are enough for 64 bits. 300 is written as 0xAC 0x02: its low seven bits
    // with the continuation bit, then 300 >> 7 = 2.
    char buffer[10];
    std::size_t n = 0;
    while (value > 127) {
        buffer[n++] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    buffer[n++] = static_cast<char>(value);
    out.append(buffer, n);
}

void putZigzag(std::string& out, std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    // The right shift gives all ones for a negative value, so small magnitudes stay short: -3
    // becomes 5 and 3 becomes 6.
    putVarint(out, (u << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

void putBytes(std::string& out, std::string_view bytes) {
    putVarint(out, bytes.size());
    out.append(bytes);
}

bool ByteReader::readView(std::string_view& value) {
    std::uint64_t length = 0;
    // Compared with the bytes left, since position + length could overflow.
    if (!readVarint(length) || length > size - position) return false;
    value = std::string_view(data + position, static_cast<std::size_t>(length));
    position += length;
    return true;
}

bool ByteReader::readBytes(std::string& value) {
    std::string_view view;
    if (!readView(view)) return false;
    value.assign(view);
    return true;
}

bool ByteReader::readFlag(bool& value) {
    std::uint64_t v = 0;
    if (!readVarint(v) || v > 1) return false;
    value = v == 1;
    return true;
}

std::string encodeBlobRefs(const std::vector<std::uint32_t>& indices) {
    std::string out;
    putVarint(out, indices.size());
    for (const std::uint32_t index : indices) putVarint(out, index);
    return out;
}

bool decodeBlobRefs(std::string_view bytes, std::vector<std::uint32_t>& indices) {
    indices.clear();
    if (bytes.empty()) return true;
    ByteReader reader(bytes);
    std::uint64_t count = 0;
    // An index takes at least one byte, so a larger count is rejected before it reaches reserve.
    if (!reader.readVarint(count) || count > bytes.size()) return false;
    indices.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        if (!reader.readVarint32(index)) return false;
        indices.push_back(index);
    }
    return reader.atEnd();
}

std::uint64_t sectionChecksum(std::string_view bytes) {
    std::uint64_t h = 0x14650FB0739D0383ull;
    for (const char c : bytes) {
        // The cast keeps a byte above 127 from being sign-extended into the upper bits.
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace ddd::archive
