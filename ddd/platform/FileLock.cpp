#include "ddd/platform/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

namespace {

std::string noteOf(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    off_t at = 0;
    while (text.size() < 4096 && (n = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

// The note of the lock's holder. A holder writes it just after it took the lock, so a note
// read at that moment can be empty or cut: it is read again until it ends in its line break,
// for a bounded while, and as long as the file is still the one the path names.
std::string heldNote(int fd, const std::filesystem::path& path);

// Whether the open file is still the one the path names: a holder removes the file when it
// releases, so a lock won on a file meanwhile removed locks nothing.
bool stillNamed(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

std::string heldNote(int fd, const std::filesystem::path& path) {
    std::string note = noteOf(fd);
    for (int round = 0; round < 200 && (note.empty() || note.back() != '\n') && stillNamed(fd, path); ++round) {
        ::usleep(10000);
        note = noteOf(fd);
    }
    return note;
}

bool writeNote(int fd, const std::string& note) {
    if (::ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < note.size()) {
        const ssize_t n = ::pwrite(fd, note.data() + done, note.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FileLock::Try FileLock::tryAcquire(const std::filesystem::path& lockFile, const std::string& note,
                                   std::string& holder, std::error_code& ec) {
    release();
    ec.clear();
    holder.clear();
    // A few rounds: each lost one means a holder removed or replaced the file just then.
    for (int round = 0; round < 64; ++round) {
        bool readOnly = false;
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            readOnly = true;
        }
        if (fd < 0) {
            ec.assign(errno, std::system_category());
            return Try::failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) holder = heldNote(fd, lockFile);
            ::close(fd);
            if (err == EINTR) continue;
            if (err == EWOULDBLOCK) return Try::busy;
            ec.assign(err, std::system_category());
            return Try::failed;
        }
        if (!stillNamed(fd, lockFile)) {
            ::close(fd);
            continue;
        }
        if (readOnly) {
            // Left by another user's run that ended: replaced by a file of ours while locked.
            const int err = ::unlink(lockFile.c_str()) == 0 ? 0 : errno;
            ::close(fd);
            if (err == 0) continue;
            ec.assign(err, std::system_category());
            return Try::failed;
        }
        if (!writeNote(fd, note)) {
            ec.assign(errno != 0 ? errno : EIO, std::system_category());
            ::unlink(lockFile.c_str());
            ::close(fd);
            return Try::failed;
        }
        fd_ = fd;
        removeOnRelease_ = lockFile;
        // The folder the file was made in, to remove it from there when the folder was moved
        // meanwhile; not that folder when the path changed in between (then by its path).
        const std::filesystem::path parent = lockFile.has_parent_path() ? lockFile.parent_path() : ".";
        folderFd_ = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ >= 0 && !isFileIn(folderFd_, lockFile.filename().c_str())) {
            ::close(folderFd_);
            folderFd_ = -1;
        }
        return Try::held;
    }
    ec = std::make_error_code(std::errc::resource_unavailable_try_again);
    return Try::failed;
}

bool FileLock::isFileAt(const std::filesystem::path& path) const noexcept {
    if (fd_ < 0) return false;
    struct stat held {};
    struct stat there {};
    if (::fstat(fd_, &held) != 0 || ::stat(path.c_str(), &there) != 0) return false;
    return held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

bool FileLock::isFileIn(int folderFd, const char* name) const noexcept {
    if (fd_ < 0) return false;
    struct stat held {};
    struct stat there {};
    if (::fstat(fd_, &held) != 0 || ::fstatat(folderFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

void FileLock::release() noexcept {
    if (fd_ < 0) return;
    // Removed while still locked: whoever opened it meanwhile sees it gone once it gets the lock.
    // Removed from the folder it was made in, wherever that folder went, and only while the name
    // there is still this file: another folder put in its place may hold another run's lock.
    if (folderFd_ >= 0) {
        const std::string name = removeOnRelease_.filename().string();
        if (isFileIn(folderFd_, name.c_str())) ::unlinkat(folderFd_, name.c_str(), 0);
        ::close(folderFd_);
        folderFd_ = -1;
    } else if (!removeOnRelease_.empty() && isFileAt(removeOnRelease_)) {
        ::unlink(removeOnRelease_.c_str());
    }
    removeOnRelease_.clear();
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace ddd::platform
