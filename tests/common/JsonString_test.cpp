#include "ddd/common/JsonString.h"

#include <gtest/gtest.h>

#include <string>

#include "ddd/common/Json.h"

namespace {

using namespace std::string_literals;

std::string asJson(std::string_view text) {
    std::string out;
    ddd::report::appendJsonString(out, text);
    return out;
}

TEST(JsonString, EscapesAndReplaces) {
    struct Case {
        std::string text;
        std::string json;  // without the enclosing quotes
    };
    const Case cases[] = {
        {"", ""},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\n\r\t", "\\n\\r\\t"},
        {"\x08\x0C\x1F"s + '\0', "\\u0008\\u000c\\u001f\\u0000"},
        {"/\x7F", "/\x7F"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE9", "\\uFFFD"},             // a Latin-1 byte
        {"\xE2\x82", "\\uFFFD\\uFFFD"},  // cut off by the end
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},  // encoded surrogate
        {"\xC0\xAF", "\\uFFFD\\uFFFD"},             // overlong
        {"\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\xC3\xA9", "\\uFFFD\xC3\xA9"},  // a valid sequence after a broken lead
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},     // U+2028 is copied
    };
    for (const auto& c : cases) EXPECT_EQ(asJson(c.text), '"' + c.json + '"') << c.json;

    std::string out = "[";
    ddd::report::appendJsonString(out, "x");
    EXPECT_EQ(out, "[\"x\"");
}

TEST(JsonString, ReplyStringsUseTheSameEscaper) {
    // Page replies are valid UTF-8 as well: a lone FF becomes \uFFFD there too.
    EXPECT_EQ(ddd::app::jsonString(""), "\"\"");
    EXPECT_EQ(ddd::app::jsonString("\xC3\xA4\xFF"), "\"\xC3\xA4\\uFFFD\"");
    EXPECT_EQ(ddd::app::jsonString("\x0C\x08\x7F"), "\"\\u000c\\u0008\x7F\"");
}

}  // namespace
