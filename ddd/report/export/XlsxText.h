#pragma once

// The small text services of the XLSX writer: cleaning of texts for a spreadsheet, the two XML
// escapes, the font table, column letters, tab names, references, footers and the serial values
// of times and durations.

#include <cstdint>
#include <string>
#include <string_view>

namespace ddd::report {

// Limits, in UTF-16 units, of the texts a spreadsheet takes.
inline constexpr std::size_t kCellTextUnits = 32767;
inline constexpr std::size_t kCaptionRunUnits = 200;
inline constexpr std::size_t kValueRunUnits = 32567;
inline constexpr std::size_t kTitleUnits = 255;
inline constexpr std::size_t kFooterUnits = 100;
inline constexpr std::size_t kSheetNameUnits = 31;

// The text as valid UTF-8 a spreadsheet accepts, cut to at most maxUnits UTF-16 units without
// splitting a character: control bytes other than tab and LF (and DEL) are dropped; bytes that
// start no well-formed sequence, and U+FFFE/U+FFFF, become U+FFFD.
std::string cleanXlsxText(std::string_view text, std::size_t maxUnits);
// The same, appended to out.
void appendCleanXlsxText(std::string& out, std::string_view text, std::size_t maxUnits);

// Appends the text escaped for an XML attribute value (tab and LF as character references).
void appendXmlEscaped(std::string& out, std::string_view text);
// Appends the text escaped for an XML text node; tab and LF stay, and a literal "_xHHHH_"
// keeps reading back as itself.
void appendXmlText(std::string& out, std::string_view text);

// The XML of font 0..8 of the fixed font table: the rPr of a rich-text run when runForm is
// true, else the font element of the style sheet.
std::string_view fontXml(unsigned font, bool runForm);

// "A" for 1, "Z" for 26, "AA" for 27; empty for 0.
std::string columnLetters(std::uint32_t column);

// The text made safe for one section of a page footer: cleaned and cut to 100 units, tab and
// LF made blanks, every "&" doubled (the footer's own codes start with "&").
std::string footerText(std::string_view text);

// The tab name of a sheet title: cleaned and cut to 31 units, the characters a tab name may
// not hold made blanks, apostrophes and blanks trimmed, "Sheet" for nothing, and "History"
// (a name spreadsheet programs keep for themselves) given a "_".
std::string safeSheetName(std::string_view title);

// "'Name'!range" with every apostrophe of the name doubled.
std::string quotedSheetRef(std::string_view sheetName, std::string_view range);

// Minutes since 1899-12-30 00:00 of the instant's date and minute in the display clock.
std::int64_t serialMinutes(std::int64_t utc);

// Serial day of a calendar date (1899-12-30 is 0, 1970-01-01 is 25569).
std::int64_t serialDay(std::int32_t year, std::uint32_t month, std::uint32_t day);

// The decimal days of a minute count, the value of every duration and time-of-day cell:
// negative counts as 0; 17 significant digits, the last rounded half up; no trailing zeros.
std::string daysText(std::int64_t minutes);

// True for the decimal form a number cell carries: an optional "-", digits, and optionally a
// point followed by digits.
bool isDecimalNumberText(std::string_view text) noexcept;

// Appends the value as four bytes, least significant first.
void appendLe32(std::string& out, std::uint32_t value);
// Appends the value as two bytes, least significant first.
void appendLe16(std::string& out, std::uint16_t value);

// Code points of a UTF-8 text: the bytes that are not continuation bytes.
std::size_t codePoints(std::string_view text) noexcept;

}  // namespace ddd::report
