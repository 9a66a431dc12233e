#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ddd/tacho/VuDownload.h"

// Reading vehicle-unit downloads. The parsers never fail and never throw for bad input (only
// running out of memory passes through): they return what they could read, and `framed`
// tells whether the whole input was a sequence of well-formed blocks. They are pure functions
// of the bytes, safe to call from many threads at once.

namespace ddd {

// Where one accepted first-generation block lies in the file.
struct VuBlockFrame {
    std::uint8_t trep = 0;              // 1 to 5
    std::uint64_t blockOffset = 0;      // the block's 0x76 byte
    std::uint64_t dataOffset = 0;       // first signed byte (overview: its VIN)
    std::uint64_t dataLength = 0;       // signatureOffset - dataOffset
    std::uint64_t signatureOffset = 0;  // first of the 128 signature bytes
};

// The block layout of a first-generation download, for the signature check and the speed
// reader.
struct VuGen1Framing {
    bool framed = false;  // the same as the download's
    std::vector<VuBlockFrame> blocks;
    bool hasOverview = false;
    std::uint64_t memberStateCertOffset = 0;  // of the first accepted overview; 0 when none
    std::uint64_t vuCertOffset = 0;
};

// Whether the download's blocks name two vehicles: two VINs, or two plates without a VIN that
// tells one vehicle (a plate changed under one VIN is the same vehicle). Such a file holds more
// than one unit's downloads.
bool namesTwoVehicles(const VuDownload& download);

// The one entry point: what isGen1VuDownload accepts (at least 2 bytes, 0x76, then 0x01 to
// 0x05) goes to the first-generation parser; everything else (also an empty input) to the
// second-generation parser.
VuDownload parseVuDownload(std::span<const std::uint8_t> bytes);

// The parse an index of who drove which vehicle reads, as parseVuDownload in all it holds but
// this: a first-generation download's days hold their date, odometer, card insertions and the
// count of their activity changes, not the changes, places and conditions, and its events blocks
// are counted, not decoded.
VuDownload parseVuInsertions(std::span<const std::uint8_t> bytes);

// First generation: TREP blocks 76 01 to 76 05, each followed by a 128-byte signature. The
// framing, when given, is overwritten at the end of every call. Framed only when at least one
// block was read and nothing is left over; at most 8192 blocks are read.
VuDownload parseVuDownloadGen1(std::span<const std::uint8_t> bytes,
                               VuGen1Framing* framing = nullptr);

// Where bytes that belong to no block begin after the whole blocks of a unit download (of
// either generation): the blocks do not frame to the end; of the first generation, what follows
// begins no block that the file cuts short and no blocks that frame to the end further on; of
// the second, the walk stops right after a block's signature (a whole block), or, in a download
// without signatures, after a whole array at something that begins no block and no array of a
// unit's record type and size that the file cuts short. Zero bytes are no array: type 00 names
// no records. None for a download that frames, one cut or damaged inside a block, or bytes
// without a whole block.
std::optional<std::uint64_t> vuTrailingBytesAt(std::span<const std::uint8_t> bytes);
std::optional<std::uint64_t> vuGen2TrailingBytesAt(std::span<const std::uint8_t> bytes);

// One block of a unit download: where it lies, its TREP, and whether the file holds it whole
// (the last one read may run past the end or stop framing: then it ends with the file).
struct VuBlockSpan {
    std::uint64_t offset = 0;  // the block's 0x76 byte
    std::uint64_t end = 0;
    std::uint8_t trep = 0;
    bool whole = false;
};
inline constexpr std::size_t kMaxVuBlockSpans = 8192;

// The blocks of a second-generation download from its start, up to the first that does not
// frame (included, not whole); at most kMaxVuBlockSpans.
std::vector<VuBlockSpan> vuGen2BlockSpans(std::span<const std::uint8_t> bytes);

// The framing of parseVuDownloadGen1, without decoding the download.
VuGen1Framing frameVuDownloadGen1(std::span<const std::uint8_t> bytes);

// Second generation: blocks of record arrays (type, 2-byte record size, 2-byte count). Framed
// only when the input is consumed exactly and at least one block holds record data, so an
// empty input or a bare block header is no download.
VuDownload parseVuDownloadGen2(std::span<const std::uint8_t> bytes);

// Whether parseVuDownloadGen2 would call the input framed, from one pass over the block and
// array headers that builds nothing: what is not a download is refused without a record made.
bool frameVuDownloadGen2(std::span<const std::uint8_t> bytes);

}  // namespace ddd
