#pragma once

// The next free name of a new file among its numbered forms "name (2).ext", "name (3).ext" …:
// the one rule of every place that writes a file beside others without replacing any (the sync,
// the sort, documents and letters).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace ddd {

// The highest number a name takes: past it the folder has no free name for that file.
inline constexpr unsigned kLastFreeNumber = 999;
// The longest file name, in bytes, that the file systems of Linux take.
inline constexpr std::size_t kLongestFileName = 255;

// The extension of a file name from its last dot (none when the only dot leads).
std::string fileNameExtension(std::string_view name);

// "stem (n)", or the stem itself for n below 2. A numbered stem is cut at a character boundary
// before its number so that it and a tail of `tailBytes` (the extension, a member's suffix) fit
// kLongestFileName.
std::string numberedStem(std::string_view stem, unsigned n, std::size_t tailBytes);

// The name itself for n below 2, else "stem (n).ext", shortened before the number and keeping
// its extension.
std::string numberedFileName(std::string_view name, unsigned n);

// The unnumbered name of a numbered one ("a (3).ddd" gives "a.ddd" and 3); none (number 0) for a
// name without a number of 2 to kLastFreeNumber.
struct NumberedName {
    std::string base;
    unsigned number = 0;
};
NumberedName splitNumberedName(std::string_view name);

// The first number from `from` up to kLastFreeNumber that `isFree` answers true for; `isFree`
// answers false with `ec` clear for a taken name. A name that cannot be looked at (`ec` set) is
// neither free nor taken: the search ends with that error. No free number: errc::file_exists.
struct FreeNumber {
    unsigned number = 0;  // 0 when none was found
    std::error_code ec;
};
FreeNumber firstFreeNumber(const std::function<bool(unsigned, std::error_code&)>& isFree, unsigned from = 1);

// A file that waits beside its final name under a hidden pending name until it may take it (a
// letter until its ledger rows are written): ".<final name>.<writer's process id>.offen", or with
// ".lauf.offen" for a letter of a run of many (the export of all drivers). Its final name counts as
// taken by every search below, so no other file is handed the name it waits for.
struct PendingName {
    std::string finalName;
    std::int64_t pid = 0;
    bool ofRun = false;
};
std::string pendingFileName(std::string_view finalName, std::int64_t pid, bool ofRun);
std::optional<PendingName> parsePendingName(std::string_view name);

// The first free numbered form of the file name `name` in `folder`, looking at each candidate's
// entry (a link counts as taken, and so does a name a pending file waits for); `looked` is the last
// path looked at, which a failure names.
FreeNumber firstFreeNameIn(const std::filesystem::path& folder, const std::string& name,
                           std::filesystem::path& looked);

}  // namespace ddd
