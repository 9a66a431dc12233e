/*
 * Compares paths by file identity and by text, and shortens a path for display. profileTopFolder
 * takes the parent of the own profile as the folder holding all profiles, then uses
 * startsWithFolder to tell the own profile from a sibling one.
 */
#include "ddd/common/Paths.h"

#include <cstdlib>
#include <string_view>

namespace ddd {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) noexcept {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return same && !ec;
}

}  // namespace ddd

namespace ddd::app {

namespace {

constexpr char kSeparator = '/';

}  // namespace

bool startsWithFolder(std::string_view text, std::string_view folder) {
    if (folder.empty() || text.substr(0, folder.size()) != folder) return false;
    // The equality test comes first, so the last index stays inside the text. The separator test
    // keeps "/home/anna" from counting as inside "/home/ann".
    return text.size() == folder.size() || folder.back() == kSeparator ||
           text[folder.size()] == kSeparator;
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME")) return home;
    if (const char* profile = std::getenv("USERPROFILE")) return profile;
    return ".";
}

std::string profileTopFolder(const std::filesystem::path& path) {
    std::string shown = path.string();
    const char* profileEnv = std::getenv("USERPROFILE");
    std::filesystem::path profile = (profileEnv != nullptr && *profileEnv != '\0')
                                        ? std::filesystem::path(profileEnv)
                                        : std::filesystem::path(homeDirectory());
    while (!profile.has_filename() && profile.has_relative_path()) profile = profile.parent_path();
    const std::filesystem::path users = profile.parent_path();
    // With a profile such as "/root" the parent is only the root, which would match every absolute
    // path, so nothing is hidden.
    if (profile.empty() || !users.has_relative_path()) return shown;

    const std::string usersText = users.string();
    if (shown == usersText || !startsWithFolder(shown, usersText)) return shown;
    if (startsWithFolder(shown, profile.string())) return shown;

    std::string hidden = usersText;
    if (!hidden.empty() && hidden.back() != kSeparator) hidden += kSeparator;
    return hidden + "\xE2\x80\xA6";  // "…"
}
}  // namespace ddd::app
