#include "ddd/tacho/CardFileShape.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"

namespace ddd {

namespace {

// The issuing state and the card number, the first 17 bytes of either generation's
// identification record.
constexpr std::uint64_t kCardNumberBytes = 17;

bool sameBytes(const TlvRecord& a, const TlvRecord& b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

const TlvRecord* identificationOf(const std::vector<TlvRecord>& records, std::uint8_t appendix) {
    for (const TlvRecord& r : records)
        if (r.fid == 0x0520 && r.appendix == appendix) return &r;
    return nullptr;
}

// A card number field of blanks, zeros or 0xFF names no card.
bool namesACard(std::span<const std::uint8_t> identification) {
    return std::any_of(identification.begin() + 1, identification.begin() + kCardNumberBytes,
                       [](std::uint8_t b) { return b != 0x00 && b != 0x20 && b != 0xFF; });
}

std::optional<std::uint64_t> otherCardAt(const std::vector<TlvRecord>& records) {
    const TlvRecord* first = identificationOf(records, 0);
    const TlvRecord* second = identificationOf(records, 2);
    if (first == nullptr || second == nullptr) return std::nullopt;
    if (!identificationsNameTwoCards(first->bytes(), second->bytes())) return std::nullopt;
    return second->headerOffset;
}

// Whether the bytes at h (at least a whole header) begin a card's record that the file cuts
// short: a download cut inside its record, not bytes after it.
bool beginsCutCardRecord(const std::uint8_t* h, std::uint64_t n) {
    if (n < 5) return false;
    const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
    return isCardFileFid(static_cast<std::uint16_t>((h[0] << 8) | h[1])) && h[2] <= 3 &&
           length != 0xFFFF && length > n - 5;
}

// Whether a card's record follows the records of other files (or none) from p: the download
// goes on after a record of another file inside it.
bool cardRecordFollows(const std::uint8_t* data, std::uint64_t size, std::uint64_t p) {
    while (size - p >= 5) {
        const std::uint8_t* h = data + p;
        const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
        if (h[2] > 3 || length == 0xFFFF || length > size - p - 5) return false;
        if (isCardFileFid(static_cast<std::uint16_t>((h[0] << 8) | h[1]))) return true;
        p += 5 + length;
        // A run of equal empty headers (zero bytes) is one header for this question.
        while (length == 0 && size - p >= 5 && std::memcmp(data + p - 5, data + p, 5) == 0) p += 5;
    }
    return false;
}

}  // namespace

bool identificationsNameTwoCards(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    if (first.size() < kCardNumberBytes || second.size() < kCardNumberBytes) return false;
    if (!namesACard(first) || !namesACard(second)) return false;
    return std::memcmp(first.data(), second.data(), kCardNumberBytes) != 0;
}

std::optional<std::uint64_t> secondSetAt(const std::vector<TlvRecord>& records) {
    std::optional<std::uint64_t> firstRepeat;
    std::unordered_map<std::uint32_t, std::size_t> firstOf;
    firstOf.reserve(64);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TlvRecord& r = records[i];
        const auto [it, isNew] = firstOf.try_emplace((std::uint32_t{r.fid} << 8) | r.appendix, i);
        if (isNew) continue;
        if (!firstRepeat) firstRepeat = r.headerOffset;
        // The second set of records begins at its first repeat.
        if (!sameBytes(records[it->second], r)) return firstRepeat;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> secondDownloadAt(const std::vector<TlvRecord>& records) {
    std::optional<std::uint64_t> at = secondSetAt(records);
    const std::optional<std::uint64_t> other = otherCardAt(records);
    if (other && (!at || *other < *at)) at = other;
    return at;
}

namespace {

// Whether a whole record of a card's files begins at p. The two whose FID begins with a zero byte
// (0002 and 0005, which a zero byte of no record in front of another record's header can seem to
// begin) are told by what they always are: unsigned data of 25 and 8 bytes.
bool cardRecordAt(const std::uint8_t* data, std::uint64_t size, std::uint64_t p) {
    if (size - p < 5) return false;
    const std::uint8_t* h = data + p;
    const std::uint16_t fid = static_cast<std::uint16_t>((h[0] << 8) | h[1]);
    const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
    if (h[0] == 0 && ((h[2] & 1) != 0 || length != (fid == 0x0002 ? 25u : 8u))) return false;
    return isCardFileFid(fid) && h[2] <= 3 && length != 0xFFFF && length <= size - p - 5;
}

// Where the records of a card's files that follow each other from p end (p when none begins
// there).
std::uint64_t cardRunEnd(const std::uint8_t* data, std::uint64_t size, std::uint64_t p) {
    while (cardRecordAt(data, size, p)) p += 5 + ((std::uint32_t{data[p + 3]} << 8) | data[p + 4]);
    return p;
}

// Where a record of a card's files begins again after bytes of no record at p: zero bytes of
// any count (a FID's own leading zero byte may end their run), or whole records of identifier
// 0000 (zero bytes in fives frame so; no card file has that identifier). None when no card
// record follows them.
std::optional<std::uint64_t> afterStrayBytes(const std::uint8_t* data, std::uint64_t size, std::uint64_t p) {
    if (data[p] == 0) {
        std::uint64_t z = p;
        while (z < size && data[z] == 0) ++z;
        if (z == size) return std::nullopt;
        // The run may end inside a header (FID 0002 or 0005 begins with a zero byte): of the two
        // places a record may begin, the one whose records frame farther, the later one when
        // both reach as far.
        const std::uint64_t atRun = cardRunEnd(data, size, z);
        const std::uint64_t before = z - 1 > p ? cardRunEnd(data, size, z - 1) : z - 1;
        if (atRun > z || before > z - 1) return atRun >= before ? z : z - 1;
    }
    while (size - p >= 5) {
        const std::uint8_t* h = data + p;
        const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
        if (h[0] != 0 || h[1] != 0 || h[2] > 3 || length == 0xFFFF || length > size - p - 5) return std::nullopt;
        p += 5 + length;
        if (cardRecordAt(data, size, p)) return p;
    }
    return std::nullopt;
}

}  // namespace

namespace {

std::uint64_t recordEnd(const std::uint8_t* data, std::uint64_t p) {
    return p + 5 + ((std::uint32_t{data[p + 3]} << 8) | data[p + 4]);
}

// Where the chain of records from p ends: its own end, or, when what follows it is neither the
// file's end nor bytes of no record before more records, the start of one of its last records
// whose header began with a zero byte of no record (FID 0002 and 0005 begin with a zero byte, so
// a stray one can frame as a short record), when a longer chain follows those bytes (`resumeAt`
// says where).
std::uint64_t chainEnd(const std::uint8_t* data, std::uint64_t size, std::uint64_t p, std::optional<std::uint64_t>& resumeAt) {
    constexpr std::size_t kLast = 8;
    std::uint64_t starts[kLast] = {};
    std::size_t n = 0;
    std::uint64_t e = p;
    while (cardRecordAt(data, size, e)) {
        starts[n++ % kLast] = e;
        e = recordEnd(data, e);
    }
    resumeAt.reset();
    // Where bytes of no record follow the chain, or nothing of a card follows it, it ends there.
    if (e == size || size - e < 5 || afterStrayBytes(data, size, e)) return e;
    for (std::size_t k = n > kLast ? n - kLast : 0; k < n; ++k) {
        const std::uint64_t s = starts[k % kLast];
        if (data[s] != 0) continue;
        const std::optional<std::uint64_t> q = afterStrayBytes(data, size, s);
        if (q && cardRunEnd(data, size, *q) > e) {
            resumeAt = q;
            return s;
        }
    }
    return e;
}

}  // namespace

CardRecordWalk walkCardRecords(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::uint64_t size = bytes.size();
    CardRecordWalk walk;
    std::uint64_t p = 0;
    // The records of a card's files from the start, over bytes of no record among them.
    while (size - p >= 5) {
        if (!cardRecordAt(data, size, p)) {
            const std::optional<std::uint64_t> next = afterStrayBytes(data, size, p);
            if (!next) break;
            if (!walk.strayAt) walk.strayAt = p;
            p = *next;
        }
        std::optional<std::uint64_t> resumeAt;
        const std::uint64_t e = chainEnd(data, size, p, resumeAt);
        if (e > p) walk.pieces.emplace_back(p, e);
        for (std::uint64_t r = p; r < e; r = recordEnd(data, r)) {
            const std::uint8_t* h = data + r;
            const std::uint16_t fid = static_cast<std::uint16_t>((h[0] << 8) | h[1]);
            walk.identification |= (h[2] & 1) == 0 && fid == 0x0520;
            walk.application |= (h[2] & 1) == 0 && (fid == 0x0501 || fid == 0x0520);
        }
        walk.end = e;
        if (!resumeAt) {
            p = e;
            continue;
        }
        if (!walk.strayAt) walk.strayAt = e;
        p = *resumeAt;
    }
    // Bytes of no record before or among the records of no download are no download's.
    if (!walk.identification) walk.strayAt.reset();
    return walk;
}

std::vector<std::uint8_t> cardRecordBytes(std::span<const std::uint8_t> bytes, const CardRecordWalk& walk) {
    std::vector<std::uint8_t> out;
    for (const auto& [begin, end] : walk.pieces)
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    return out;
}

std::optional<std::uint64_t> trailingBytesAt(std::span<const std::uint8_t> bytes) {
    const CardRecordWalk walk = walkCardRecords(bytes);
    return trailingBytesAt(bytes, walk);
}

std::optional<std::uint64_t> strayBytesAt(std::span<const std::uint8_t> bytes) {
    const CardRecordWalk walk = walkCardRecords(bytes);
    if (walk.strayAt) return walk.strayAt;
    return trailingBytesAt(bytes, walk);
}

std::optional<std::uint64_t> trailingBytesAt(std::span<const std::uint8_t> bytes, const CardRecordWalk& walk) {
    const std::uint8_t* data = bytes.data();
    const std::uint64_t size = bytes.size();
    const std::uint64_t end = walk.end;
    if (end == 0 || end == size || !walk.application) return std::nullopt;
    // Bytes of any count and value after the last record of a card's files belong to no record
    // (an identifier 0000 names no file: zero bytes are padding), unless a card's record begins
    // there and the file ends inside it, or one follows records of other files.
    if (beginsCutCardRecord(data + end, size - end) || cardRecordFollows(data, size, end)) return std::nullopt;
    return end;
}

namespace {

// Whether bytes that follow a download are themselves a download: a card's (its records frame,
// with application data) or a unit's (its blocks frame).
bool isWholeDownload(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x76) return parseVuDownload(bytes).framed;
    if (!startsLikeCardDownload(bytes)) return false;
    const TlvFraming framing = frameTlvRecords(bytes);
    return !framing.error && framing.hasApplicationData;
}

// What follows a whole download at `end`: another download, or bytes of no record.
CardFileFault faultAfter(std::span<const std::uint8_t> bytes, std::uint64_t end) {
    return isWholeDownload(bytes.subspan(static_cast<std::size_t>(end))) ? CardFileFault::severalDownloads
                                                                         : CardFileFault::trailingBytes;
}

}  // namespace

CardFileFault cardFileFault(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x76) {
        if (vuSecondDownloadAt(bytes)) return CardFileFault::severalDownloads;
        const std::optional<std::uint64_t> end = vuTrailingBytesAt(bytes);
        return end ? faultAfter(bytes, *end) : CardFileFault::none;
    }
    const CardRecordWalk walk = walkCardRecords(bytes);
    const std::optional<std::uint64_t> trailing = trailingBytesAt(bytes, walk);
    if (walk.strayAt) {
        // Bytes of no record before or among the records: the records alone tell whether they
        // are more than one download; else the file holds bytes of no record, wherever they lie.
        const std::vector<std::uint8_t> own = cardRecordBytes(bytes, walk);
        const auto split = readTlvRecords(own);
        const auto* container = std::get_if<TlvContainer>(&split);
        if (container != nullptr && secondDownloadAt(container->records)) return CardFileFault::severalDownloads;
        if (trailing && faultAfter(bytes, *trailing) == CardFileFault::severalDownloads)
            return CardFileFault::severalDownloads;
        return CardFileFault::strayBytes;
    }
    const std::span<const std::uint8_t> records =
        trailing ? bytes.first(static_cast<std::size_t>(*trailing)) : bytes;
    if (!trailing) {
        // Records are built only for what may be a download: a large file of anything else
        // frames as millions of tiny records.
        const TlvFraming framing = frameTlvRecords(bytes);
        if (framing.error || !framing.hasApplicationData) return CardFileFault::none;
    }
    const auto split = readTlvRecords(records);
    const auto* container = std::get_if<TlvContainer>(&split);
    if (container != nullptr && secondDownloadAt(container->records)) return CardFileFault::severalDownloads;
    return trailing ? faultAfter(bytes, *trailing) : CardFileFault::none;
}

ParseError severalDownloadsError(std::uint64_t offset) {
    return ParseError{offset, "more than one download in the file: a second one begins here"};
}

ParseError trailingBytesError(std::uint64_t offset) {
    return ParseError{offset, "bytes of no record after the download from here"};
}

ParseError strayBytesError(std::uint64_t offset) {
    return ParseError{offset, "bytes of no record before or among the download's records from here"};
}

}  // namespace ddd
