#include "ddd/platform/EndedWrites.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ddd/platform/FileReplace.h"
#include "ddd/platform/ProcessProbe.h"

namespace ddd::platform {
namespace {

struct OpenFd {
    int fd = -1;
    explicit OpenFd(int f) : fd(f) {}
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    ~OpenFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The names directly in the open folder that `ended` answers true for.
std::vector<std::string> endedNames(int folder, const std::function<bool(std::string_view)>& ended) {
    std::vector<std::string> names;
    const int listed = ::dup(folder);
    if (listed < 0) return names;
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && ended(name)) names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

bool ownedEntry(int folder, const std::string& name, struct stat& st) {
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid();
}

// Removes the regular file when no writer holds its lock; the lock is taken on the file found
// under the name, which is removed only while it still lies there.
bool removeUnlocked(int folder, const std::string& name) {
    struct stat st {};
    if (!ownedEntry(folder, name, st) || !S_ISREG(st.st_mode)) return false;
    const OpenFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) return false;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return false;
    // A shared lock is refused while a writer holds its own, also where a file system can lend
    // shared locks only to files open for reading; a file system without locks refuses both.
    if (::flock(file.fd, LOCK_SH | LOCK_NB) != 0) return false;
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

int openFolderNoLink(const std::filesystem::path& folder) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool writerEnded(std::int64_t pid) {
    if (pid <= 0 || pid == static_cast<std::int64_t>(::getpid())) return false;
    return !isProcessRunning(pid);
}

void holdWhileWriting(int fd) noexcept { ::flock(fd, LOCK_EX | LOCK_NB); }

std::uint64_t removeEndedWrites(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& ended) {
    const OpenFd dir(openFolderNoLink(folder));
    return dir.fd < 0 ? 0 : removeEndedWritesIn(dir.fd, ended);
}

std::uint64_t removeEndedWritesIn(int folderFd, const std::function<bool(std::string_view name)>& ended) {
    std::uint64_t removed = 0;
    for (const std::string& name : endedNames(folderFd, ended))
        if (removeUnlocked(folderFd, name)) ++removed;
    return removed;
}

std::uint64_t removeEndedFolders(const std::filesystem::path& folder,
                                 const std::function<bool(std::string_view name)>& ended) {
    const OpenFd dir(openFolderNoLink(folder));
    if (dir.fd < 0) return 0;
    std::uint64_t removed = 0;
    for (const std::string& name : endedNames(dir.fd, ended)) {
        struct stat st {};
        if (!ownedEntry(dir.fd, name, st) || !S_ISDIR(st.st_mode)) continue;
        std::error_code ec;
        // The folder was looked at without following a link; removeTree follows none below it.
        if (removeTree(folder / name, ec)) ++removed;
    }
    return removed;
}

std::optional<std::int64_t> pidAfter(std::string_view name, std::string_view prefix, char end) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    std::size_t digits = 0;
    std::int64_t pid = 0;
    while (digits <= 10 && digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
        pid = pid * 10 + (name[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits > 10 || digits == name.size() || name[digits] != end) return std::nullopt;
    return pid;
}

}  // namespace ddd::platform
