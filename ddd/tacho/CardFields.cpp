/*
 * Reads the field types that the card files share: BCD dates, names, card numbers, vehicle
 * registrations and text in various code pages. The read functions take their bytes from the
 * caller's cursor and move it on; when bytes are missing they return default values, and the
 * cursor's overrun flag tells the caller. Text is first trimmed as raw bytes and then converted to
 * UTF-8 through a table chosen by its code-page byte.
 */
#include "ddd/tacho/CardFields.h"

#include <algorithm>

#include "ddd/tacho/CodePageTables.h"

namespace ddd {

namespace {

// Clearing bit 0x20 leaves zero for just two bytes, 0x00 and 0x20.
constexpr bool isBlank(std::uint8_t b) { return (b & ~0x20u) == 0; }

// The three bytes are U+FFFD in UTF-8.
void appendReplacement(std::string& out) { out.append("\xEF\xBF\xBD", 3); }

// Never fails: a code page without a case of its own, such as 0, 1 or 12, falls back to Latin-1.
const codepage::Table& tableFor(std::uint32_t codePage) {
    switch (codePage) {
        case 2:
            return codepage::kIso8859_2;
        case 3:
            return codepage::kIso8859_3;
        case 4:
            return codepage::kIso8859_4;
        case 5:
            return codepage::kIso8859_5;
        case 6:
            return codepage::kIso8859_6;
        case 7:
            return codepage::kIso8859_7;
        case 8:
            return codepage::kIso8859_8;
        case 9:
            return codepage::kIso8859_9;
        case 10:
            return codepage::kIso8859_10;
        case 11:
            return codepage::kIso8859_11;
        case 13:
            return codepage::kIso8859_13;
        case 14:
            return codepage::kIso8859_14;
        case 15:
            return codepage::kIso8859_15;
        case 16:
            return codepage::kIso8859_16;
        case 80:
            return codepage::kKoi8R;
        case 85:
            return codepage::kKoi8U;
        default:
            return codepage::kLatin1;
    }
}

}  // namespace

std::optional<std::uint64_t> decodeBcd(std::span<const std::uint8_t> bytes) noexcept {
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes) {
        const unsigned hi = b >> 4, lo = b & 0x0F;
        if (hi > 9 || lo > 9) return std::nullopt;
        // Each byte adds two decimal digits: 0x20 0x24 gives 20, then 20 * 100 + 24 = 2024. Values
        // of up to nine bytes always fit in 64 bits.
        value = value * 100 + hi * 10 + lo;
    }
    return value;
}

CardDate readDatef(ByteCursor& cursor) {
    CardDate date;
    const std::uint8_t* p = cursor.take(4);
    if (p == nullptr) return date;
    // All zero means that no date was stored, which is plausible but not set. A failed read above
    // leaves both flags false.
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
        date.isPlausible = true;
        return date;
    }
    // Set before decoding, so bytes that are not valid BCD come back as set but not plausible.
    date.isSet = true;
    const auto year = decodeBcd({p, 2});
    const auto month = decodeBcd({p + 2, 1});
    const auto day = decodeBcd({p + 3, 1});
    if (!year || !month || !day) return date;
    date.year = static_cast<std::uint32_t>(*year);
    date.month = static_cast<std::uint32_t>(*month);
    date.day = static_cast<std::uint32_t>(*day);
    // The day is not compared with the length of the month, so 30 February passes. The parts stay
    // filled in even when the range test fails.
    date.isPlausible = date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31;
    return date;
}

// Returns a view into the caller's bytes, not a copy. For blank bytes alone `begin` reaches `end`
// and the view is empty.
std::span<const std::uint8_t> trimBlanks(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t begin = 0, end = bytes.size();
    while (begin < end && isBlank(bytes[begin])) ++begin;
    while (end > begin && isBlank(bytes[end - 1])) --end;
    return bytes.subspan(begin, end - begin);
}

CardName readName(ByteCursor& cursor) {
    CardName name;
    name.codePage = cursor.readU8();
    const std::uint8_t* p = cursor.take(35);
    if (p == nullptr) return name;
    // Trimming must come before decoding, which would turn 0x00 padding into replacement
    // characters.
    name.text = decodeCodePageText(name.codePage, trimBlanks({p, 35}));
    return name;
}

// The bytes stay raw and untrimmed; a failed read gives sixteen zeros.
CardNumberBytes readBytes16(ByteCursor& cursor) {
    CardNumberBytes out{};
    if (const std::uint8_t* p = cursor.take(16)) {
        for (std::size_t i = 0; i < 16; ++i) out[i] = p[i];
    }
    return out;
}

// Takes 1 + 1 + 13 = 15 bytes. Callers that skip a registration must skip the same number.
VehicleRegistration decodeVehicleRegistration(ByteCursor& cursor) {
    VehicleRegistration reg;
    reg.nation = static_cast<std::uint8_t>(cursor.readU8());
    reg.codePage = cursor.readU8();
    if (const std::uint8_t* p = cursor.take(13))
        reg.number = decodeCodePageText(reg.codePage, trimBlanks({p, 13}));
    return reg;
}

// Picks the length by the size of the code point: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
// The value is not checked, so the caller must pass a valid code point.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string decodeCodePageText(std::uint32_t codePage, std::span<const std::uint8_t> text) {
    // Printable ASCII, the common case, is copied in one piece.
    if (std::all_of(text.begin(), text.end(),
                    [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }))
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    const codepage::Table& table = tableFor(codePage);
    std::string out;
    if (text.size() > 15) out.reserve(text.size());
    for (std::uint8_t b : text) {
        if (b >= 0x20 && b <= 0x7E) {
            out.push_back(static_cast<char>(b));
        } else if (b < 0x80) {
            appendReplacement(out);
        } else {
            // The tables start at byte 0x80, as the lower half is handled above.
            const std::uint32_t c = table[b - 0x80];
            // Zero marks an unassigned position. The control range is tested on the mapped code
            // point and not on the byte, because KOI8-R, for one, has printable characters at
            // bytes 0x80 to 0x9F.
            if (c == 0 || (c >= 0x80 && c <= 0x9F))
                appendReplacement(out);
            else
                appendUtf8(out, c);
        }
    }
    return out;
}

std::string cardNumberText(std::span<const std::uint8_t, 16> number) {
    // Only the end is cut. Leading blanks keep their place, and a leading 0x00 shows as U+FFFD.
    std::size_t end = 16;
    while (end > 0 && isBlank(number[end - 1])) --end;
    std::string out;
    // A lower bound, as each replacement character takes three bytes.
    out.reserve(end);
    for (std::size_t i = 0; i < end; ++i) {
        const std::uint8_t b = number[i];
        if (b < 0x20 || b == 0x7F)
            appendReplacement(out);
        else
            out.push_back(static_cast<char>(b));
    }
    return out;
}

}  // namespace ddd
