#pragma once

// stats.json: the install id and the day counters of the usage statistics, kept across runs in a
// folder of their own under the local data folder. The file is one line of JSON that this
// program writes; the reader accepts exactly that shape and rejects the whole file for anything
// else.

#include <filesystem>
#include <string>
#include <string_view>

#include "ddd/app/usage/Events.h"

namespace ddd::app::usage {

// Files larger than this are not read.
inline constexpr std::size_t kMaxStoreBytes = 262144;

// "QUORVELIN DDD/usage" below LOCALAPPDATA when it is set and not empty, else below
// XDG_DATA_HOME (when absolute), else below the home folder's ".local/share".
std::filesystem::path usageFolder();
// usageFolder() / "stats.json".
std::filesystem::path statsFilePath();

// {"install":ID,"days":{DAY:COUNTERS,...}}: no blanks; ID empty when not valid; days in key
// order, only valid keys.
std::string storeJson(std::string_view installId, const Days& days);

// The strict reader. True with the install id and the days when the text is exactly one object
// with a valid "install" and optionally "days" (members in any order, white space between
// elements; strings without escapes or control characters; counters of 1 to 10 digits, limited
// to kMaxCount; unknown counter names skipped). False, with the outputs untouched, otherwise.
bool parseStore(std::string_view text, std::string& installId, Days& days);

// Reads and parses the file; false for a missing, unreadable, too large or rejected file.
bool readStore(const std::filesystem::path& file, std::string& installId, Days& days);

// Writes the file through a temporary file of a unique name and a rename, making its folder
// first. Never writes without a valid install id (a file the reader would reject loses every
// count). False when nothing was written.
bool writeStore(const std::filesystem::path& file, std::string_view installId, const Days& days);

// Removes the file and the temporary files of its writes; errors are ignored.
void removeStore(const std::filesystem::path& file);

}  // namespace ddd::app::usage
