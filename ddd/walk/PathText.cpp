/*
 * Puts path texts into one lexical form so that they can be compared byte by byte. parseRoot finds
 * the leading separator, normalPath rebuilds the text from its pieces, and pathKey skips that
 * rebuild when isNormal already holds. keyIsSameOrInside relies on both texts being such keys.
 * Links are not resolved, so two names of one folder can have different keys.
 */
#include "ddd/walk/PathText.h"

#include <string_view>

namespace ddd::walk {

namespace {

constexpr char kSep = '/';

// True when the text is already in normal form: no empty, "." or ".." piece and no trailing
// separator (a lone "/" included).
bool isNormal(const std::string& text) {
    if (text.empty() || text == "/") return !text.empty();
    if (text.back() == kSep) return false;
    std::size_t start = text[0] == kSep ? 1 : 0;
    while (start <= text.size()) {
        std::size_t end = text.find(kSep, start);
        if (end == std::string::npos) end = text.size();
        const std::size_t n = end - start;
        if (n == 0) return false;
        // Only the whole pieces "." and ".." count; ".git" and "..." pass.
        if (text[start] == '.' && (n == 1 || (n == 2 && text[start + 1] == '.'))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

PathRoot parseRoot(const std::string& text) {
    PathRoot root;
    if (!text.empty() && text[0] == kSep) {
        root.text = "/";
        root.length = 1;
        root.absolute = true;
    }
    return root;
}

std::string normalPath(const std::string& text) {
    const PathRoot root = parseRoot(text);
    const bool rooted = !root.text.empty();
    std::vector<std::string_view> kept;
    std::string_view rest(text);
    rest.remove_prefix(root.length);
    while (!rest.empty()) {
        const std::size_t cut = rest.find(kSep);
        const std::string_view piece = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            // a/../../b keeps a, drops it at the first "..", keeps the second because nothing is
            // left to remove, and ends as ../b. In /../b the root absorbs the "..", which gives
            // /b.
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!rooted) {
                kept.push_back(piece);
            }
            continue;
        }
        kept.push_back(piece);
    }
    std::string out = root.text;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += kSep;
        out += kept[i];
    }
    // Pieces can cancel out, as in a/.., which becomes a dot rather than an empty text.
    if (out.empty() && !text.empty()) out = ".";
    return out;
}

std::filesystem::path longPathForm(const std::filesystem::path& path) { return path; }

std::string pathKey(std::string text) {
    if (text.empty() || isNormal(text)) return text;
    return normalPath(text);
}

std::string pathKeyUtf8(const std::filesystem::path& path) { return pathKey(path.native()); }

std::vector<std::string> pathKeys(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const auto& path : paths) {
        if (!path.empty()) keys.push_back(pathKey(path.native()));
    }
    return keys;
}

std::string_view foldedPathView(const std::filesystem::path& path) { return path.native(); }

std::string foldedUtf8Path(const std::filesystem::path& path) {
    return std::string(foldedPathView(path));
}

std::filesystem::path trimmedPath(const std::filesystem::path& path) {
    std::string text = path.native();
    // The root's length bounds the cut: /a// becomes /a, and /// becomes / instead of an empty
    // path.
    const std::size_t keep = parseRoot(text).length;
    while (text.size() > keep && text.size() > 1 && text.back() == kSep) text.pop_back();
    return text;
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    // An absolute path comes back unchanged, with any ".." still in it.
    if (parseRoot(path.native()).absolute) return path;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

bool equalPathsIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.compare(b) == 0;
}

std::string displayPath(const std::filesystem::path& path) { return path.native(); }

bool keyIsSameOrInside(std::string_view folderKey, std::string_view key) {
    if (folderKey.empty() || key.size() < folderKey.size()) return false;
    if (key.compare(0, folderKey.size(), folderKey) != 0) return false;
    // The byte after the folder's text must be a separator, or /a/b would contain /a/bc. A folder
    // key that ends in a separator, such as /, needs no further one.
    return key.size() == folderKey.size() || folderKey.back() == kSep ||
           key[folderKey.size()] == kSep;
}

}  // namespace ddd::walk

namespace ddd {

std::string toUtf8(const std::filesystem::path& path) { return path.native(); }

}  // namespace ddd
