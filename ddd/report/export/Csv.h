#pragma once

#include <string>
#include <string_view>

// The one quoting of CSV fields in the program. Every CSV writer (the CSV set of a driver report,
// the fleet overviews, the instruction ledger) passes each field through csvQuote; fields that can
// hold text from a download or from the user go through guardCsvFormula first (or both at once
// through guardedCsvField), so that a spreadsheet never runs such a text as a formula.
namespace ddd::report {

// The field made safe for one CSV line under `separator`. Bytes that start no well-formed UTF-8
// sequence become U+FFFD, one replacement per byte, so the file is always valid UTF-8. The field
// is then returned as it is unless it holds the separator, LF, CR or a double quote; such a
// field is enclosed in double quotes with every double quote inside doubled. An empty field
// stays empty; a tab, a leading "=" or a leading apostrophe pass unchanged.
std::string csvQuote(std::string_view field, char separator);
// csvQuote appended to out.
void appendCsvQuoted(std::string& out, std::string_view field, char separator);

// The value with an apostrophe in front when its first byte is a tab, CR, "+", "-", "=" or "@";
// otherwise, and for the empty value, unchanged.
std::string guardCsvFormula(std::string_view value);

// guardCsvFormula, then csvQuote: the field of a text from a download or from the user.
std::string guardedCsvField(std::string_view value, char separator);

}  // namespace ddd::report
