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

// A set a stopped placing had left between its renames, found by the next placing into its
// folder: completed (every member under its name) or, when a member was missing, removed.
struct SettledSet {
    std::string name;  // the set's name: each member's name is it and the member's suffix
    bool completed = false;
};

struct PlacedSet {
    bool ok = false;
    std::vector<SettledSet> settled;  // what stopped placings had left in the folder
    std::string name;                 // the set's name as placed: stem or "stem (N)"
    std::filesystem::path failedPath;  // the file a failure concerns
    std::error_code ec;
};

// The first of `stem`, "stem (2)" … (FreeName.h: bounded, shortened before the number) for which
// no member's file exists in the folder. Every member is written to a temporary name and flushed
// with the set's journal, then each is renamed to its name without replacing anything, then the
// journal goes: a set stopped between its renames is completed or removed by the next placing
// into the folder (settleStoppedSets, first). On any failure the members already placed and the temporary
// files are removed, and the result names the file and the reason; a folder without a free name
// fails with errc::file_exists.
// Completes or removes the sets that placings stopped between their renames left in the folder
// (their writers no longer run); only the files those placings wrote are touched.
std::vector<SettledSet> settleStoppedSets(const std::filesystem::path& folder);

PlacedSet placeNewFileSet(const std::filesystem::path& folder, const std::string& stem,
                          const std::vector<SetMember>& members);

}  // namespace ddd
