/*
 * Opens folders as directory streams, steps through their entries and reports what the entries
 * are, with errno values as results. Both ways of opening go through adopt, which turns a
 * descriptor into the stream that next, fd, identity and kindAt work on. next takes a kind from
 * the listing itself, while kindAt looks the entry up by name.
 */
#include "ddd/platform/FolderList.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ddd::platform {

namespace {

DIR* asDir(void* dir) { return static_cast<DIR*>(dir); }

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

EntryKind kindOfType(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return EntryKind::folder;
        case DT_REG:
            return EntryKind::file;
        case DT_LNK:
            return EntryKind::link;
        case DT_UNKNOWN:
            return EntryKind::unknown;
        default:
            return EntryKind::other;
    }
}

// Wraps a folder descriptor into a listing; closes the descriptor when that fails.
int adopt(int fd, void*& dir) {
    // Callers pass the result of open or openat with no call in between, so errno still holds that
    // call's error.
    if (fd < 0) return errno;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        // Saved first because close may change errno.
        const int err = errno;
        ::close(fd);
        return err;
    }
    dir = d;
    return 0;
}

}  // namespace

FolderListing::FolderListing(FolderListing&& other) noexcept : dir_(other.dir_) {
    other.dir_ = nullptr;
}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        close();
        dir_ = other.dir_;
        other.dir_ = nullptr;
    }
    return *this;
}

FolderListing::~FolderListing() { close(); }

void FolderListing::close() noexcept {
    if (dir_ != nullptr) ::closedir(asDir(dir_));
    dir_ = nullptr;
}

int FolderListing::open(const std::filesystem::path& path) {
    // The old listing goes first, so a failed open leaves this object closed, not on the previous
    // folder.
    close();
    return adopt(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY), dir_);
}

int FolderListing::openChild(const FolderListing& parent, const char* name) {
    close();
    // Passing the listing itself as its own parent also ends here, since close() has just cleared
    // dir_.
    if (parent.dir_ == nullptr) return EBADF;
    const int fd = ::openat(::dirfd(asDir(parent.dir_)), name,
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    return adopt(fd, dir_);
}

int FolderListing::next(std::string_view& name, EntryKind& kind) {
    name = {};
    if (dir_ == nullptr) return EBADF;
    // readdir returns null both at the end and on failure, and sets errno only on failure. Zeroed
    // here, errno tells the two apart: null with errno 0 returns 0 and the empty name, and kind
    // stays untouched.
    errno = 0;
    const dirent* entry = ::readdir(asDir(dir_));
    if (entry == nullptr) return errno;
    name = entry->d_name;
    kind = kindOfType(entry->d_type);
    return 0;
}

int FolderListing::fd() const { return dir_ == nullptr ? -1 : ::dirfd(asDir(dir_)); }

bool FolderListing::identity(FolderIdentity& id) const {
    struct stat st {};
    if (dir_ == nullptr || ::fstat(::dirfd(asDir(dir_)), &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

int FolderListing::kindAt(const char* name, bool follow, EntryKind& kind) const {
    if (dir_ == nullptr) return EBADF;
    struct stat st {};
    if (::fstatat(::dirfd(asDir(dir_)), name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    kind = kindOfMode(st.st_mode);
    return 0;
}

bool folderIdentityOf(const std::filesystem::path& path, FolderIdentity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// The text is untranslated, and null for a number glibc does not know.
const char* errnoName(int err) noexcept { return ::strerrordesc_np(err); }

}  // namespace ddd::platform
