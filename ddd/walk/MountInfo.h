#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The mount table of the process (/proc/self/mountinfo), read by a pure parser.
namespace ddd::walk {

struct MountEntry {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string root;        // the folder of the file system that is mounted
    std::string mountPoint;  // where it is mounted, escapes decoded
    std::string fsType;
    std::string source;
};

// One entry per well-formed line, in file order; malformed lines are left out. The octal
// escapes of the kernel (\040 for a space, ...) are decoded.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The current mount table; empty when it cannot be read.
std::vector<MountEntry> currentMounts();

}  // namespace ddd::walk
