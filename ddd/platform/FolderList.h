#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// Folder listings for the folder walk. Every failure is the errno value (0 for success); the
// walk turns it into its own codes. Folders are opened on their parent's descriptor, never
// through a link, so depth costs no long path texts and a renamed parent cannot redirect a walk.
namespace ddd::platform {

// What a listing entry is.
enum class EntryKind : std::uint8_t {
    unknown = 0,  // the file system did not say; ask kindAt
    folder = 1,
    file = 2,   // a regular file
    link = 3,   // a symbolic link
    other = 4,  // a FIFO, a socket or a device: never opened
};

// The identity of an open folder (st_dev, st_ino).
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// An open folder and the path it was opened at, to look at its entries by name: no path text
// is built or looked up for each of them. The descriptor belongs to whoever opened the folder.
struct FolderAt {
    int fd = -1;
    const std::filesystem::path* path = nullptr;
};

// One open folder listing. Moves with its handle; closed on destruction.
class FolderListing {
  public:
    FolderListing() = default;
    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

    // Opens the folder at path (a link at the path itself is followed). Returns errno or 0.
    int open(const std::filesystem::path& path);
    // Opens the subfolder `name` of parent (O_DIRECTORY | O_NOFOLLOW). Returns errno or 0.
    int openChild(const FolderListing& parent, const char* name);

    // The next entry ("." and ".." included). Returns 0 with the name and kind of the entry,
    // 0 with an empty name at the end of the listing, or errno when the listing failed.
    // The name is NUL-terminated (name.data() is a C string) and stays valid until the next
    // call.
    int next(std::string_view& name, EntryKind& kind);

    // The identity of the open folder; false when fstat fails.
    bool identity(FolderIdentity& id) const;

    // The kind of the entry `name` of this folder: with follow, of what a link points to.
    // Returns errno or 0 (a dangling link with follow gives ENOENT).
    int kindAt(const char* name, bool follow, EntryKind& kind) const;

    bool isOpen() const { return dir_ != nullptr; }
    // The open folder's descriptor (-1 when closed), owned by the listing.
    int fd() const;
    void close() noexcept;

  private:
    void* dir_ = nullptr;  // DIR*
};

// The identity of the folder at path (links followed); false on any failure.
bool folderIdentityOf(const std::filesystem::path& path, FolderIdentity& id);

// The text of errno value err (strerror), for diagnostics.
const char* errnoName(int err) noexcept;

}  // namespace ddd::platform
