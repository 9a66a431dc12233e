#include "ddd/platform/FileReplace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ddd::platform {
namespace {

std::error_code lastError() { return {errno, std::system_category()}; }

bool writeAll(int fd, std::string_view bytes, std::error_code& ec) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rename is only durable once the folder's entry is on the disk too; a folder that cannot
// be synced (some file systems refuse) does not undo the replacement.
void syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool fillTemp(int fd, const std::filesystem::path& target, std::string_view bytes,
              std::error_code& ec) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, bytes, ec)) return false;
    if (::fsync(fd) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

}  // namespace

bool writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::string_view bytes, std::error_code& ec) {
    ec.clear();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    bool ok = fillTemp(fd, target, bytes, ec);
    if (::close(fd) != 0 && ok) {
        ec = lastError();
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ec = lastError();
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(target.parent_path());
    return true;
}

}  // namespace ddd::platform
