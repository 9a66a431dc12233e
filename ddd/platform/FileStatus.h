#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace ddd::platform {

// What the system says about one file system object (links are followed).
struct FileStatus {
    std::uint64_t size = 0;
    std::int64_t writeSeconds = 0;  // last write (st_mtim)
    std::int64_t writeNanos = 0;
    std::int64_t changeSeconds = 0;  // last change of contents or attributes (st_ctim)
    std::int64_t changeNanos = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool directory = false;
    bool link = false;  // only from `entryStatus`
    // The system's coarse clock (the one that stamps change times) read just before the status
    // was taken: a change after that moment gets a later change time only from the next tick.
    std::int64_t seen = 0;  // nanoseconds since 1970-01-01 UTC
};

// 0 with the status filled, or the errno of the failed stat.
int statPath(const std::filesystem::path& path, FileStatus& status) noexcept;
// The same of the entry itself: a link is not followed (`link` set).
int entryStatus(const std::filesystem::path& path, FileStatus& status) noexcept;
// The status a stat or fstat call gave, seen at the coarse clock's reading `seen`.
FileStatus fileStatusOf(const struct ::stat& st, std::int64_t seen) noexcept;
// The coarse clock now (nanoseconds since 1970-01-01 UTC), and the length of its tick in
// nanoseconds.
std::int64_t coarseClockNow() noexcept;
std::int64_t coarseClockTickNanos() noexcept;

// Whether the folder opens for listing: 0 when it does, else the errno of the failed open
// (ENOENT and ENOTDIR say it is not there; anything else says it did not answer).
int probeFolder(const std::filesystem::path& folder) noexcept;

// Whether this process may create files in the folder: 0 when it may, else the errno of the
// refused check (EACCES, EROFS, ENOENT, ...).
int probeFolderWritable(const std::filesystem::path& folder) noexcept;

// The device number (as st_dev holds it) of a major and minor number.
std::uint64_t deviceNumber(std::uint32_t major, std::uint32_t minor) noexcept;

}  // namespace ddd::platform
