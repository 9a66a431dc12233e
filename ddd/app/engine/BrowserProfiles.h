#pragma once

// The browsers' private profile folders (the window's and the print browser's, mode 0700 in the
// platform's private-folder places) carry the process id of the program that made them, so that a
// later start removes those a stopped program left (about a megabyte each) and no other.

#include <cstdint>
#include <string>
#include <string_view>

namespace ddd::app::engine {

inline constexpr std::string_view kWindowProfile = "brelvan-browser-";
inline constexpr std::string_view kPrintProfile = "brelvan-print-";

// A new profile folder of this process: "<kind>p<pid>-XXXXXX"; empty when it cannot be made.
std::string makeProfileFolder(std::string_view kind);

// Whether a folder name is a profile folder of a program that no longer runs.
bool isEndedProfileName(std::string_view name);

// Removes the profile folders of ended programs in every private-folder place; the number removed.
// Never throws.
std::uint64_t removeEndedProfiles() noexcept;

}  // namespace ddd::app::engine
