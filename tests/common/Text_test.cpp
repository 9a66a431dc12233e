/*
 * Checks the text helpers: UTF-8 validation and conversion to and from UTF-16, trimming and key
 * building, cleaning of user text, and the sort order of names. Ill-formed input is treated in two
 * ways: the conversions put U+FFFD in its place, while cleanUserText drops it. Inputs are spelled
 * as byte escapes where the exact bytes matter. Some literals are split after an escape, because a
 * following hex digit would otherwise be read as part of it.
 */
#include "ddd/common/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(Text, Utf8SequenceLengthFollowsTheWellFormedTable) {
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    // Length 0 means that no well-formed sequence starts at the position. Several rows sit on
    // either side of a limit: ED 9F BF is U+D7FF, the last code point before the surrogates, and
    // F4 8F BF BF is U+10FFFF, the last one of all.
    const Case cases[] = {
        {"a", 1},
        {"\xC3\xA4", 2},
        {"\xC2\x80", 2},
        {"\xC1\xBF", 0},  // overlong lead
        {"\xC0\xAF", 0},  // overlong lead
        {"\xE0\xA0\x80", 3},
        {"\xE0\x9F\x80", 0},  // overlong three-byte form
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0},  // surrogate
        {"\xE2\x82\xAC", 3},
        {"\xE2\x82", 0},  // incomplete at the end
        {"\xF0\x90\x80\x80", 4},
        {"\xF0\x8F\xBF\xBF", 0},  // overlong four-byte form
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\x80", 0},  // lone continuation byte
        {"\xFF", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ddd::utf8SequenceLength(c.bytes, 0), c.length)
            << ddd::app::hexLower(c.bytes.data(), c.bytes.size());
    }
    // A position at the end of the text is allowed and gives 0.
    EXPECT_EQ(ddd::utf8SequenceLength("ab", 2), 0u);
}

