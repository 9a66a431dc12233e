#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

// File identity as the archive compares it, the conversions between paths and archive keys,
// and the test whether an archived file is gone.
namespace ddd::archive {

// A file as the archive remembers it; entries are fresh only while all four words match.
struct FileStat {
    std::uint64_t size = 0;
    std::int64_t lastWrite = 0;  // 100-ns ticks since 1601-01-01 UTC
    std::int64_t identity1 = 0;  // the device
    std::uint64_t identity2 = 0;  // the inode

    friend bool operator==(const FileStat&, const FileStat&) = default;
};

// The file's size, last-write time and identity; none when the file cannot be queried.
std::optional<FileStat> statFile(const std::filesystem::path& path);

// The same with the change time (st_ctim) in place of the last-write time. A change time
// cannot be set back by the user, so facts stamped with it never outlive any change of the
// file; the signature verdicts are kept under this stamp.
std::optional<FileStat> statFileChange(const std::filesystem::path& path);

bool isDirectory(const std::filesystem::path& path);

// A path's key text (its bytes) and back. Text that is not valid UTF-8 throws
// std::filesystem::filesystem_error (illegal byte sequence), either way.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path utf8ToPath(const std::string& text);

// True when the key lies strictly inside the folder (exact bytes; a separator follows).
bool isUnder(const std::string& key, const std::string& folder);

// Tells whether an archived file is gone: only when its folder opens (or is itself missing)
// and the file is missing. A folder that exists but does not answer keeps its files. One
// answer per folder is cached for the life of the probe.
struct GoneProbe {
    std::unordered_map<std::string, bool> folders;
    // Opens a folder: 0 when it opens, else an errno value. The system's by default.
    std::function<int(const std::filesystem::path&)> folderTest;

    bool operator()(const std::string& key);
};

}  // namespace ddd::archive
