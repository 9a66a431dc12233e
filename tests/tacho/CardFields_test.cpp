/*
 * Checks the field readers from which the card decoders are built: BCD numbers, dates, names, card
 * numbers and vehicle registrations. The readers share a ByteCursor that moves forward over the
 * bytes; a read that does not fit sets its overrun flag, leaves the position alone and yields zero
 * or empty values. Text goes through decodeCodePageText and comes out as UTF-8, while card numbers
 * have no code page and follow trimming rules of their own.
 */
#include "ddd/tacho/CardFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ddd {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CardFields, DecodesBcd) {
    // Each byte holds two decimal digits, high half first, so 0x12 0x34 is 1234. A half above 9 in
    // either place refuses the whole number, and no bytes at all give 0.
    const struct {
        Bytes bytes;
        std::optional<std::uint64_t> expected;
    } cases[] = {{{0x12, 0x34}, 1234},
                 {{0x00}, 0},
                 {{}, 0},
                 {{0x1A}, std::nullopt},
                 {{0xA1}, std::nullopt},
                 {{0x09, 0x99}, 999},
                 {{0x99, 0x99}, 9999}};
    for (const auto& c : cases) EXPECT_EQ(decodeBcd(c.bytes), c.expected);
}

TEST(CardFields, ReadsDates) {
    // Plausible means month and day within general ranges, without regard to the month's length,
    // so 31 February passes while month 13 does not, though its numbers are kept. Zeros are an
    // unset date and still plausible. A digit that is not decimal clears all three numbers but
    // leaves the date set.
    const struct {
        Bytes bytes;
        std::uint32_t year, month, day;
        bool isSet, isPlausible;
    } cases[] = {
        {{0x20, 0x24, 0x02, 0x29}, 2024, 2, 29, true, true},
        {{0x00, 0x00, 0x00, 0x00}, 0, 0, 0, false, true},
        {{0x20, 0x24, 0x13, 0x01}, 2024, 13, 1, true, false},
        {{0x20, 0x24, 0x02, 0x31}, 2024, 2, 31, true, true},
        {{0x20, 0x2A, 0x01, 0x01}, 0, 0, 0, true, false},
        {{0x20, 0x24, 0x01}, 0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        ByteCursor cursor(c.bytes);
        const CardDate d = readDatef(cursor);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.isSet, c.isSet);
        EXPECT_EQ(d.isPlausible, c.isPlausible);
        EXPECT_EQ(cursor.overrun, c.bytes.size() < 4);
        // The four bytes are taken together or not at all, so a short field leaves the cursor at
        // 0.
        EXPECT_EQ(cursor.position, c.bytes.size() < 4 ? 0u : 4u);
    }
}

// Builds a name field of 36 bytes, one for the code page and 35 for text; longer text is cut and
// the rest keeps the fill byte.
Bytes nameField(std::uint8_t codePage, Bytes text, std::uint8_t fill = 0x20) {
    Bytes out(36, fill);
    out[0] = codePage;
    for (std::size_t i = 0; i < text.size() && i < 35; ++i) out[1 + i] = text[i];
    return out;
}

TEST(CardFields, ReadsNames) {
    {
        const Bytes field = nameField(1, {0x4D, 0xFC, 0x6C, 0x6C, 0x65, 0x72});
        ByteCursor cursor(field);
        const CardName name = readName(cursor);
        EXPECT_EQ(name.codePage, 1u);
        EXPECT_EQ(name.text, "M\xC3\xBCller");
        EXPECT_FALSE(cursor.overrun);
    }
    {
        const Bytes field = nameField(7, {}, 0x00);
        ByteCursor cursor(field);
        const CardName name = readName(cursor);
        EXPECT_EQ(name.codePage, 7u);
        EXPECT_EQ(name.text, "");
    }
    {
        // Leading spaces and zeros are trimmed like the fill at the end, the inner space stays,
        // and 0xFF is a letter of this code page, not padding.
        const Bytes field = nameField(1, {0x20, 0x00, 'A', ' ', 'B', 0xFF});
        ByteCursor cursor(field);
        EXPECT_EQ(readName(cursor).text, "A B\xC3\xBF");
    }
    {
        Bytes field = nameField(2, {'X'});
        // The code page is read before the text is found to be too short, so it is kept and the
        // cursor stops at 1.
        field.pop_back();  // 34 text bytes left
        ByteCursor cursor(field);
        const CardName name = readName(cursor);
        EXPECT_EQ(name.codePage, 2u);
        EXPECT_EQ(name.text, "");
        EXPECT_TRUE(cursor.overrun);
        EXPECT_EQ(cursor.position, 1u);
    }
}

std::string utf8(std::uint32_t c) {
    std::string s;
    appendUtf8(s, c);
    return s;
}

