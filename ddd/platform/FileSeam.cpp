/*
 * Reads, creates, renames, removes and stats files, reporting failure through a bool or an empty
 * state plus ec. Creating, removing, stating and renaming without replacement work on a path or
 * inside an open folder, and both forms end in one shared helper, where AT_FDCWD stands for the
 * path form. Several steps set ec only on failure and leave it alone on success, so callers pass
 * it in clear. The placing functions build temporary names that hold the writer's process id, then
 * later parse that id back to delete files whose writer is gone.
 */
#include "ddd/platform/FileSeam.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

#include "ddd/platform/LastError.h"
#include "ddd/platform/ProcessProbe.h"
#include "ddd/platform/Random.h"

namespace ddd::platform {
namespace {

int openFolder(const std::filesystem::path& folder) {
    // An empty path means the current folder, as the parent path of a bare file name is empty.
    // O_DIRECTORY makes the open fail on anything but a folder.
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Leaves ec untouched on success; on failure part of the bytes may already be in the file, so the
// caller has to remove it.
bool writeAll(int fd, std::span<const std::uint8_t> bytes, std::error_code& ec) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return false;
        }
        // A write may take fewer bytes than asked, so the loop goes on with the rest: 10 bytes
        // with 4 taken leaves a span of 6.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

constexpr const char* kPlacingPrefix = ".brelvan-";
constexpr const char* kPlacingSuffix = ".part";

// The writer's process id of a placing name ".brelvan-<pid>-<16 hex>.part"; none for any other name.
std::optional<std::int64_t> placingWriter(std::string_view name) {
    const std::string_view prefix = kPlacingPrefix;
    const std::string_view suffix = kPlacingSuffix;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    // The subtraction cannot wrap: the suffix starts with a dot, the prefix has its only dot at
    // the front, so the two cannot overlap in a name that passed the check above.
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = name.find('-');
    // For ".brelvan-1234-0123456789abcdef.part" the middle has 21 characters with the dash at 4,
    // and 21 - 4 - 1 gives the 16 required. At most ten digits are let through, which keeps the
    // sum below far from overflowing 64 bits.
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || name.size() - dash - 1 != 16) return std::nullopt;
    std::int64_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : name.substr(dash + 1)) {
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // may hold for bytes above 127. A second dash in the name is refused here too.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return pid;
}

// Errors that can mean the file system lacks the operation, on which renameNoReplaceAt tries its
// next method. EPERM belongs here since linkat gives it where hard links do not exist.
bool isUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM; }

}  // namespace

// Two missing files are not the same version. The change time is left out, so a chmod that moves
// only ctimeNs still compares equal; the device is needed because inode numbers are unique only
// within one file system.
bool sameVersion(const FileState& a, const FileState& b) {
    return a.exists && b.exists && a.size == b.size && a.mtimeNs == b.mtimeNs &&
           a.device == b.device && a.inode == b.inode;
}

bool FileSeam::read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                    std::error_code& ec, std::uint64_t limit) {
    bytes.clear();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. Both kinds are then refused by the
    // regular file check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    struct stat st {};
    // Asking the descriptor instead of the path makes sure that the object checked is the one
    // read.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) ec = lastError();
    if (ok && !S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        ok = false;
    }
    // Read straight into the buffer; one byte more than the size shows a file that grew.
    std::uint64_t want = static_cast<std::uint64_t>(st.st_size) + 1;
    std::size_t used = 0;
    while (ok) {
        // On the first pass the size alone refuses a large file before memory is taken for it. On
        // later passes, used at limit + 1 shows a file that grew too far: with a limit of 10, ten
        // bytes pass and the eleventh is refused.
        if (used >= limit + 1 || static_cast<std::uint64_t>(st.st_size) > limit) {
            ec = std::make_error_code(std::errc::file_too_large);
            ok = false;
            break;
        }
        // Growth is capped at limit + 1, just enough to notice an excess. A file of 100 bytes gets
        // a buffer of 101; if it has grown to 150, the first read fills all 101, want becomes 202,
        // and the second read brings the other 49.
        if (bytes.size() < want) bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, limit + 1)));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            const bool shortOfAsked = used + static_cast<std::size_t>(n) < bytes.size();
            used += static_cast<std::size_t>(n);
            // A read that stops short exactly at the size the open found is at the end: the
            // read that would only confirm it is left out. A file that grew is read on.
            if (shortOfAsked && used == static_cast<std::uint64_t>(st.st_size)) break;
            if (used == bytes.size()) want = bytes.size() * 2;
        }
    }
    ::close(fd);
    if (ok && used > limit) {
        ec = std::make_error_code(std::errc::file_too_large);
        ok = false;
    }
    if (!ok) {
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<std::uint8_t>().swap(bytes);
        return false;
    }
    // Cuts off the spare byte and whatever the doubling added beyond the data.
    bytes.resize(used);
    return true;
}

