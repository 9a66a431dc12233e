/*
 * Replaces a file's content by filling a temporary file and renaming it over the target, so that
 * whoever opens the target finds the old bytes or the new ones, not a half-written mix.
 * writeAndReplace runs writeTempFile and then replaceWithTemp, and removes the temporary file when
 * either half fails. The bytes pass through one write function, which a process-wide counter can
 * make fail like a full disk. The removal functions stand apart: they go on after an entry that
 * cannot be removed and report the first failure.
 */
#include "ddd/platform/FileReplace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "ddd/platform/EndedWrites.h"
#include "ddd/platform/LastError.h"

namespace ddd::platform {
namespace {

// Bytes that may still be written before the simulated disk is full; -1 means no limit.
std::atomic<long long> gDiskFullAfter{-1};

// write(2), or ENOSPC once the simulated disk is full.
ssize_t writeSome(int fd, const char* data, std::size_t size) {
    const long long room = gDiskFullAfter.load();
    if (room < 0) return ::write(fd, data, size);
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    // With 10 bytes of room, a request for 25 writes 10 and leaves room 0; writeAll then asks for
    // the other 15 and gets ENOSPC, so the file is left partly filled as on a real full disk.
    const auto n = ::write(fd, data, std::min<std::size_t>(size, static_cast<std::size_t>(room)));
    if (n > 0) gDiskFullAfter.fetch_sub(n);
    return n;
}

bool writeAll(int fd, std::string_view bytes, std::error_code& ec) {
    while (!bytes.empty()) {
        const ssize_t n = writeSome(fd, bytes.data(), bytes.size());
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
              std::error_code& ec, bool flush) {
    struct stat old {};
    // The mask drops the file type bits. Without a target, the mode from open, 0666 less the
    // umask, stays.
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, bytes, ec)) return false;
    // Flushed before the rename; otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (flush && ::fsync(fd) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

}  // namespace

void simulateDiskFullAfter(long long bytes) noexcept {
    gDiskFullAfter.store(bytes < 0 ? -1 : bytes);
}

bool writeTempFile(const std::filesystem::path& temp, const std::filesystem::path& target,
                   std::string_view bytes, std::error_code& ec, ReplaceStep* failedStep,
                   bool flush) {
    ec.clear();
    const auto fail = [&](ReplaceStep step) {
        if (failedStep != nullptr) *failedStep = step;
        return false;
    };
    // O_EXCL makes an existing name fail here, and this path returns without unlinking because
    // that file is not ours.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ec = lastError();
        return fail(ReplaceStep::create);
    }
    // Held until the file is closed: a later run removes no temporary file a writer still fills.
    holdWhileWriting(fd);
    bool ok = fillTemp(fd, target, bytes, ec, flush);
    // Some file systems report a failed write only at close, so this counts as a write failure
    // unless an earlier reason is already in ec.
    if (::close(fd) != 0 && ok) {
        ec = lastError();
        ok = false;
    }
    if (ok) return true;
    ::unlink(temp.c_str());
    return fail(ReplaceStep::write);
}

bool replaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::error_code& ec, bool flush) {
    ec.clear();
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ec = lastError();
        return false;
    }
    if (flush) syncFolder(target.parent_path());
    return true;
}

bool writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::string_view bytes, std::error_code& ec, ReplaceStep* failedStep,
                     bool flush) {
    // Reset here because writeTempFile sets the step only when it fails.
    if (failedStep != nullptr) *failedStep = ReplaceStep::none;
    if (!writeTempFile(temp, target, bytes, ec, failedStep, flush)) return false;
    if (replaceWithTemp(temp, target, ec, flush)) return true;
    ::unlink(temp.c_str());
    if (failedStep != nullptr) *failedStep = ReplaceStep::replace;
    return false;
}

bool removeTree(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        ec = lastError();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        ec = lastError();
        return false;
    }
    bool ok = true;
    std::error_code listError;
    std::filesystem::directory_iterator it(path, listError);
    for (; !listError && it != std::filesystem::directory_iterator(); it.increment(listError)) {
        std::error_code one;
        // Each call clears the error it is given, so a separate one keeps a later success from
        // wiping the first reason.
        if (!removeTree(it->path(), one) && ok) {
            ec = one;
            ok = false;
        }
    }
    if (listError && ok) {
        ec = listError;
        ok = false;
    }
    // Tried even after an entry failed; the resulting "not empty" error then does not replace the
    // first reason.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT && ok) {
        ec = lastError();
        ok = false;
    }
    return ok;
}

bool removeOwnEntries(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view)>& own, std::error_code& ec) {
    ec.clear();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        ec = lastError();
        return false;
    }
    // On success the listing owns fd and closedir closes it; only the failure branch closes it
    // directly.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ec = lastError();
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !own(name)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) continue;
        if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT && ok) {
            ec = lastError();
            ok = false;
        }
    }
    ::closedir(listing);
    return ok;
}

}  // namespace ddd::platform
