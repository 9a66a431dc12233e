#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::testing {

// One entry of a ZIP archive as its central directory and its local header describe it.
struct ZipEntry {
    std::string name;
    std::string data;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint32_t localOffset = 0;
    bool localMatches =
        false;  // the local header sits at localOffset and agrees with the directory
};

// The entries in central-directory order; throws std::runtime_error on a malformed archive.
std::vector<ZipEntry> readZip(std::string_view archive);

// The data of the named entry; throws when there is none.
std::string zipPart(std::string_view archive, std::string_view name);

}  // namespace ddd::testing
