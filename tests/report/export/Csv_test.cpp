/*
 * Table-driven checks of how a single field is written into a CSV line. Quoting and formula
 * guarding are first tested apart, then together through guardedCsvField, which has to guard
 * before it quotes. Results are compared byte for byte, so repaired UTF-8 is spelled out as EF BF
 * BD, the encoding of U+FFFD.
 */
#include "ddd/report/export/Csv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct QuoteCase {
    std::string field;
    std::string expected;
};

TEST(CsvQuote, QuotesOnlyFieldsWithSeparatorBreakOrQuote) {
    // A lone quote mark becomes four: it is doubled, then enclosed in a pair. Formula starts pass
    // unchanged, because quoting alone does not guard them.
    const QuoteCase cases[] = {
        {"a;b", "\"a;b\""},
        {"a,b", "a,b"},
        {"\"", "\"\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\r", "\"line\r\""},
        {"line\n", "\"line\n\""},
        {"", ""},
        {"\tx", "\tx"},
        {"=1+2", "=1+2"},
        {"'x", "'x"},
        {"Fähre/Zug", "Fähre/Zug"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ddd::report::csvQuote(c.field, ';'), c.expected) << c.field;
}

TEST(CsvQuote, UsesTheGivenSeparator) {
    EXPECT_EQ(ddd::report::csvQuote("a,b", ','), "\"a,b\"");
    EXPECT_EQ(ddd::report::csvQuote("a;b", ','), "a;b");
    EXPECT_EQ(ddd::report::csvQuote("a|b", '|'), "\"a|b\"");
}

TEST(CsvQuote, ReplacesIllFormedUtf8) {
    // A Latin-1 byte from a download, a cut sequence, and an overlong form next to a quote.
    EXPECT_EQ(ddd::report::csvQuote("M\xFCller", ';'), "M\xEF\xBF\xBDller");
    // Each byte of the cut sequence gets its own replacement, so E2 82 gives two and not one.
    EXPECT_EQ(ddd::report::csvQuote("x\xE2\x82", ';'), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ddd::report::csvQuote("\xC0\xAF\"", ';'), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\"\"");
    EXPECT_EQ(ddd::report::csvQuote("\xE2\x82\xAC", ';'), "\xE2\x82\xAC");
}

TEST(CsvFormulaGuard, PutsApostropheBeforeFormulaStarts) {
    const QuoteCase cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {"-5", "'-5"},
        {"+49 1", "'+49 1"},
        {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"AB-123", "AB-123"},
        {" =x", " =x"},
        {"", ""},
        {"'x", "'x"},
        {"7-1", "7-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ddd::report::guardCsvFormula(c.field), c.expected);
}

TEST(CsvFormulaGuard, GuardedFieldIsGuardedBeforeQuoting) {
    // Quoting first would put a quote mark before the equals sign, and a guard that looks at the
    // first character would miss it.
    EXPECT_EQ(ddd::report::guardedCsvField("=a;b", ';'), "\"'=a;b\"");
    EXPECT_EQ(ddd::report::guardedCsvField("-\"x\"", ';'), "\"'-\"\"x\"\"\"");
    EXPECT_EQ(ddd::report::guardedCsvField("B-AB 12", ';'), "B-AB 12");
}

}  // namespace