TEST(CardFields, DecodesEveryCodePage) {
    // U+FFFD in UTF-8, expected for control bytes and for bytes that the code page leaves
    // undefined.
    const std::string fffd = "\xEF\xBF\xBD";
    // The same byte differs by page: 0xA4 is the euro sign in 15 but the currency sign in 1. Pages
    // 0, 12 and 200 give the same result as page 1 for it. 0x80 is undefined in page 1 but a
    // line-drawing character in page 80.
    const struct {
        std::uint32_t codePage;
        std::uint8_t byte;
        std::string expected;
    } cases[] = {
        {15, 0xA4, utf8(0x20AC)},
        {1, 0xA4, utf8(0x00A4)},
        {0, 0xA4, utf8(0x00A4)},
        {12, 0xA4, utf8(0x00A4)},
        {200, 0xA4, utf8(0x00A4)},
        {80, 0xC1, utf8(0x0430)},
        {7, 0xC1, utf8(0x0391)},
        {7, 0xA4, utf8(0x20AC)},
        {7, 0xAA, utf8(0x037A)},
        {8, 0xDF, utf8(0x2017)},
        {8, 0xFD, utf8(0x200E)},
        {11, 0xA0, utf8(0x00A0)},
        {85, 0xAD, utf8(0x0491)},
        {85, 0xAE, utf8(0x255D)},
        {80, 0xAD, utf8(0x255C)},
        {2, 0xA1, utf8(0x0104)},
        {5, 0xB0, utf8(0x0410)},
        {16, 0xA1, utf8(0x0104)},
        {1, 0x80, fffd},
        {3, 0xA5, fffd},
        {80, 0x80, utf8(0x2500)},
        {1, 0x00, fffd},
        {80, 0x1F, fffd},
        {15, 0x7F, fffd},
        {4, 'a', "a"},
    };
    for (const auto& c : cases) {
        // The unary plus turns the byte into an int, so it prints as a number and not as a
        // character.
        SCOPED_TRACE(::testing::Message() << "code page " << c.codePage << " byte " << +c.byte);
        const std::uint8_t b[] = {c.byte};
        EXPECT_EQ(decodeCodePageText(c.codePage, b), c.expected);
    }
    EXPECT_EQ(decodeCodePageText(1, {}), "");
}

TEST(CardFields, FormatsCardNumbers) {
    // Copies up to 16 characters and leaves the rest zero, which reads as padding.
    auto number = [](std::string text) {
        std::array<std::uint8_t, 16> n{};
        for (std::size_t i = 0; i < 16 && i < text.size(); ++i) n[i] = text[i];
        return n;
    };
    EXPECT_EQ(cardNumberText(number("DF00000123456789")), "DF00000123456789");
    auto cut = number("DF00000123456789");
    // A space and a zero are both trimmed from the end, even when mixed, which leaves 14
    // characters.
    cut[14] = 0x20;
    cut[15] = 0x00;
    EXPECT_EQ(cardNumberText(cut), "DF000001234567");
    EXPECT_EQ(cardNumberText(number("                ")), "");
    // The expected literal is split because C and D are hex digits and would otherwise become part
    // of the escape before them.
    EXPECT_EQ(cardNumberText(number("AB\tCD           ")),
              "AB\xEF\xBF\xBD"
              "CD");
    // Only the end is trimmed here; unlike in names, a leading space stays.
    EXPECT_EQ(cardNumberText(number(" 1")), " 1");
    // The length 2 is needed because the string would otherwise end at its leading zero. A zero
    // ahead of other characters is replaced and not trimmed.
    EXPECT_EQ(cardNumberText(number(std::string("\0"
                                                "1",
                                                2))),
              "\xEF\xBF\xBD"
              "1");
    // A byte above 0x7F is passed through as it is and not converted to UTF-8.
    EXPECT_EQ(cardNumberText(number("\xC4"
                                    "1")),
              "\xC4"
              "1");
}

TEST(CardFields, DecodesVehicleRegistrations) {
    const Bytes field = {0x0D, 0x01, 0x20, 0x20, 0x42, 0x20, 0x41, 0x42,
                         0x20, 0x31, 0x32, 0x33, 0x20, 0x20, 0x20};
    ByteCursor cursor(field);
    const VehicleRegistration reg = decodeVehicleRegistration(cursor);
    EXPECT_EQ(reg.nation, 13);
    EXPECT_EQ(reg.codePage, 1u);
    EXPECT_EQ(reg.number, "B AB 123");
    EXPECT_EQ(cursor.position, 15u);

    // With 14 bytes, nation and code page can be read, but 12 bytes are left for the 13 of the
    // number, so it stays empty and the cursor stops at 2.
    ByteCursor shortCursor{std::span<const std::uint8_t>(field).first(14)};
    const VehicleRegistration cut = decodeVehicleRegistration(shortCursor);
    EXPECT_EQ(cut.nation, 13);
    EXPECT_EQ(cut.number, "");
    EXPECT_TRUE(shortCursor.overrun);
    EXPECT_EQ(shortCursor.position, 2u);
}

TEST(CardFields, CursorOverrunIsSticky) {
    const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ByteCursor cursor(bytes);
    EXPECT_EQ(cursor.readU24(), 0x010203u);
    EXPECT_EQ(cursor.readU32(), 0u);  // only three bytes left
    EXPECT_TRUE(cursor.overrun);
    EXPECT_EQ(cursor.position, 3u);
    // Because the flag stays set, one check after a series of reads is enough to notice a short
    // field.
    EXPECT_EQ(cursor.readU8(), 0u);  // would fit, but the cursor has overrun
    EXPECT_EQ(cursor.position, 3u);
    const auto zero = readBytes16(cursor);
    EXPECT_EQ(zero, (std::array<std::uint8_t, 16>{}));

    // The second argument is the start position, so the time is read from bytes 2 to 5.
    ByteCursor times(bytes, 2);
    EXPECT_EQ(times.readTime(), 0x03040506);
    const Bytes allOnes = {0xFF, 0xFF, 0xFF, 0xFF};
    ByteCursor high(allOnes);
    EXPECT_EQ(high.readTime(), 4294967295LL);
}

}  // namespace
}  // namespace ddd
