#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reading back CSV text the program wrote and a spreadsheet may have saved again: another
// separator, with or without a byte order mark, LF or CR LF, quoted fields across lines. Bytes
// in, bytes out; neither operation fails.
namespace ddd::report {

using CsvRecord = std::vector<std::string>;

// The separator of the text's first line: the most frequent of the preferred character, ";",
// ",", tab and "|" outside quotes (earlier candidates win ties); the preferred one when none
// occurs or the first line is empty. A leading byte order mark is skipped.
char detectCsvSeparator(std::string_view text, char preferred);

// The records of the text. With lineMode false a quoted field may hold line breaks; with
// lineMode true every line end ends the record. `unterminated`, when given, tells whether the
// text ended inside an open quoted field. Empty lines give no record; fields come back as read.
std::vector<CsvRecord> parseCsv(std::string_view text, char separator, bool* unterminated,
                                bool lineMode);

}  // namespace ddd::report
