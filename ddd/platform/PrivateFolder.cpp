/*
 * Creates, fills, inspects and removes a user's private folders through POSIX calls. New temporary
 * folders go into the first place that privateFolderPlaces lists, while makeOwnerOnlyFolder takes
 * an exact path. Steps that can fail halfway undo what they made and hand back the errno of the
 * first failure. Removal of a folder with its one file works relative to open descriptors, so each
 * step acts on the folder that was opened, even if its path is renamed meanwhile.
 */
#include "ddd/platform/PrivateFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace ddd::platform {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

EntryKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

}  // namespace

std::vector<std::string> privateFolderPlaces() {
    const auto absolute = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr && *value == '/' ? value : "";
    };
    std::vector<std::string> places;
    if (std::string runtime = absolute("XDG_RUNTIME_DIR"); !runtime.empty())
        places.push_back(std::move(runtime));
    std::string temp = absolute("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    // At most one entry precedes this one, so comparing with the front is enough. The comparison
    // is by text: "/tmp" twice gives one place, "/tmp" and "/tmp/" give two.
    if (places.empty() || places.front() != temp) places.push_back(std::move(temp));
    return places;
}

std::string makePrivateFolder(const std::string& prefix) {
    // The list holds at least one place, so front() is valid; mkdtemp then replaces the six X in
    // the string itself.
    std::string pattern = privateFolderPlaces().front() + "/" + prefix + "XXXXXX";
    // mkdtemp creates the folder with mode 0700 and fails when the name exists.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

void removeFolderTree(const std::string& folder) noexcept {
    if (folder.empty()) return;
    std::error_code ec;
    // remove_all removes a link itself, never what it points to.
    std::filesystem::remove_all(folder, ec);
}

int makeOwnerOnlyFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return errno;
    // The umask can only narrow the mode; the owner must still be able to use the folder.
    Fd dir{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0 || ::fchmod(dir.fd, 0700) != 0) {
        // Saved first, because rmdir may overwrite errno.
        const int err = errno;
        ::rmdir(path.c_str());
        return err;
    }
    return 0;
}

int writeNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returns without unlinking: after EEXIST the file at this name belongs to someone else.
    if (fd < 0) return errno;
    int err = 0;
    std::size_t done = 0;
    while (done < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // After EINTR both err and done are unchanged, so the loop writes the same remainder
            // again.
            if (errno != EINTR) err = errno;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // A full disk may only show when the data reaches it.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(path.c_str());
    return err;
}

int entryStatus(const std::filesystem::path& path, EntryKind& kind, std::int64_t& modified) {
    struct stat st {};
    // On failure kind and modified keep the caller's values.
    if (::lstat(path.c_str(), &st) != 0) return errno;
    kind = kindOf(st.st_mode);
    modified = st.st_mtim.tv_sec;
    return 0;
}

int removeFolderWithFile(const std::filesystem::path& folder, std::string_view fileName) {
    const std::filesystem::path parentPath =
        folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
    // The path must end in the folder's own name; with a trailing slash filename() is empty and
    // the openat below fails.
    const std::string name = folder.filename().string();
    Fd parent{::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parent.fd < 0) return errno;
    Fd dir{::openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    // errno is copied into the result before the Fd destructors call close.
    if (dir.fd < 0) return errno;
    const std::string file(fileName);
    struct stat st {};
    if (::fstatat(dir.fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) return ENOTEMPTY;
        if (::unlinkat(dir.fd, file.c_str(), 0) != 0 && errno != ENOENT) return errno;
    } else if (errno != ENOENT) {
        return errno;
    }
    // AT_REMOVEDIR refuses a folder that still has entries; the named file is already gone by
    // then.
    if (::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) != 0) return errno;
    return 0;
}

}  // namespace ddd::platform
