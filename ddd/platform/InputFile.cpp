#include "ddd/platform/InputFile.h"

#include "ddd/platform/ReadHook.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ddd/platform/LastError.h"

namespace ddd::platform {

namespace {

// The read-ahead Linux does without advice (128 KiB).
constexpr off_t kPlainReadAhead = 131072;

}  // namespace

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::filesystem::path& path, std::error_code& ec) {
    close();
    testing::beforeRead(path);
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; it has no effect on
    // regular files, the only kind that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    struct stat st {};
    const std::int64_t seen = coarseClockNow();
    if (::fstat(fd, &st) != 0) {
        ec = lastError();
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = {S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::system_category()};
        ::close(fd);
        return false;
    }
    // Read-ahead advice pays only beyond the read-ahead the system does anyway; most downloads
    // are read in one or two calls, where the advice would be one more system call per file.
    if (st.st_size > kPlainReadAhead) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    statusAtOpen_ = fileStatusOf(st, seen);
    return true;
}

bool InputFile::size(std::uint64_t& bytes, std::error_code& ec) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ec = lastError();
        return false;
    }
    bytes = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

std::int64_t InputFile::read(void* buffer, std::size_t maxBytes, std::error_code& ec) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, maxBytes);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        ec = lastError();
        return -1;
    }
}

void InputFile::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    statusAtOpen_ = FileStatus{};
}

}  // namespace ddd::platform
