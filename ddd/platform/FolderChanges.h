#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

// Folder-change notification: one inotify descriptor with a watch per folder, and an event
// descriptor that wakes the waiting thread for its stop. Failures are returned, never thrown.
namespace ddd::platform {

// What a change record says, independent of the kernel's bit values.
enum ChangeFlag : std::uint32_t {
    changeCreated = 1u << 0,
    changeDeleted = 1u << 1,
    changeMovedFrom = 1u << 2,
    changeMovedTo = 1u << 3,
    changeModified = 1u << 4,
    changeClosedWrite = 1u << 5,
    changeAttributes = 1u << 6,
    changeDeletedSelf = 1u << 7,
    changeMovedSelf = 1u << 8,
    changeIsFolder = 1u << 9,
    changeOverflow = 1u << 10,  // the kernel's queue overflowed: changes were lost
    changeIgnored = 1u << 11,   // the watch is gone (folder deleted or unmounted)
    changeUnmounted = 1u << 12,
};

// One change record: the watch it came from (-1 for an overflow), its flags, the cookie that
// pairs a move's two halves, and the name within the watched folder (empty for the folder
// itself).
struct ChangeRecord {
    int watch = -1;
    std::uint32_t flags = 0;
    std::uint32_t cookie = 0;
    std::string name;
};

// The records of a buffer as the kernel writes them; a truncated tail is left out.
std::vector<ChangeRecord> decodeChangeRecords(std::span<const std::uint8_t> bytes);
// The kernel's form of one record (for tests of the decoding).
std::vector<std::uint8_t> encodeChangeRecord(const ChangeRecord& record);

class FolderChanges {
  public:
    FolderChanges() = default;
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;
    ~FolderChanges();

    // Opens both descriptors.
    bool open(std::error_code& ec);
    // Watches one folder (never through a link; only a folder): the watch number, or -1 with
    // the reason (ENOSPC when the user's watch limit is reached). A folder watched already
    // gives its existing number.
    int watchFolder(const std::string& path, std::error_code& ec);
    void unwatch(int watch);

    enum class Wake : std::uint8_t { timeout, changes, stop, failed };
    // Waits for changes or the stop; timeoutMs < 0 waits without limit.
    Wake wait(int timeoutMs, std::error_code& ec);
    // Appends every queued record without blocking; false on a read error.
    bool read(std::vector<ChangeRecord>& out, std::error_code& ec);
    // Wakes a waiting thread for good (safe from any thread).
    void signalStop();

  private:
    int notify_ = -1;
    int stop_ = -1;
    std::vector<std::uint8_t> buffer_;
};

// How a folder's file system stands to change notification.
enum class FileSystemKind : std::uint8_t { local, remote, pseudo, unknown };
FileSystemKind fileSystemKind(const std::string& path);

// The device of a folder (not following a link); false when it is no folder or cannot be read.
bool folderDevice(const std::string& path, std::uint64_t& device);
// The folder's last change (st_mtim) in whole seconds; 0 when it cannot be read.
std::int64_t folderTime(const std::string& path);

}  // namespace ddd::platform
