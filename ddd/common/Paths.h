#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ddd {

// True when both paths name the same existing file or folder; false for a missing file or any
// error.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

}  // namespace ddd

namespace ddd::app {

// The home folder: HOME when it is set (also when empty), else USERPROFILE when set, else ".".
std::string homeDirectory();

// True when the text is the folder or begins with the folder followed by a "/" (or the folder
// ends in one); byte-exact. An empty folder starts nothing.
bool startsWithFolder(std::string_view text, std::string_view folder);

// The UTF-8 text under which a path is shown to the user. A path inside another user's
// profile folder is shown as the folder holding the profiles followed by "/…" (for example
// "/home/…"), so another user's name never appears; every other path is shown unchanged. The
// own profile is USERPROFILE when set and not empty, else homeDirectory(). Comparisons are
// case-sensitive.
std::string profileTopFolder(const std::filesystem::path& path);

}  // namespace ddd::app