namespace {

// Creates `name` of the folder `dir` (AT_FDCWD: a path) exclusively, never through a link, and
// writes it whole; removed again on any failure.
bool writeNewAt(int dir, const char* name, std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
                std::error_code& ec) {
    // O_EXCL fails on an existing name, even a broken link. That early return must not unlink,
    // since the file there is not ours; after it, the name was created by this call and may be
    // removed.
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    bool ok = writeAll(fd, bytes, ec);
    // The time is set after the last write, since a write would stamp the file anew. For
    // 1500000000 the split below gives 1 second and 500000000 nanoseconds; UTIME_OMIT leaves the
    // access time alone.
    if (ok && mtimeNs >= 0) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(mtimeNs / 1000000000),
                                    static_cast<long>(mtimeNs % 1000000000)}};
        ::futimens(fd, times);  // a time that cannot be set leaves the content intact
    }
    // Some file systems, such as NFS, report a failed write only at close, so that counts as a
    // failure too. Testing ok second closes the descriptor in either case and keeps an earlier
    // error in ec.
    if (::close(fd) != 0 && ok) {
        ec = lastError();
        ok = false;
    }
    if (!ok) ::unlinkat(dir, name, 0);
    return ok;
}

// Tries three methods in turn, going on only when the error says the method is not supported. Any
// other error, such as EEXIST for a taken name, ends the attempt at once.
bool renameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to, std::error_code& ec) {
    // The kernel checks the target name and renames in one step, so no other process can take the
    // name in between.
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
    if (!isUnsupported(errno)) {
        ec = lastError();
        return false;
    }
    // File systems without the flag: a hard link fails on an existing name as well.
    if (::linkat(fromDir, from, toDir, to, 0) == 0) {
        ::unlinkat(fromDir, from, 0);
        // The link gave the file its new name before the old one was unlinked, so it is never
        // without a name on the way.
        return true;
    }
    if (!isUnsupported(errno)) {
        ec = lastError();
        return false;
    }
    // Neither (FAT): look right before the rename.
    struct stat st {};
    // Not following links makes a broken link under the target name count as taken.
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    if (::renameat(fromDir, from, toDir, to) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

bool removeAt(int dir, const char* name, std::error_code& ec) {
    // Without AT_REMOVEDIR the call refuses a folder, and it acts on a link itself.
    if (::unlinkat(dir, name, 0) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

}  // namespace

bool FileSeam::writeNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                        std::int64_t mtimeNs, std::error_code& ec) {
    return writeNewAt(AT_FDCWD, path.c_str(), bytes, mtimeNs, ec);
}

bool FileSeam::writeNewIn(const FolderAt& folder, const char* name, std::span<const std::uint8_t> bytes,
                          std::int64_t mtimeNs, std::error_code& ec) {
    return writeNewAt(folder.fd, name, bytes, mtimeNs, ec);
}

bool FileSeam::flushFileSystem(const std::filesystem::path& folder, std::error_code& ec) {
    const int fd = openFolder(folder);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    // syncfs covers the whole file system, so one call after many writes is enough. The error is
    // taken before close, which could change errno.
    const bool ok = ::syncfs(fd) == 0;
    if (!ok) ec = lastError();
    ::close(fd);
    return ok;
}

bool FileSeam::flushFileSystemIn(const FolderAt& folder, std::error_code& ec) {
    if (::syncfs(folder.fd) == 0) return true;
    ec = lastError();
    return false;
}

bool FileSeam::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::error_code& ec) {
    return renameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), ec);
}

bool FileSeam::renameNoReplaceIn(const FolderAt& folder, const char* from, const char* to, std::error_code& ec) {
    return renameNoReplaceAt(folder.fd, from, folder.fd, to, ec);
}

bool FileSeam::renameIn(const FolderAt& folder, const char* from, const char* to, std::error_code& ec) {
    if (::renameat(folder.fd, from, folder.fd, to) == 0) {
        ec.clear();
        return true;
    }
    ec = std::error_code(errno, std::generic_category());
    return false;
}

bool FileSeam::remove(const std::filesystem::path& path, std::error_code& ec) {
    return removeAt(AT_FDCWD, path.c_str(), ec);
}

bool FileSeam::removeIn(const FolderAt& folder, const char* name, std::error_code& ec) {
    return removeAt(folder.fd, name, ec);
}

