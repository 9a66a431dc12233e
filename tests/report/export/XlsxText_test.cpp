/*
 * Pins the small text helpers that the XLSX export rests on: numbers and dates as cell values,
 * column letters, tab names, and the cleaning and escaping of text. They are plain functions from
 * input to output, checked with tables of cases at their limits. The exception is serialMinutes,
 * which depends on the display clock and therefore has a fixture that resets it.
 */
#include "ddd/report/export/XlsxText.h"

#include <gtest/gtest.h>

#include "ddd/tz/Clock.h"

namespace {

using namespace ddd::report;

TEST(XlsxText, DaysTextHasSeventeenDigitsRoundedHalfUp) {
    // Minutes are divided by 1440. Digits count from the integer part, or from the point when that
    // part is 0, and trailing zeros are dropped: 720 gives 0.5, and 465 / 1440 = 0.322916666...
    // ends in a rounded 7. With 100000 days in front, 11 decimals are left. Negative input gives
    // 0.
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "0"},
        {720, "0.5"},
        {1440, "1"},
        {1, "0.00069444444444444"},
        {1439, "0.99930555555555556"},
        {1441, "1.0006944444444444"},
        {-5, "0"},
        {465, "0.32291666666666667"},  // 07:45
        {144000000 + 1, "100000.00069444444"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(daysText(minutes), text) << minutes;
}

TEST(XlsxText, ColumnLetters) {
    // Letters count like base 26 without a zero digit: after Z (26) comes AA (27), and ZZ is 26 *
    // 26 + 26 = 702. Columns start at 1, so 0 gives no letters.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, ""},    {1, "A"},   {26, "Z"},   {27, "AA"},
        {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [column, letters] : cases) EXPECT_EQ(columnLetters(column), letters);
}

TEST(XlsxText, SafeSheetNames) {
    // Forbidden characters become blanks, then blanks and apostrophes are trimmed at both ends, so
    // \"[Kalender] 1/2\" keeps two blanks in the middle. If nothing is left the name is Sheet.
    // Excel reserves History in any case, hence the underscore. The limit is 31 characters.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Verstöße", "Verstöße"},
        {"[Kalender] 1/2", "Kalender  1 2"},
        {"'''", "Sheet"},
        {"", "Sheet"},
        {"HISTORY", "HISTORY_"},
        {"history", "history_"},
        {"Historyx", "Historyx"},
        {"Ereignisse und Störungen", "Ereignisse und Störungen"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
        {" 'a:b' ", "a b"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(safeSheetName(title), name) << title;
    EXPECT_EQ(quotedSheetRef("O'Neil", "$A$8:$G$40"), "'O''Neil'!$A$8:$G$40");
    EXPECT_EQ(quotedSheetRef("Tätigkeiten", "$8:$8"), "'Tätigkeiten'!$8:$8");
}

TEST(XlsxText, CleaningRepairsAndCutsByUtf16Units) {
    EXPECT_EQ(cleanXlsxText(std::string(40000, 'a'), kCellTextUnits).size(), 32767u);
    // An overlong encoding is invalid UTF-8, and each of its two bytes gets a replacement
    // character of its own.
    EXPECT_EQ(cleanXlsxText("\xC0\x80", 10), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Tab and line feed stay, while carriage return and the other control characters are removed
    // without a replacement.
    EXPECT_EQ(cleanXlsxText("a\rb\x01\x7F\tc\n", 10), "ab\tc\n");
    // U+FFFE and U+FFFF are well-formed UTF-8 but not allowed in XML 1.0, so they are replaced
    // too.
    EXPECT_EQ(cleanXlsxText("\xEF\xBF\xBE|\xEF\xBF\xBF", 10), "\xEF\xBF\xBD|\xEF\xBF\xBD");
    EXPECT_EQ(cleanXlsxText("\xED\xA0\x80", 10),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");                     // surrogate
    EXPECT_EQ(cleanXlsxText("\xE2\x82", 10), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
    // A character outside the BMP counts two units and is never split.
    EXPECT_EQ(cleanXlsxText("ab\xF0\x9F\x98\x80", 3), "ab");
    EXPECT_EQ(cleanXlsxText("ab\xF0\x9F\x98\x80", 4), "ab\xF0\x9F\x98\x80");
    // The limit counts UTF-16 units, not bytes: two units here are four bytes.
    EXPECT_EQ(cleanXlsxText("äöü", 2), "äö");
}

TEST(XlsxText, EscapesAndFooter) {
    std::string text;
    // Spreadsheet programs decode _x0041_ in cell text as the letter A. Escaping its first
    // underscore as _x005F_ keeps the text literal; sequences without four hex digits need no such
    // help.
    appendXmlText(text, "R&D <5> \"q\"\t_x0041_ _x004_ _xZZZZ_");
    EXPECT_EQ(text, "R&amp;D &lt;5&gt; &quot;q&quot;\t_x005F_x0041_ _x004_ _xZZZZ_");
    std::string attr;
    // In an attribute a raw tab or line feed would be read back as a blank, so both become
    // character references. The _x form is left alone here.
    appendXmlEscaped(attr, "a\tb\nc&\"_x0041_");
    EXPECT_EQ(attr, "a&#9;b&#10;c&amp;&quot;_x0041_");
    EXPECT_EQ(footerText("A&B"), "A&&B");
    EXPECT_EQ(footerText("a\tb\nc\rd"), "a b cd");
    EXPECT_EQ(footerText(std::string(150, 'x')), std::string(100, 'x'));
    std::string footer;
    // Two layers, in this order: footerText doubles the ampersand, which otherwise starts a footer
    // code, and the XML escape then turns each of the two into an entity.
    appendXmlEscaped(footer, footerText("A&B"));
    EXPECT_EQ(footer, "A&amp;&amp;B");
}

TEST(XlsxText, FontXmlForms) {
    // The flag selects the form for a run inside a shared string, where the font name element is
    // rFont; without it comes the form for the style table, with name.
    EXPECT_EQ(fontXml(4, true),
              "<rPr><b/><sz val=\"8\"/><color rgb=\"FF93A29C\"/><rFont val=\"Arial\"/><family "
              "val=\"2\"/></rPr>");
    EXPECT_EQ(fontXml(0, false),
              "<font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font>");
    EXPECT_EQ(fontXml(8, false),
              "<font><i/><sz val=\"10\"/><color rgb=\"FF5C6B66\"/><name val=\"Arial\"/><family "
              "val=\"2\"/></font>");
}

TEST(XlsxText, NumberTexts) {
    // An optional minus, digits, and a point only with digits on both sides. The last value is
    // what daysText gives for 1441 minutes.
    for (const std::string_view good : {"0", "45352", "-3", "0.5", "1.0006944444444444"}) {
        EXPECT_TRUE(isDecimalNumberText(good)) << good;
    }
    for (const std::string_view bad : {"", "-", "1.", ".5", "1e5", "1,5", "1</v>", " 1", "NaN"}) {
        EXPECT_FALSE(isDecimalNumberText(bad)) << bad;
    }
}

class SerialMinutes : public ::testing::Test {
  protected:
    // applyClock changes the setting for the whole process, so without this reset later tests
    // would run in the clock of this one.
    void TearDown() override { ddd::tz::applyClock(ddd::tz::ClockSetting{}); }
    static void clock(ddd::tz::Zone zone, bool utc) {
        ddd::tz::ClockSetting setting;
        setting.zone = zone;
        setting.utc = utc;
        setting.source = 0;
        ddd::tz::applyClock(setting);
    }
};

TEST_F(SerialMinutes, CountFromDecemberThirtieth1899InTheDisplayClock) {
    constexpr std::int64_t kEpoch1899 = -2209161600;  // 1899-12-30 00:00 UTC
    clock({0, false}, true);
    EXPECT_EQ(serialMinutes(kEpoch1899), 0);
    EXPECT_EQ(serialMinutes(kEpoch1899 + 86400), 1440);
    // 12:30:59 is 12 * 60 + 30 = 750; the seconds are cut off, not rounded.
    EXPECT_EQ(serialMinutes(kEpoch1899 + 12 * 3600 + 30 * 60 + 59), 750);
    EXPECT_EQ(serialMinutes(0), 25569 * 1440);
    EXPECT_EQ(serialDay(2024, 3, 1), 45352);
    clock({1, false}, false);
    // The same instant as 750 in UTC reads one hour later in this zone: 750 + 60 = 810.
    EXPECT_EQ(serialMinutes(kEpoch1899 + 12 * 3600 + 30 * 60), 810);
}

TEST(XlsxText, LittleEndian) {
    std::string bytes;
    // The lowest byte comes first, so 0x50 leads and 0x06 ends.
    appendLe32(bytes, 0x06054B50);
    EXPECT_EQ(bytes, std::string("\x50\x4B\x05\x06", 4));
}

}  // namespace
