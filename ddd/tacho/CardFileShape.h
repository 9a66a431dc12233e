#pragma once

// Whether the file of a card download holds one download. A copy tool or a careless merge
// appends a second download to the first, or leaves bytes after the last record (a copy padded
// to its sector, a line of text): neither file is one download, and nothing of it may be read
// as the card's.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ddd/tacho/CardContainer.h"

namespace ddd {

enum class CardFileFault : std::uint8_t {
    none,
    severalDownloads,  // a second download follows the first
    trailingBytes,     // a download followed by bytes that belong to no record
    strayBytes,        // a card's download with bytes of no record before or among its records
};

// Where a second download begins among the records of a file: at the first repeated record
// (its FID and appendix came before) when some repeated record holds other bytes, or at the second generation's identification when
// it names another card than the first generation's. Records that repeat byte for byte (the
// same download twice) begin none. None for one download.
std::optional<std::uint64_t> secondDownloadAt(const std::vector<TlvRecord>& records);
// The first of those: where a second set of records begins, none when no record repeats with
// other bytes.
std::optional<std::uint64_t> secondSetAt(const std::vector<TlvRecord>& records);

// Whether two identification records (of the two generations) name two cards: each names one
// (its issuing state and card number are not blank) and they differ.
bool identificationsNameTwoCards(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// The records of a card's files in a file, from its start, over bytes of no record among them
// (zero bytes of any count, records of identifier 0000): the pieces of whole records in order
// ([begin, end) offsets), where the first bytes of no record before or between them begin (only
// where a card's identification is among the records: other bytes are no download's), and where
// the walk stopped (the end of the last whole record).
struct CardRecordWalk {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    std::optional<std::uint64_t> strayAt;
    std::uint64_t end = 0;
    bool application = false;     // some 0501 or 0520 record of appendix 0 or 2
    bool identification = false;  // some 0520 record of appendix 0 or 2
};
CardRecordWalk walkCardRecords(std::span<const std::uint8_t> bytes);
// The bytes of the walk's records alone, in order.
std::vector<std::uint8_t> cardRecordBytes(std::span<const std::uint8_t> bytes, const CardRecordWalk& walk);

// Where the first bytes that belong to no record begin in a card's download: before or among its
// records (identifier 0000 is no record anywhere in a card file), else after them
// (trailingBytesAt). Such a file is no one download; none for one.
std::optional<std::uint64_t> strayBytesAt(std::span<const std::uint8_t> bytes);

// Where bytes that belong to no record begin after a card's download: its records (from the
// start, of a card's files, with application data) end before the end of the file, and from
// there no record of a card's file follows, nor begins one the file cuts short. Bytes of any
// count and value count so: zero bytes too (an identifier 0000 names no file). None otherwise,
// also for a download cut inside one of its records.
std::optional<std::uint64_t> trailingBytesAt(std::span<const std::uint8_t> bytes);
// The same after the records of a walk of those bytes.
std::optional<std::uint64_t> trailingBytesAt(std::span<const std::uint8_t> bytes, const CardRecordWalk& walk);

// The fault of the bytes of a file (a card's download, or a unit's: bytes that begin 0x76), or
// none. A download followed by another (a card's after a unit's, or the other way round, or a
// unit's blocks that repeat after its first set: vuSecondDownloadAt) holds more than one download;
// a card's download with bytes of no record before or among its records holds stray bytes
// (`strayBytes`, whatever follows its records), one with such bytes only after its records is
// followed by them (`trailingBytes`).
CardFileFault cardFileFault(std::span<const std::uint8_t> bytes);

// The parse error of a file that holds more than one download, at the offset where the second
// one begins.
ParseError severalDownloadsError(std::uint64_t offset);
// The parse error of a download followed by bytes of no record, at the offset where they begin.
ParseError trailingBytesError(std::uint64_t offset);
// The parse error of a card download with bytes of no record before or among its records, at the
// offset where the first begin.
ParseError strayBytesError(std::uint64_t offset);

}  // namespace ddd
