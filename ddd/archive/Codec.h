#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The value encodings of section files and payloads: unsigned LEB128 varints, zigzag varints
// for signed values, length-prefixed byte strings and the blob-reference list. Readers never
// read past their bytes, never throw and allocate only what they hand back.
namespace ddd::archive {

void putLongVarint(std::string& out, std::uint64_t value);
// One byte for values below 128, the common case, without a call.
inline void putVarint(std::string& out, std::uint64_t value) {
    if (value < 128) {
        out.push_back(static_cast<char>(value));
    } else {
        putLongVarint(out, value);
    }
}
void putZigzag(std::string& out, std::int64_t value);
void putBytes(std::string& out, std::string_view bytes);

// A reading cursor over bytes it does not own. A failed read leaves the position wherever
// the read stopped; callers give up on the whole input then.
struct ByteReader {
    std::uint64_t size = 0;
    const char* data = nullptr;
    std::uint64_t position = 0;

    ByteReader() = default;
    explicit ByteReader(std::string_view bytes) : size(bytes.size()), data(bytes.data()) {}

    // Defined here, so that the decoders of millions of records read their values without a
    // call each.
    bool readVarint(std::uint64_t& value) {
        std::uint64_t result = 0;
        for (unsigned i = 0; i < 10; ++i) {
            if (position >= size) return false;
            const auto byte = static_cast<std::uint8_t>(data[position++]);
            if (i == 9) {
                // Only the lowest bit of a tenth byte fits; a further continuation is too long.
                if (byte >= 0x80) return false;
                value = result | static_cast<std::uint64_t>(byte & 1) << 63;
                return true;
            }
            result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80) {
                value = result;
                return true;
            }
        }
        return false;
    }
    // Fails above 4294967295; value untouched then.
    bool readVarint32(std::uint32_t& value) {
        std::uint64_t wide = 0;
        if (!readVarint(wide) || wide > 0xFFFFFFFFu) return false;
        value = static_cast<std::uint32_t>(wide);
        return true;
    }
    bool readZigzag(std::int64_t& value) {
        std::uint64_t v = 0;
        if (!readVarint(v)) return false;
        value = static_cast<std::int64_t>((v >> 1) ^ (0 - (v & 1)));
        return true;
    }
    bool readBytes(std::string& value);
    // The same without a copy: a view into the reader's bytes.
    bool readView(std::string_view& value);
    // A 0-or-1 varint.
    bool readFlag(bool& value);
    bool atEnd() const { return position == size; }
};

// The blob-reference list: empty, or a varint count and that many 32-bit indices.
std::string encodeBlobRefs(const std::vector<std::uint32_t>& indices);
bool decodeBlobRefs(std::string_view bytes, std::vector<std::uint32_t>& indices);

// The checksum of section files: FNV-1a over 64 bits with the archive's own start value.
std::uint64_t sectionChecksum(std::string_view bytes);

}  // namespace ddd::archive
