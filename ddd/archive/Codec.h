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

    bool readVarint(std::uint64_t& value);
    bool readVarint32(std::uint32_t& value);  // fails above 4294967295; value untouched then
    bool readZigzag(std::int64_t& value);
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
