/*
 * Checks the two steps of reading a CSV file: guessing the separator from the first line, then
 * splitting the text into records. Both skip a byte order mark and respect quotes.
 */
#include "ddd/report/fleet/CsvParse.h"

#include <gtest/gtest.h>

namespace ddd::report {
namespace {

using Records = std::vector<CsvRecord>;

TEST(CsvParse, DetectsTheSeparatorOfTheFirstLine) {
    // The most frequent separator outside quotes wins, and a tie goes to the preferred one:
    // \"a;b;c,d,e\" has two of each. An empty first line also yields the preferred one.
    const struct {
        const char* text;
        char preferred;
        char expected;
    } cases[] = {
        {"a;b;c;d,e,f,g,h,i", ';', ','},
        {"a;b;c,d,e", ';', ';'},
        {"a\tb\tc", ';', '\t'},
        {"\"a;b;c\",d", ';', ','},
        {"\"a;b\"", '|', '|'},
        {"", ';', ';'},
        {"\r\na,b,c", ';', ';'},
        {"\xEF\xBB\xBF" "a,b", ';', ','},
        {"a\nb;c;d", ',', ','},
        {"\"a\nb\";c", ',', ','},
        {"a/b/c;d", '/', '/'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detectCsvSeparator(c.text, c.preferred), c.expected);
    }
}

TEST(CsvParse, SplitsRecordsAndFields) {
    const struct {
        const char* text;
        Records expected;
    } cases[] = {
        {"a;b;c", {{"a", "b", "c"}}},
        {"a;b;\r\n", {{"a", "b", ""}}},
        {";", {{"", ""}}},
        {"a\r\n\r\nb\r\n", {{"a"}, {"b"}}},
        {"a\nb\n", {{"a"}, {"b"}}},
        {"a\rb\r", {{"a"}, {"b"}}},
        {"\"x;\"\"y\r\nz\";w", {{"x;\"y\r\nz", "w"}}},
        {"a\"b;c", {{"a\"b", "c"}}},
        {"\"ab\"cd;e", {{"abcd", "e"}}},
        {"\"\"", {{""}}},
        {"\"\"\r\n", {{""}}},
        {"\xEF\xBB\xBF" "a;b", {{"a", "b"}}},
        {"'=x; y ", {{"'=x", " y "}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as true so that the check proves the parser clears it.
        bool open = true;
        EXPECT_EQ(parseCsv(c.text, ';', &open, false), c.expected);
        EXPECT_FALSE(open);
    }
}

TEST(CsvParse, AnOpenQuoteIsReadAgainLineByLine) {
    const std::string text = "k1;x\r\nk2;\"broken\r\nk3;y\r\n";
    bool open = false;
    EXPECT_EQ(parseCsv(text, ';', &open, false),
              (Records{{"k1", "x"}, {"k2", "broken\r\nk3;y\r\n"}}));
    EXPECT_TRUE(open);
    // With the last argument set, an open quote ends at its line, so k3 is a record again instead
    // of part of k2.
    EXPECT_EQ(parseCsv(text, ';', nullptr, true),
              (Records{{"k1", "x"}, {"k2", "broken"}, {"k3", "y"}}));
}

}  // namespace
}  // namespace ddd::report
