#include "ddd/tacho/CardContainer.h"

#include <cstdio>
#include <cstring>

namespace ddd {

namespace {

ParseError failAt(std::uint64_t offset, std::string message) {
    return ParseError{offset, std::move(message)};
}

// Why the record header at p does not frame (the walk below stopped there).
ParseError headerError(std::span<const std::uint8_t> bytes, std::uint64_t p) {
    const std::uint64_t size = bytes.size();
    if (size - p < 5)
        return failAt(p, "truncated TLV header (need 5 bytes: FID, appendix, length)");
    const std::uint8_t* h = bytes.data() + p;
    const unsigned fid = (static_cast<unsigned>(h[0]) << 8) | h[1];
    const unsigned length = (static_cast<unsigned>(h[3]) << 8) | h[4];
    char buffer[96];
    if (h[2] > 3) {
        std::snprintf(buffer, sizeof buffer,
                      "invalid appendix byte 0x%02X for FID 0x%04X (not a card download?)",
                      static_cast<unsigned>(h[2]), fid);
        return failAt(p + 2, buffer);
    }
    if (length == 0xFFFF) return failAt(p + 3, "length 'FFFF' is reserved (DDP_044)");
    std::snprintf(buffer, sizeof buffer, "TLV value truncated: FID 0x%04X declares %u bytes", fid,
                  length);
    return failAt(p + 5, buffer);
}

// After an empty record that ends at p: where the bytes equal those five further on, the
// headers that follow are copies of it, each one more empty record with the same FID and
// appendix. Whole blocks of such copies are counted at once, so that a file of zeros (millions
// of empty records) frames in a few milliseconds; the count and the end are those of the walk.
void skipRepeats(const std::uint8_t* data, std::uint64_t size, std::uint64_t& p,
                 std::size_t& records) {
    constexpr std::uint64_t kRun = 4095;  // 819 headers
    while (size - p >= kRun && std::memcmp(data + p - 5, data + p, kRun) == 0) {
        p += kRun;
        records += kRun / 5;
    }
}

}  // namespace

TlvFraming frameTlvRecords(std::span<const std::uint8_t> bytes) {
    TlvFraming f;
    if (bytes.empty()) {
        f.error = failAt(0, "empty file");
        return f;
    }
    // Kept tight and free of branches beyond the framing checks: a large file that is no
    // download frames as millions of tiny records, and this pass alone must refuse it.
    const std::uint8_t* data = bytes.data();
    const std::uint64_t size = bytes.size();
    std::uint64_t p = 0;
    std::size_t records = 0;
    bool gen2 = false, application = false;
    while (size - p >= 5) {
        const std::uint8_t* h = data + p;
        const std::uint32_t length = (static_cast<std::uint32_t>(h[3]) << 8) | h[4];
        if (h[2] > 3 || length == 0xFFFF || length > size - p - 5) break;
        gen2 |= h[2] >= 2;
        application |= (h[2] & 1) == 0 && h[0] == 0x05 && (h[1] == 0x01 || h[1] == 0x20);
        ++records;
        p += 5 + length;
        if (length == 0) skipRepeats(data, size, p, records);
    }
    f.records = records;
    f.framedBytes = p;
    if (size - p >= 5 && data[p + 2] <= 3) {
        const std::uint32_t length = (static_cast<std::uint32_t>(data[p + 3]) << 8) | data[p + 4];
        if (length != 0xFFFF) f.neededBytes = p + 5 + length;
    }
    f.hasGen2Appendix = gen2;
    f.hasApplicationData = application;
    if (p != size) f.error = headerError(bytes, p);
    return f;
}

std::variant<TlvContainer, ParseError> readTlvRecords(std::span<const std::uint8_t> bytes) {
    TlvFraming framing = frameTlvRecords(bytes);
    if (framing.error) return std::move(*framing.error);
    // The framing pass has checked every header, so this pass only collects; the list is
    // allocated once and never holds more records than the bytes have room for.
    TlvContainer container;
    container.records.reserve(framing.records);
    container.hasGen2Appendix = framing.hasGen2Appendix;
    const std::uint64_t size = bytes.size();
    for (std::uint64_t p = 0; p < size;) {
        const std::uint8_t* h = bytes.data() + p;
        const std::uint32_t length = (static_cast<std::uint32_t>(h[3]) << 8) | h[4];
        container.records.push_back(
            TlvRecord{static_cast<std::uint16_t>((h[0] << 8) | h[1]), h[2], p, h + 5, length});
        p += 5 + length;
    }
    return container;
}

bool isCardFileFid(std::uint16_t fid) noexcept {
    return fid == 0x0002 || fid == 0x0005 || (fid >= 0x0501 && fid <= 0x05FF) || fid == 0xC100 ||
           fid == 0xC101 || fid == 0xC108 || fid == 0xC109;
}

bool startsLikeCardDownload(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 3 || bytes[2] > 3) return false;
    return isCardFileFid(static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]));
}

bool isGen1VuDownload(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 2 && bytes[0] == 0x76 && bytes[1] >= 0x01 && bytes[1] <= 0x05;
}

}  // namespace ddd
