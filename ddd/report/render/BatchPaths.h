#pragma once

// Where the export-all batch files a driver's documents: under the output folder one folder per
// driver, in it one folder per year, in that the documents of each month named after the month
// ("03.pdf", "03_Belehrung.pdf", "03_Quellen.txt").

#include <optional>
#include <string>
#include <string_view>

namespace ddd::report {

// `name` as one plain file name: every "/", "\" and control byte (0x00-0x1F, 0x7F) becomes "_",
// bytes that start no well-formed UTF-8 sequence become U+FFFD, and the name is cut to at most
// 255 bytes at a character boundary. None when nothing usable is left: an empty name, "." or "..".
std::optional<std::string> plainFileName(std::string_view name);

// The path of one batch document: folder / driver folder / year / month + suffix, where the year
// and the month come from a well-formed month key ("2026/03", month 01-12). The driver folder
// and the file name are reduced to plain file names, so the path never leaves the output folder;
// an empty folder gives a path relative to it. None when the month key is not well-formed or a
// name reduces to nothing. Checks nothing on disk.
std::optional<std::string> outputPathFor(std::string_view folder, std::string_view driverFolder,
                                         std::string_view monthKey, std::string_view suffix);

// The path of a document of the driver as a whole: folder / driver folder / file name, both
// reduced to plain file names; none when one reduces to nothing.
std::optional<std::string> driverFilePath(std::string_view folder, std::string_view driverFolder,
                                          std::string_view fileName);

}  // namespace ddd::report
