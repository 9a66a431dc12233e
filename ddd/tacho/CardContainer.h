#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ddd {

// One record of a card download: FID, appendix (0/2 EF data of generation 1/2, 1/3 their
// signatures), where its header starts in the file, and its value. The value points into the
// caller's buffer and is not copied.
struct TlvRecord {
    std::uint16_t fid = 0;
    std::uint8_t appendix = 0;
    std::uint64_t headerOffset = 0;
    const std::uint8_t* value = nullptr;
    std::uint64_t length = 0;

    std::span<const std::uint8_t> bytes() const {
        return {value, static_cast<std::size_t>(length)};
    }
};

// A card download split into its records (never empty), in file order. Owns the vector, not the
// bytes the records point into: the caller keeps the buffer alive and unchanged.
struct TlvContainer {
    std::vector<TlvRecord> records;
    bool hasGen2Appendix = false;  // some record carries appendix 2 or 3
};

// Failure of a download parser or an EF decoder: a byte offset (from the start of the file, or
// of the EF value for decoders) and a one-line message.
struct ParseError {
    std::uint64_t offset = 0;
    std::string message;
};

// Splits a card download into its records, or says where and why it is not one.
std::variant<TlvContainer, ParseError> readTlvRecords(std::span<const std::uint8_t> bytes);

// True when the bytes begin like a first-generation vehicle-unit download (76 01 .. 76 05).
bool isGen1VuDownload(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace ddd
