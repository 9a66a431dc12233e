/*
 * Takes the status of files and links, and checks whether a folder can be listed or written to.
 * Both status calls read the coarse clock, then stat, then convert through fileStatusOf. Failures
 * come back as errno values and nothing throws.
 */
#include "ddd/platform/FileStatus.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace ddd::platform {

int statPath(const std::filesystem::path& path, FileStatus& status) noexcept {
    struct stat st {};
    // Read before the stat on purpose: a clock read afterwards could cover a change made in
    // between that the status does not show.
    const std::int64_t seen = coarseClockNow();
    if (::stat(path.c_str(), &st) != 0) return errno;
    status = fileStatusOf(st, seen);
    return 0;
}

int entryStatus(const std::filesystem::path& path, FileStatus& status) noexcept {
    struct stat st {};
    const std::int64_t seen = coarseClockNow();
    // On failure the caller's status keeps its old contents.
    if (::lstat(path.c_str(), &st) != 0) return errno;
    status = fileStatusOf(st, seen);
    return 0;
}

std::int64_t coarseClockNow() noexcept {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t coarseClockTickNanos() noexcept {
    static const std::int64_t tick = [] {
        struct timespec res {};
        // Assumes a tick of 10 ms when the system will not tell. The value is worked out once per
        // process.
        if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return std::int64_t{10'000'000};
        return static_cast<std::int64_t>(res.tv_sec) * 1'000'000'000 + res.tv_nsec;
    }();
    return tick;
}

FileStatus fileStatusOf(const struct ::stat& st, std::int64_t seen) noexcept {
    FileStatus status;
    status.seen = seen;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.writeSeconds = st.st_mtim.tv_sec;
    status.writeNanos = st.st_mtim.tv_nsec;
    status.changeSeconds = st.st_ctim.tv_sec;
    status.changeNanos = st.st_ctim.tv_nsec;
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.directory = S_ISDIR(st.st_mode);
    status.link = S_ISLNK(st.st_mode);
    return status;
}

int probeFolder(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int probeFolderWritable(const std::filesystem::path& folder) noexcept {
    // Creating an entry needs search permission as well as write permission. access() judges by
    // the real user id, not the effective one.
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::uint64_t deviceNumber(std::uint32_t major, std::uint32_t minor) noexcept {
    return static_cast<std::uint64_t>(::makedev(major, minor));
}

}  // namespace ddd::platform
