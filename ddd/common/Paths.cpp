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

// A starts with folder F: F is not empty, A begins with F, and A is F or continues with a
// separator right after F (or F itself ends in one).
bool startsWithFolder(std::string_view a, std::string_view f) {
    if (f.empty() || a.substr(0, f.size()) != f) return false;
    return a.size() == f.size() || f.back() == kSeparator || a[f.size()] == kSeparator;
}

}  // namespace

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
    if (profile.empty() || !users.has_relative_path()) return shown;

    const std::string usersText = users.string();
    if (shown == usersText || !startsWithFolder(shown, usersText)) return shown;
    if (startsWithFolder(shown, profile.string())) return shown;

    std::string hidden = usersText;
    if (!hidden.empty() && hidden.back() != kSeparator) hidden += kSeparator;
    return hidden + "\xE2\x80\xA6";  // "…"
}
}  // namespace ddd::app
