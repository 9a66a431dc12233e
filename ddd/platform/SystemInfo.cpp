/*
 * Looks up single values from the os-release file and from uname, with an empty string when there
 * is none.
 */
#include "ddd/platform/SystemInfo.h"

#include <sys/utsname.h>

#include <fstream>

namespace ddd::platform {
namespace {

// The shell-like value of an os-release line: quotes removed, backslash escapes resolved.
std::string unquote(const std::string& raw) {
    if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front()) return raw;
    std::string out;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        // The bound keeps a backslash just before the closing quote as itself; "a\"b" in its
        // quotes becomes a"b.
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}

}  // namespace

std::string osReleaseValue(const std::string& key) {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            // Requiring "=" right after the key keeps ID from matching ID_LIKE.
            if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
                return unquote(line.substr(key.size() + 1));
        }
        // The first file that opens decides, even when it lacks the key.
        return {};
    }
    return {};
}

std::string unameValue(const std::string& field) {
    struct utsname names{};
    if (::uname(&names) != 0) return {};
    if (field == "sysname") return names.sysname;
    if (field == "release") return names.release;
    if (field == "version") return names.version;
    if (field == "machine") return names.machine;
    return {};
}

}  // namespace ddd::platform
