#include "ddd/tacho/CardContainer.h"

#include <cstdio>

namespace ddd {

namespace {

ParseError failAt(std::uint64_t offset, std::string message) {
    return ParseError{offset, std::move(message)};
}

// The number of records before the first header that the walk below would reject, so that
// the record list is allocated once.
std::size_t countRecords(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    std::size_t count = 0;
    for (std::uint64_t p = 0; p < size && size - p >= 5; ++count) {
        const std::uint8_t* h = bytes.data() + p;
        const std::uint32_t length = (static_cast<std::uint32_t>(h[3]) << 8) | h[4];
        if (h[2] > 3 || length == 0xFFFF || length > size - p - 5) break;
        p += 5 + length;
    }
    return count;
}

}  // namespace

std::variant<TlvContainer, ParseError> readTlvRecords(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return failAt(0, "empty file");
    TlvContainer container;
    container.records.reserve(countRecords(bytes));
    const std::uint64_t size = bytes.size();
    std::uint64_t p = 0;
    char buffer[96];
    while (p < size) {
        if (size - p < 5)
            return failAt(p, "truncated TLV header (need 5 bytes: FID, appendix, length)");
        const std::uint8_t* h = bytes.data() + p;
        const std::uint16_t fid = static_cast<std::uint16_t>((h[0] << 8) | h[1]);
        const std::uint8_t appendix = h[2];
        if (appendix > 3) {
            std::snprintf(buffer, sizeof buffer,
                          "invalid appendix byte 0x%02X for FID 0x%04X (not a card download?)",
                          static_cast<unsigned>(appendix), static_cast<unsigned>(fid));
            return failAt(p + 2, buffer);
        }
        const std::uint32_t length = (static_cast<std::uint32_t>(h[3]) << 8) | h[4];
        if (length == 0xFFFF) return failAt(p + 3, "length 'FFFF' is reserved (DDP_044)");
        if (length > size - p - 5) {
            std::snprintf(buffer, sizeof buffer,
                          "TLV value truncated: FID 0x%04X declares %u bytes",
                          static_cast<unsigned>(fid), static_cast<unsigned>(length));
            return failAt(p + 5, buffer);
        }
        container.records.push_back(TlvRecord{fid, appendix, p, h + 5, length});
        if (appendix == 2 || appendix == 3) container.hasGen2Appendix = true;
        p += 5 + length;
    }
    return container;
}

bool isGen1VuDownload(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 2 && bytes[0] == 0x76 && bytes[1] >= 0x01 && bytes[1] <= 0x05;
}

}  // namespace ddd
