#include "ddd/platform/OsRelease.h"

#include <sys/utsname.h>

#include <fstream>

namespace ddd::platform {
namespace {

constexpr std::size_t kMaxChars = 63;

// The value of a shell-style assignment: a quoted value loses its quotes, and inside double
// quotes a backslash takes the next character literally.
std::string unquote(std::string_view raw) {
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
        const char quote = raw.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 2 < raw.size()) ++i;
            out += raw[i];
        }
        return out;
    }
    return std::string(raw);
}

std::string osReleaseValue(std::string_view key) {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
                line[key.size()] == '=')
                return unquote(std::string_view(line).substr(key.size() + 1));
        }
        return {};
    }
    return {};
}

std::string unameValue(std::string_view field) {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    if (field == "sysname") return names.sysname;
    if (field == "release") return names.release;
    if (field == "machine") return names.machine;
    return {};
}

}  // namespace

// Counts characters as 16-bit text would (a four-byte sequence is two units) and keeps only the
// ASCII ones; empty when the value is longer than the limit.
std::string asciiVersionText(std::string_view value) {
    std::size_t units = 0;
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
        if (byte < 0x80) out += c;
    }
    return units > kMaxChars ? std::string() : out;
}

std::string readWindowsVersionValue(std::string_view name) {
    constexpr std::string_view kUname = "uname.";
    const std::string value = name.substr(0, kUname.size()) == kUname
                                  ? unameValue(name.substr(kUname.size()))
                                  : osReleaseValue(name);
    return asciiVersionText(value);
}

}  // namespace ddd::platform