TEST(Text, ValidUtf8ReplacesEachIllFormedByte) {
    EXPECT_EQ(ddd::validUtf8("a\xC3\xA4z"), "a\xC3\xA4z");
    EXPECT_EQ(ddd::validUtf8("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A cut-off sequence is replaced byte by byte: two bytes left of a three-byte character give
    // two U+FFFD, not one.
    EXPECT_EQ(ddd::validUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ddd::validUtf8(""), "");
}

TEST(Text, ConversionPairNeverFailsAndRoundTripsWellFormedText) {
    EXPECT_EQ(ddd::utf8ToWide("a\xFF"
                              "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(ddd::wideToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");
    // Only the unpaired surrogate is replaced; the x after it must not be swallowed as its
    // partner.
    EXPECT_EQ(ddd::wideToUtf8(std::u16string{0xDC00, u'x'}), "\xEF\xBF\xBDx");
    EXPECT_TRUE(ddd::utf8ToWide("").empty());
    EXPECT_TRUE(ddd::wideToUtf8(u"").empty());

    const std::string text = "Zoë \xE2\x82\xAC 10 \xF0\x9F\x9A\x9A ok";  // 1-, 2-, 3- and 4-byte
    const std::u16string wide = ddd::utf8ToWide(text);
    EXPECT_EQ(wide, u"Zoë € 10 🚚 ok");
    EXPECT_EQ(ddd::wideToUtf8(wide), text);
}

TEST(Text, SmallHelpers) {
    EXPECT_EQ(ddd::app::trimmed("\t  abc \r\n"), "abc");
    EXPECT_EQ(ddd::app::trimmed(" \x01\x1f "), "");
    EXPECT_EQ(ddd::app::trimmed("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    // The s suffix keeps the NUL in the string, so trimming has to remove it; a plain literal
    // would end before it.
    EXPECT_EQ(ddd::app::trimmed("a\0"s), "a");

    const unsigned char bytes[] = {0x01, 0xAB, 0x00, 0xFF};
    EXPECT_EQ(ddd::app::hexLower(bytes, sizeof bytes), "01ab00ff");
    EXPECT_EQ(ddd::app::hexLower(bytes, 0), "");

    EXPECT_EQ(ddd::app::identKey("ab-12 cd"), "AB12CD");
    // The two bytes of the non-ASCII letter stay unchanged, while the hyphen and the space go.
    EXPECT_EQ(ddd::app::identKey("M-\xC3\x9C 7"),
              "M\xC3\x9C"
              "7");

    EXPECT_EQ(ddd::app::forwardSlashes("C:\\a\\b/c"), "C:/a/b/c");

    EXPECT_FALSE(ddd::app::hasAlnum("--- "));
    EXPECT_TRUE(ddd::app::hasAlnum("- 1"));
    EXPECT_FALSE(ddd::app::hasAlnum(" \xC3\x9C\xC3\xA4 "));

    EXPECT_EQ(ddd::archiveKey(1, "C:/x"),
              "\x01\x00"
              "C:/x"s);
}

TEST(Text, CleanUserTextNormalisesBreaksAndDropsWhatCannotLeave) {
    EXPECT_EQ(ddd::app::cleanUserText("a\rb\r\nc\nd", false), "a\nb\nc\nd");
    EXPECT_EQ(ddd::app::cleanUserText("a\rb\r\nc\nd", true), "a\r\nb\r\nc\r\nd");
    // Only CR followed by LF is a single break; LF followed by CR is two, so an empty line
    // remains.
    EXPECT_EQ(ddd::app::cleanUserText("x\n\ry", false), "x\n\ny");
    EXPECT_EQ(ddd::app::cleanUserText("a\x07\tb\x7F"
                                      "c\0d"s,
                                      false),
              "a\tbcd");
    // The five ill-formed bytes vanish without a replacement character, and the well-formed
    // three-byte sequence after them stays.
    EXPECT_EQ(ddd::app::cleanUserText("<\xC0\xAF\xED\xA0\x80\xE2\x82\xAC>", false),
              "<\xE2\x82\xAC>");
    EXPECT_EQ(ddd::app::cleanUserText("\xC3", false), "");
}

TEST(Text, CleanUserTextStopsBeforeTheCap) {
    const std::string letters(20000, 'x');
    EXPECT_EQ(ddd::app::cleanUserText(letters, false), std::string(16384, 'x'));

    const std::string almost(16383, 'y');
    // The cap is 16384 bytes and one is free. CR LF needs two, so it is left out whole, and the
    // text ends there although the z alone would fit.
    EXPECT_EQ(ddd::app::cleanUserText(almost + "\r\nz", true), almost);
    // As a single byte the break just fits, and the z is what falls beyond the cap.
    EXPECT_EQ(ddd::app::cleanUserText(almost + "\nz", false), almost + "\n");
    // A three-byte sequence that would cross the cap is not cut.
    EXPECT_EQ(ddd::app::cleanUserText(almost + "\xE2\x82\xAC", false), almost);
}

}  // namespace

namespace {

TEST(Text, LessByNameThenCard) {
    struct Row {
        std::string name;
        std::string card;
    };
    std::vector<Row> rows = {{"berta", "2"}, {"", "9"},    {"Anton", "5"},
                             {"anton", "3"}, {"ant", "7"}, {"", "1"}};
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return ddd::app::lessByNameThenCard(a, b); });
    std::string order;
    for (const auto& row : rows) order += row.name + "/" + row.card + " ";
    // Names compare without ASCII case, so anton and Anton tie and the cards 3 and 5 decide. Rows
    // without a name come last, ordered by card.
    EXPECT_EQ(order, "ant/7 anton/3 Anton/5 berta/2 /1 /9 ");
    // Bytes from 0x80 up sort after ASCII letters and are not folded.
    EXPECT_TRUE(ddd::app::lessByNameThenCard("z", "", "\xC3\x84", ""));
    // Equal rows must give false, since std::sort requires a strict ordering.
    EXPECT_FALSE(ddd::app::lessByNameThenCard("a", "1", "A", "1"));
}

}  // namespace
