#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Path texts: the one set of rules by which paths are normalised, keyed and shown. Paths are
// native "/" paths whose bytes are compared exactly (file names are case-sensitive). Nothing
// here touches the file system except absolutePath.
namespace ddd::walk {

// The root of a path text: "/" (length 1, absolute) or none.
struct PathRoot {
    std::string text;
    std::uint64_t length = 0;  // bytes of the input the root covers
    bool absolute = false;
    bool driveRelative = false;  // never on this system
    bool devicePrefix = false;   // never on this system
};

PathRoot parseRoot(const std::string& text);

// The lexical normal form: "." and empty pieces dropped, ".." removes the piece before it
// (dropped at the root, kept at the start of a relative path), trailing separators gone; an
// input that normalises to nothing is ".".
std::string normalPath(const std::string& text);

// The form in which a path is handed to the system: the path unchanged.
std::filesystem::path longPathForm(const std::filesystem::path& path);

// The comparison key of a path text: its normal form ("/" stays "/"; an empty text stays empty).
std::string pathKey(std::string text);
std::string pathKeyUtf8(const std::filesystem::path& path);

// The keys of the non-empty paths, in order.
std::vector<std::string> pathKeys(const std::vector<std::filesystem::path>& paths);

// The path's bytes, as the walk's duplicate filters and the archive compare them.
std::string foldedUtf8Path(const std::filesystem::path& path);
// The same text without a copy (here the folded text is the path's own bytes); valid while the
// path lives unchanged.
std::string_view foldedPathView(const std::filesystem::path& path);

// The path with trailing separators cut (the root stays).
std::filesystem::path trimmedPath(const std::filesystem::path& path);

// The absolute form against the current folder; the path as given on any error.
std::filesystem::path absolutePath(const std::filesystem::path& path);

// Element-by-element equality (exact; a trailing separator adds an empty element).
bool equalPathsIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b);

// The text under which a path is shown and compared by display: its bytes.
std::string displayPath(const std::filesystem::path& path);

// True when key lies at or inside folderKey (both keys): equal, or folderKey followed by a
// separator begins key.
bool keyIsSameOrInside(std::string_view folderKey, std::string_view key);

}  // namespace ddd::walk

namespace ddd {

// The UTF-8 text of a path: its bytes (file names are byte strings here; writers of JSON make
// them valid UTF-8).
std::string toUtf8(const std::filesystem::path& path);

}  // namespace ddd
