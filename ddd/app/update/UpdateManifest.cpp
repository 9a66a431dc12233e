/*
 * Picks the version, the notes and one platform's download address out of the manifest by
 * searching its text. The version is read and checked first, and if it fails the result stays at
 * its defaults. The download address is searched only inside the object that follows the
 * platform's name, so an address of another platform is not picked up. Versions are compared as
 * four numbers, not as text.
 */
#include "ddd/app/update/UpdateManifest.h"

namespace ddd::app {
namespace {

constexpr std::size_t kMaxVersionLength = 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos;
}

// The quotes make the search match a whole name, so "url" is not found inside a longer key.
std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

bool isVersionChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

// Rejects the empty text as well, which is what jsonStringField returns when the field is missing.
bool isVersionText(std::string_view text) {
    if (text.empty() || text.size() > kMaxVersionLength) return false;
    for (const char c : text) {
        if (!isVersionChar(c)) return false;
    }
    return true;
}

// The position just after the "}" that closes the object opening at `open`, counting braces
// outside strings; npos when it never closes.
std::size_t objectEnd(std::string_view text, std::size_t open) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string and later braces are
            // still counted correctly.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The "url" of the first occurrence of the download name that opens an object.
std::string downloadUrl(std::string_view text, std::string_view downloadName) {
    const std::string needle = quoted(downloadName);
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        std::size_t pos = skipBlanks(text, at + needle.size());
        // The name may also stand somewhere as a plain string value; such a match is passed over
        // and the search goes on.
        if (pos >= text.size() || text[pos] != ':') continue;
        pos = skipBlanks(text, pos + 1);
        if (pos >= text.size() || text[pos] != '{') continue;
        const std::size_t end = objectEnd(text, pos);
        if (end == std::string_view::npos) return {};
        // Cutting the text to this object keeps the search from running on into the next download
        // when this one has no "url".
        return jsonStringField(text.substr(pos, end - pos), "url");
    }
    return {};
}

}  // namespace

std::string jsonStringField(std::string_view text, std::string_view key) {
    const std::string needle = quoted(key);
    const std::size_t at = text.find(needle);
    if (at == std::string_view::npos) return {};
    std::size_t pos = skipBlanks(text, at + needle.size());
    if (pos >= text.size() || text[pos] != ':') return {};
    pos = skipBlanks(text, pos + 1);
    if (pos >= text.size() || text[pos] != '"') return {};
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') return out;
        if (c == '\\') {
            if (++pos >= text.size()) break;
            c = text[pos];
            // Any other escaped character is kept without its backslash, so "\/" in an address
            // becomes "/".
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        out += c;
    }
    // Reached when the text ends inside the string; the part read so far is dropped.
    return {};
}

std::array<std::int32_t, 4> parseVersion(std::string_view text) {
    // "1.4.2+7" is cut to "1.4.2" and gives 1, 4, 2, 0. A suffix does not count in comparisons, so
    // "2.0.0-rc1" equals "2.0.0".
    text = text.substr(0, text.find_first_of("+-"));
    std::array<std::int32_t, 4> parts{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < parts.size() && pos <= text.size(); ++part) {
        // Without another dot the part runs to the end; pos then becomes one more than the size,
        // which ends the loop.
        const std::size_t dot = std::min(text.find('.', pos), text.size());
        std::int32_t value = 0;
        for (std::size_t i = pos; i < dot && text[i] >= '0' && text[i] <= '9'; ++i) {
            // The test comes before the multiplication, so the largest value is 999999999, which
            // fits in 32 bits. Further digits are ignored.
            if (value < 100000000) value = value * 10 + (text[i] - '0');
        }
        parts[part] = value;
        pos = dot + 1;
    }
    return parts;
}

UpdateManifest parseUpdateManifest(std::string_view text, std::string_view runningVersion,
                                   std::string_view downloadName) {
    UpdateManifest out;
    std::string version = jsonStringField(text, "version");
    if (!isVersionText(version)) return out;
    out.valid = true;
    // Arrays compare from the first part on, so 1.10.0 is above 1.9.5 because 10 > 9. This must
    // precede the next line, which moves the text away.
    out.newer = parseVersion(version) > parseVersion(runningVersion);
    out.version = std::move(version);
    out.notes = jsonStringField(text, "notes");
    out.url = downloadUrl(text, downloadName);
    return out;
}

}  // namespace ddd::app
