#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ddd {

// Read position over the bytes of one EF value. Every read of w bytes succeeds only while no
// earlier read failed and w bytes remain; otherwise it sets the sticky `overrun` flag, leaves
// `position` where it is and returns zero. Decoders read all fields and test `overrun` once.
struct ByteCursor {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    bool overrun = false;

    ByteCursor() = default;
    explicit ByteCursor(std::span<const std::uint8_t> bytes, std::uint64_t start = 0)
        : data(bytes.data()), size(bytes.size()), position(start) {}

    std::uint64_t remaining() const { return position <= size ? size - position : 0; }

    // The next w bytes, advancing past them; null (and overrun set) when they are not there.
    const std::uint8_t* take(std::uint64_t w) {
        if (overrun || position > size || size - position < w) {
            overrun = true;
            return nullptr;
        }
        const std::uint8_t* p = data + position;
        position += w;
        return p;
    }
    bool skip(std::uint64_t w) { return take(w) != nullptr; }

    std::uint32_t readU8() { return readBigEndian(1); }
    std::uint32_t readU16() { return readBigEndian(2); }
    std::uint32_t readU24() { return readBigEndian(3); }
    std::uint32_t readU32() { return readBigEndian(4); }
    // A 32-bit TimeReal (seconds since 1970 UTC) widened to signed 64 bit, zero-extended.
    std::int64_t readTime() { return static_cast<std::int64_t>(readU32()); }

  private:
    std::uint32_t readBigEndian(unsigned w) {
        const std::uint8_t* p = take(w);
        if (p == nullptr) return 0;
        std::uint32_t v = 0;
        for (unsigned i = 0; i < w; ++i) v = (v << 8) | p[i];
        return v;
    }
};

// A 36-byte name field: the code-page byte and the trimmed text in UTF-8.
struct CardName {
    std::uint32_t codePage = 0;
    std::string text;
};

// A 4-byte BCD date (year in two bytes, month, day). All parts are 0 when the bytes are all
// zero, not valid BCD, or could not be read.
struct CardDate {
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    bool isSet = false;        // the bytes are not all zero
    bool isPlausible = false;  // no date at all, or valid BCD with month 1-12 and day 1-31
};

// A 15-byte vehicle registration: nation, code page and the trimmed number in UTF-8.
struct VehicleRegistration {
    std::uint8_t nation = 0;
    std::uint32_t codePage = 0;
    std::string number;
};

// A card time that marks an unused slot or an absent value: 0 or 4294967295.
constexpr bool isEmptyCardTime(std::int64_t t) { return t == 0 || t == 0xFFFFFFFFLL; }

using CardNumberBytes = std::array<std::uint8_t, 16>;

// Packed BCD to a number; empty when a nibble is above 9. An empty view gives 0.
std::optional<std::uint64_t> decodeBcd(std::span<const std::uint8_t> bytes) noexcept;

CardDate readDatef(ByteCursor& cursor);
CardName readName(ByteCursor& cursor);
CardNumberBytes readBytes16(ByteCursor& cursor);
VehicleRegistration decodeVehicleRegistration(ByteCursor& cursor);

// Tachograph text bytes to UTF-8 under a code-page byte (ISO 8859-x, KOI8-R 80, KOI8-U 85,
// else ISO 8859-1). Every byte yields one character: control bytes and unassigned positions
// become U+FFFD. Does not trim.
std::string decodeCodePageText(std::uint32_t codePage, std::span<const std::uint8_t> text);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// Display text of a 16-byte card number: cut after the last byte that is not 0x00 or 0x20,
// control bytes as U+FFFD, every other byte unchanged.
std::string cardNumberText(std::span<const std::uint8_t, 16> number);

// The bytes of a text field without leading and trailing 0x00 and 0x20 bytes.
std::span<const std::uint8_t> trimBlanks(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace ddd
