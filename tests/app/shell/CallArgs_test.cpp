// Reading a page call's arguments.
#include <gtest/gtest.h>

#include "ddd/app/shell/CallArgs.h"

namespace ddd::app {
namespace {

TEST(CallArgs, NthStringLiteral) {
    struct Case {
        std::string params;
        std::size_t n;
        std::string expected;
    };
    // The index counts string literals only, at whatever depth they stand and with object keys
    // included: in [true,null,"t",[1,"u"]] "t" is 0 and "u" is 1. An index past the last string
    // gives an empty text.
    const Case cases[] = {
        {R"(["a","b"])", 0, "a"},
        {R"(["a","b"])", 1, "b"},
        {R"(["a","b"])", 2, ""},
        {R"([5,"x"])", 0, "x"},  // numbers are passed over
        {"[]", 0, ""},
        {"", 3, ""},
        {R"(["a\"b","c"])", 1, "c"},  // an escaped quote neither ends nor shifts
        {R"([{"k":"v"}])", 0, "k"},
        {R"([{"k":"v"}])", 1, "v"},
        {R"(["abc)", 0, "abc"},  // cut off inside the first string
        {R"([true,null,"t",[1,"u"]])", 1, "u"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringArg(c.params, c.n), c.expected) << c.params << " " << c.n;
    EXPECT_EQ(stringArgs(R"(["a",1,"b"])"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(stringArgs("[]").empty());
    EXPECT_TRUE(stringArgs("").empty());
}

TEST(CallArgs, EscapesOfOneLiteral) {
    struct Case {
        std::string literal;
        std::string expected;
    };
    const Case cases[] = {
        {R"("a\"b")", "a\"b"},
        {R"("\\\/\b\f\n\r\t")", "\\/\b\f\n\r\t"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d")", "\xED\xA0\xBD"},
        {R"("\ud83dx")", "\xED\xA0\xBDx"},
        {R"("\ude00\ud83d")", "\xED\xB8\x80\xED\xA0\xBD"},
        {R"("\u12")", "u12"},
        {R"("\uZZZZ")", "uZZZZ"},
        {R"("\q\x\'")", "qx'"},
        {R"("\u0000")", std::string(1, '\0')},
        {"\"a\\", "a\\"},  // a backslash as the last byte
        {"\"\xFF\xC3\"", "\xFF\xC3"},  // bytes are not checked here
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(readJsonString(c.literal, pos), c.expected) << c.literal;
        // The position must end behind the closing quote, or at the end of a literal that is cut
        // off, so that a caller can read on from there.
        EXPECT_EQ(pos, c.literal.size()) << c.literal;
    }
    std::size_t pos = 1;
    EXPECT_EQ(readJsonString(R"(x"y")", pos), "y");
    // Without a quote the position still moves to the end, 2 here, so a loop over the text comes
    // to a stop.
    pos = 0;
    EXPECT_EQ(readJsonString("xy", pos), "");
    EXPECT_EQ(pos, 2u);
}

TEST(CallArgs, SplitTextMakesOneShortLine) {
    // Blanks and control bytes are dropped inside the text too, not just trimmed at its ends.
    EXPECT_EQ(splitText("  AB\t12\n "), "AB12");
    EXPECT_EQ(splitText(std::string(300, 'a')), std::string(200, 'a'));
    // 199 bytes plus a two-byte character make 201, one over the limit of 200; a plain cut would
    // leave half the character, so it goes whole.
    EXPECT_EQ(splitText(std::string(199, 'a') + "\xC3\xA9"), std::string(199, 'a'));
    EXPECT_EQ(splitText("\x7F \x01"), "");
}

TEST(CallArgs, FlagsAndNumbers) {
    for (const char* yes : {"1", "true"}) EXPECT_TRUE(flagArg(yes)) << yes;
    for (const char* no : {"", "0", "false", "True", " 1", "yes"}) EXPECT_FALSE(flagArg(no)) << no;
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Leading blanks and one sign are accepted and text after the digits is ignored, but a value
    // outside 32 bits is refused, not clamped. The smallest value is written as a subtraction
    // because 2147483648 does not fit an int before its sign is applied.
    const Case cases[] = {{"12", true, 12},          {" \t-4x", true, -4},       {"+7", true, 7},
                          {"12 months", true, 12},   {"2147483647", true, 2147483647},
                          {"-2147483648", true, -2147483647 - 1},
                          {"2147483648", false, 0},  {"99999999999999999999", false, 0},
                          {"", false, 0},            {"abc", false, 0},          {"- 3", false, 0}};
    for (const Case& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(numberArg(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace ddd::app
