#include "ddd/platform/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ddd::platform {

FileLock::~FileLock() { release(); }

bool FileLock::acquire(const std::filesystem::path& lockFile, std::error_code& ec) {
    release();
    ec.clear();
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ec.assign(errno, std::system_category());
        return false;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ec.assign(errno, std::system_category());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileLock::release() noexcept {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace ddd::platform
