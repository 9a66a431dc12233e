/*
 * Creates, inspects, reads and removes single files without following a link at the end of the
 * path. Results are errno values, except for removeEntry, which returns a bool. Creation and
 * reading both work in loops, since one system call may handle fewer bytes than asked.
 */
#include "ddd/platform/PrivateFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace ddd::platform {

int createPrivateFile(const std::filesystem::path& path, std::string_view bytes) noexcept {
    // An existing entry of any kind gives EEXIST and returns here, before the unlink below could
    // remove it. Mode 0600 admits only the owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    constexpr std::size_t kPiece = 1u << 20;
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(kPiece, bytes.size() - done);
        const ssize_t wrote = ::write(fd, bytes.data() + done, piece);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of 0 bytes counts as EIO, otherwise the loop could run forever.
            error = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // close can report a late write error; an earlier error takes precedence. Either way the
    // partial file is removed.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.c_str());
    return error;
}

int lookAtEntry(const std::filesystem::path& path, EntryInfo& info) noexcept {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int error = errno;
        info = EntryInfo{};
        return error;
    }
    info.kind = S_ISLNK(st.st_mode)   ? EntryInfoKind::link
                : S_ISREG(st.st_mode) ? EntryInfoKind::regular
                                      : EntryInfoKind::other;
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.writeSeconds = st.st_mtim.tv_sec;
    return 0;
}

int readPrivateFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK keeps a FIFO from blocking the open before the type check refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        error = EFBIG;
    }
    if (error == 0) {
        // One byte beyond the limit reveals growth: with maxBytes 100, a file grown to 150 yields
        // 101 bytes and so EFBIG.
        bytes.resize(static_cast<std::size_t>(maxBytes) + 1);
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        // The file grew after the check.
        if (error == 0 && got > maxBytes) error = EFBIG;
        if (error != 0) bytes.clear();
    }
    ::close(fd);
    return error;
}

// Removes a link itself, not its target; a folder gives false.
bool removeEntry(const std::filesystem::path& path) noexcept { return ::unlink(path.c_str()) == 0; }

}  // namespace ddd::platform
