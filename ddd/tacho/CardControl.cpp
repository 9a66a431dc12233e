/*
 * Turns the raw values of four card files into structs, or into a ParseError that names the file.
 * Each decoder checks the size before it reads, so the cursor cannot run short and its overrun
 * flag is not tested afterwards. Fields are read in stored order, as every read moves the cursor
 * on.
 */
#include "ddd/tacho/CardControl.h"

#include <algorithm>
#include <string>

namespace ddd {

namespace {

ParseError sizeError(const char* prefix, std::size_t size) {
    return ParseError{0, prefix + std::to_string(size)};
}

}  // namespace

std::variant<CardControlActivity, ParseError> decodeControlActivityData(
    std::span<const std::uint8_t> value) {
    // The reads below add up to this: 1 + 4 + 1 + 1 + 16 + 15 + 4 + 4 bytes.
    if (value.size() != 46)
        return sizeError("EF Control_Activity_Data: expected 46 bytes, got ", value.size());
    ByteCursor c(value);
    CardControlActivity a;
    a.controlType = static_cast<std::uint8_t>(c.readU8());
    a.controlTime = c.readTime();
    a.controlCard.cardType = static_cast<std::uint8_t>(c.readU8());
    a.controlCard.issuingNation = static_cast<std::uint8_t>(c.readU8());
    a.controlCard.number = readBytes16(c);
    a.controlVehicle = decodeVehicleRegistration(c);
    a.downloadPeriodBegin = c.readTime();
    a.downloadPeriodEnd = c.readTime();
    return a;
}

std::variant<CardCurrentUsage, ParseError> decodeCurrentUsage(std::span<const std::uint8_t> value) {
    if (value.size() != 19)
        return sizeError("EF Current_Usage: expected 19 bytes, got ", value.size());
    ByteCursor c(value);
    CardCurrentUsage u;
    u.sessionOpenTime = c.readTime();
    u.sessionOpenVehicle = decodeVehicleRegistration(c);
    return u;
}

std::variant<std::int64_t, ParseError> decodeCardDownload(std::span<const std::uint8_t> value) {
    if (value.size() != 4)
        return sizeError("EF Card_Download: expected 4 bytes, got ", value.size());
    ByteCursor c(value);
    return c.readTime();
}

std::variant<std::vector<CardSpecificCondition>, ParseError> decodeSpecificConditions(
    std::span<const std::uint8_t> value, bool isGen2) {
    const std::uint64_t n = value.size();
    const std::uint64_t header = isGen2 ? 2 : 0;
    // The size is compared with the header first, because n - header is unsigned and would wrap
    // for n = 1 with a 2-byte header.
    if (n < header || (n - header) % 5 != 0) {
        return ParseError{0, "EF Specific_Conditions: size " + std::to_string(n) +
                                 " does not fit " + std::to_string(header) + " + N*5"};
    }
    const std::uint64_t k = (n - header) / 5;
    ByteCursor c(value);
    const std::uint32_t pointer = isGen2 ? c.readU16() : 0;
    // With no records (k = 0) the pointer is not checked, as nothing is indexed by it.
    if (isGen2 && k >= 1 && pointer >= k)
        return ParseError{0, "EF Specific_Conditions: newest pointer out of range"};
    // Empty slots stay in here, because the pointer counts stored slots, not filled ones.
    std::vector<CardSpecificCondition> stored;
    stored.reserve(k);
    for (std::uint64_t i = 0; i < k; ++i) {
        CardSpecificCondition s;
        s.entryTime = c.readTime();
        s.conditionType = static_cast<std::uint8_t>(c.readU8());
        stored.push_back(s);
    }
    std::vector<CardSpecificCondition> kept;
    kept.reserve(k);
    if (!isGen2) {
        for (const auto& s : stored)
            if (!isEmptyCardTime(s.entryTime)) kept.push_back(s);
        // Without a pointer the times give the order; records of equal time stay in stored order.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.entryTime < b.entryTime; });
        return kept;
    }
    // Starts in the slot after the newest record and ends on the newest. With k = 3 and pointer =
    // 1 the slots come as 2, 0, 1. For k = 0 the body never runs, so there is no modulo by zero.
    for (std::uint64_t i = 1; i <= k; ++i) {
        const auto& s = stored[(pointer + i) % k];
        if (!isEmptyCardTime(s.entryTime)) kept.push_back(s);
    }
    return kept;
}

}  // namespace ddd