namespace {

FileState stateOf(const struct stat& st) {
    FileState state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    state.directory = S_ISDIR(st.st_mode);
    state.link = S_ISLNK(st.st_mode);
    state.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005.
    state.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    return state;
}

// The state of an entry of `folder` (AT_FDCWD for a path), the link itself or what it points to.
FileState stateAt(int folder, const char* name, bool follow, std::error_code& ec) {
    struct stat st {};
    if (::fstatat(folder, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing entry is an answer, not an error, so ec stays as it was. ELOOP counts as
        // missing only when following, where it can come from a link that leads back to itself;
        // otherwise the loop lies in the folders above.
        if (errno != ENOENT && errno != ENOTDIR && (!follow || errno != ELOOP)) ec = lastError();
        return {};
    }
    return stateOf(st);
}

// A link's entry as a source of content: what it points to, marked as reached through a link.
FileState linkTarget(int folder, const char* name, std::error_code& ec) {
    FileState target = stateAt(folder, name, true, ec);
    // A broken link thus gives a state with every flag false, not a link without content.
    target.link = target.exists;
    return target;
}

}  // namespace

FileState FileSeam::status(const std::filesystem::path& path, std::error_code& ec) {
    return stateAt(AT_FDCWD, path.c_str(), false, ec);
}

FileState FileSeam::contentStatus(const std::filesystem::path& path, std::error_code& ec) {
    const FileState entry = status(path, ec);
    // An error left in ec by an earlier step would end the call here with the link's own state, so
    // ec has to be clear on entry.
    if (ec || !entry.link) return entry;
    return linkTarget(AT_FDCWD, path.c_str(), ec);
}

FileState FileSeam::statusIn(const FolderAt& folder, const char* name, std::error_code& ec) {
    return stateAt(folder.fd, name, false, ec);
}

FileState FileSeam::contentStatusIn(const FolderAt& folder, const char* name, std::error_code& ec) {
    const FileState entry = statusIn(folder, name, ec);
    if (ec || !entry.link) return entry;
    return linkTarget(folder.fd, name, ec);
}

bool FileSeam::makeFolders(const std::filesystem::path& folder, std::error_code& ec) {
    std::filesystem::create_directories(folder, ec);
    // ec decides, as create_directories also returns false when the folder was already there.
    return !ec;
}

bool FileSeam::makeFolderIn(const FolderAt& folder, const char* name, std::error_code& ec) {
    if (::mkdirat(folder.fd, name, 0777) == 0 || errno == EEXIST) return true;
    ec = lastError();
    return false;
}

FileSeam& systemFileSeam() {
    // Built on the first call, safely across threads, and kept until the program ends; callers do
    // not own it.
    static FileSeam seam;
    return seam;
}

std::filesystem::path placingName(const std::filesystem::path& folder) {
    unsigned long long random = 0;
    fillRandomBytes(&random, sizeof random);
    char name[64];
    // The zero padding gives exactly the 16 digits placingWriter demands: process 1234 and random
    // value 0xab make ".brelvan-1234-00000000000000ab.part". Change the format and the parser
    // together, or leftovers are no longer recognised.
    std::snprintf(name, sizeof name, "%s%lld-%016llx%s", kPlacingPrefix,
                  static_cast<long long>(::getpid()), random, kPlacingSuffix);
    return folder / name;
}

bool isPlacingName(std::string_view name) { return placingWriter(name).has_value(); }

namespace {

// Removes the placing file `name` of the open folder when its writer no longer runs and it is a
// regular file; true when it was removed.
bool removeStaleAt(int folder, const char* name) {
    const std::optional<std::int64_t> writer = placingWriter(name);
    // A file whose writer still runs may be half written, so it stays.
    if (!writer || isProcessRunning(*writer)) return false;
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

}  // namespace

void removeStalePlacing(const std::filesystem::path& folder, std::string_view name) {
    if (!isPlacingName(name)) return;
    const int fd = openFolder(folder);
    if (fd < 0) return;
    // The copy supplies the terminating NUL that a string_view need not have.
    removeStaleAt(fd, std::string(name).c_str());
    ::close(fd);
}

std::uint64_t removeStalePlacings(const std::filesystem::path& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) return 0;
    // On success the listing owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return 0;
    }
    std::uint64_t removed = 0;
    // The names "." and ".." fail the placing form and are passed over. A null entry means the end
    // or a read error, and either way the count so far is returned.
    while (const dirent* entry = ::readdir(listing)) {
        if (removeStaleAt(fd, entry->d_name)) ++removed;
    }
    ::closedir(listing);
    return removed;
}

}  // namespace ddd::platform
