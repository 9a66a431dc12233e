#include "ddd/tacho/CardFileShape.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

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

// Whether the n bytes at h (a record header, or what is left of one at the end of the file) may
// begin a record of a card's file: then a failed framing there is a cut, not foreign bytes.
bool mayBeginCardRecord(const std::uint8_t* h, std::uint64_t n) {
    if (n == 0) return false;
    if (n == 1) return h[0] == 0x00 || h[0] == 0x05 || h[0] == 0xC1;
    if (!isCardFileFid(static_cast<std::uint16_t>((h[0] << 8) | h[1]))) return false;
    return n == 2 || h[2] <= 3;
}

}  // namespace

bool identificationsNameTwoCards(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    if (first.size() < kCardNumberBytes || second.size() < kCardNumberBytes) return false;
    if (!namesACard(first) || !namesACard(second)) return false;
    return std::memcmp(first.data(), second.data(), kCardNumberBytes) != 0;
}

std::optional<std::uint64_t> secondDownloadAt(const std::vector<TlvRecord>& records) {
    std::optional<std::uint64_t> at;
    std::optional<std::uint64_t> firstRepeat;
    std::unordered_map<std::uint32_t, std::size_t> firstOf;
    firstOf.reserve(64);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TlvRecord& r = records[i];
        const auto [it, isNew] = firstOf.try_emplace((std::uint32_t{r.fid} << 8) | r.appendix, i);
        if (isNew) continue;
        if (!firstRepeat) firstRepeat = r.headerOffset;
        if (!sameBytes(records[it->second], r)) {
            at = firstRepeat;  // the second set of records begins at its first repeat
            break;
        }
    }
    const std::optional<std::uint64_t> other = otherCardAt(records);
    if (other && (!at || *other < *at)) at = other;
    return at;
}

std::optional<std::uint64_t> trailingBytesAt(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::uint64_t size = bytes.size();
    std::uint64_t p = 0;
    bool application = false;
    // The records of a card's files from the start.
    while (size - p >= 5) {
        const std::uint8_t* h = data + p;
        const std::uint16_t fid = static_cast<std::uint16_t>((h[0] << 8) | h[1]);
        const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
        if (!isCardFileFid(fid) || h[2] > 3 || length == 0xFFFF || length > size - p - 5) break;
        application |= (h[2] & 1) == 0 && (fid == 0x0501 || fid == 0x0520);
        p += 5 + length;
    }
    const std::uint64_t end = p;
    if (end == 0 || end == size || !application) return std::nullopt;
    // What follows frames as records of other files at most, and where the framing stops, no
    // record of a card's file begins.
    while (size - p >= 5) {
        const std::uint8_t* h = data + p;
        const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
        if (mayBeginCardRecord(h, 5)) return std::nullopt;
        if (h[2] > 3 || length == 0xFFFF || length > size - p - 5) return end;
        p += 5 + length;
    }
    if (p == size) return std::nullopt;  // the whole file frames: the container reads it
    return mayBeginCardRecord(data + p, size - p) ? std::nullopt : std::optional<std::uint64_t>(end);
}

CardFileFault cardFileFault(std::span<const std::uint8_t> bytes) {
    const TlvFraming framing = frameTlvRecords(bytes);
    if (framing.error) {
        return trailingBytesAt(bytes) ? CardFileFault::trailingBytes : CardFileFault::none;
    }
    auto split = readTlvRecords(bytes);
    const auto* container = std::get_if<TlvContainer>(&split);
    if (container != nullptr && secondDownloadAt(container->records)) return CardFileFault::severalDownloads;
    return CardFileFault::none;
}

ParseError severalDownloadsError(std::uint64_t offset) {
    return ParseError{offset, "more than one download in the file: a second one begins here"};
}

}  // namespace ddd
