#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ddd/platform/FileStatus.h"

// Whole-file reading. Failures are values: the readers return false and fill a
// std::error_code; only running out of memory is thrown. Only regular files are read.

namespace ddd {

// The limit that means "any size".
inline constexpr std::uint64_t kNoReadLimit = ~std::uint64_t{0};
// The limit for downloads and everything else read from outside: 128 MiB.
inline constexpr std::uint64_t kReadLimit = 134217728;

// Reads the whole file into bytes (emptied first). On success ec is cleared. On failure bytes
// is empty with its storage released and ec holds the reason: the system's error code (errno,
// system category) when the file cannot be opened, is no regular file or a read fails;
// std::errc::file_too_large (generic category) when the file is, or grows while being read,
// larger than limit. A file that shrinks while being read gives the bytes that were read.
bool readFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::error_code& ec, std::uint64_t limit);

// The same, with the status of the file read as its open found it (size, times, device and
// inode), filled whenever the file opened.
bool readFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::error_code& ec, std::uint64_t limit, platform::FileStatus& opened);

// The same into a text (the file's bytes, no decoding).
bool readFileText(const std::filesystem::path& path, std::string& text, std::error_code& ec,
                  std::uint64_t limit);

// The file named by a UTF-8 path, read with the 128 MiB limit; an empty vector on every
// failure (no reason given). Never throws for a failed read or for memory exhaustion.
std::vector<std::uint8_t> readFileOrEmpty(const std::string& utf8Path) noexcept;

namespace detail {

// The workers behind readFileBytes and readFileText: the output is filled without being
// cleared or released on failure. Callers use the wrappers above.
bool readWholeFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                        std::error_code& ec, std::uint64_t limit);
bool readWholeFile(const std::filesystem::path& path, std::string& text, std::error_code& ec,
                   std::uint64_t limit);

}  // namespace detail

}  // namespace ddd
