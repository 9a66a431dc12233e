#pragma once

// A set of files that belong together (the tables of one export) placed into a folder as new
// files: all of them or none, and never over an existing file.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ddd {

// One member of a set: its name is the set's name + `suffix` (e.g. "_Schichten.csv").
struct SetMember {
    std::string suffix;
    std::string bytes;
};

struct PlacedSet {
    bool ok = false;
    std::string name;                 // the set's name as placed: stem or "stem (N)"
    std::filesystem::path failedPath;  // the file a failure concerns
    std::error_code ec;
};

// The first of `stem`, "stem (2)" … (FreeName.h: bounded, shortened before the number) for which
// no member's file exists in the folder. Every member is written to a temporary name and flushed, then each is renamed to its
// name without replacing anything. On any failure the members already placed and the temporary
// files are removed, and the result names the file and the reason; a folder without a free name
// fails with errc::file_exists.
PlacedSet placeNewFileSet(const std::filesystem::path& folder, const std::string& stem,
                          const std::vector<SetMember>& members);

}  // namespace ddd
