/*
 * Reads the kernel's mount table as text and turns each well-formed line into one entry.
 * currentMounts takes in the whole file before parsing; parseMountInfo cuts it at line ends, and
 * parseLine moves one position through the fields in their fixed order. Escapes are decoded only
 * after the split, so an escaped space inside a path cannot break a field in two.
 */
#include "ddd/walk/MountInfo.h"

#include <fstream>
#include <sstream>

namespace ddd::walk {

namespace {

// The next blank-separated field of line from pos; empty at the end.
std::string_view nextField(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::string unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // More than three characters left means the backslash has three characters behind it. \040
        // gives 0 * 64 + 4 * 8 + 0 = 32, a space; a backslash without three octal digits is copied
        // as it stands.
        if (field[i] == '\\' && field.size() - i > 3 && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out += static_cast<char>(value & 0xFF);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool readNumber(std::string_view text, std::uint32_t& value) {
    // Nine digits at most, so the largest value, 999999999, fits 32 bits without overflow.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
}

// "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
bool parseLine(std::string_view line, MountEntry& entry) {
    std::size_t pos = 0;
    nextField(line, pos);  // mount id
    nextField(line, pos);  // parent id
    const std::string_view device = nextField(line, pos);
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos || !readNumber(device.substr(0, colon), entry.major) ||
        !readNumber(device.substr(colon + 1), entry.minor)) {
        return false;
    }
    const std::string_view root = nextField(line, pos);
    const std::string_view mountPoint = nextField(line, pos);
    if (root.empty() || mountPoint.empty()) return false;
    nextField(line, pos);  // mount options
    for (;;) {             // optional fields up to the separator
        const std::string_view field = nextField(line, pos);
        // The line ended before the lone dash, so it is malformed.
        if (field.empty()) return false;
        if (field == "-") break;
    }
    const std::string_view fsType = nextField(line, pos);
    const std::string_view source = nextField(line, pos);
    // An empty source is accepted; a missing type is not.
    if (fsType.empty()) return false;
    entry.root = unescaped(root);
    entry.mountPoint = unescaped(mountPoint);
    entry.fsType = unescaped(fsType);
    entry.source = unescaped(source);
    return true;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A fresh entry for each line, as parseLine may have set major and minor before it refuses
        // the line.
        MountEntry entry;
        if (parseLine(line, entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> currentMounts() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parseMountInfo(text.str());
}

}  // namespace ddd::walk
