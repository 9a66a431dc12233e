#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// What one pass over the record headers tells without building the records: how many records
// frame, whether the whole input frames (else `error` says where and why not, exactly as
// readTlvRecords would) and what a card parser needs to know before it builds anything.
struct TlvFraming {
    std::size_t records = 0;          // records before the first one that does not frame
    std::uint64_t framedBytes = 0;    // where those records end
    // The size the input would need for the record that does not frame when that record only
    // lacks bytes at the end (a download cut short); 0 otherwise.
    std::uint64_t neededBytes = 0;
    bool hasGen2Appendix = false;     // of the records counted
    bool hasApplicationData = false;  // some 0501 or 0520 record of appendix 0 or 2
    std::optional<ParseError> error;
};
TlvFraming frameTlvRecords(std::span<const std::uint8_t> bytes);

// Splits a card download into its records, or says where and why it is not one.
std::variant<TlvContainer, ParseError> readTlvRecords(std::span<const std::uint8_t> bytes);

// True when the FID is one of a card's files: the master file's identification records, the
// application's EFs and the certificates.
bool isCardFileFid(std::uint16_t fid) noexcept;

// True when the bytes begin with the header of a card record: a FID of the card's files
// (identification, application or certificate EFs) and an appendix of 0 to 3. Such a file that
// does not parse is a card download cut short or damaged, not some other kind of file.
bool startsLikeCardDownload(std::span<const std::uint8_t> bytes) noexcept;

// True when the bytes begin like a first-generation vehicle-unit download (76 01 .. 76 05).
bool isGen1VuDownload(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace ddd
