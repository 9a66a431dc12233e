#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace ddd::platform {

// An exclusive advisory lock on a lock file, shared with other processes (and with other
// FileLock objects of this process) that lock the same file. Held until release() or
// destruction. The lock file is created when missing (owner-only access) and never removed,
// so every process always locks the same file.
class FileLock {
  public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Waits until the lock is held; false with the reason in ec when the lock file cannot be
    // opened or locked. A lock already held by this object is released first.
    bool acquire(const std::filesystem::path& lockFile, std::error_code& ec);
    // Takes the lock only when no one holds it, for a run that owns a folder while it lasts:
    // busy when another holder (of this process or another) has it, with the note it wrote into
    // the file in `holder` (a note ends in a line break: one just being written is waited for
    // a short while); failed with the reason in ec when the lock file cannot be made or
    // locked. Once held, the file holds `note`, and release() removes it, so a finished run
    // leaves no trace; a file left by a holder that ended without releasing (a killed process
    // frees its lock) is taken over, also when another user made it.
    enum class Try { held, busy, failed };
    Try tryAcquire(const std::filesystem::path& lockFile, const std::string& note, std::string& holder,
                   std::error_code& ec);
    void release() noexcept;
    bool held() const noexcept { return fd_ >= 0; }
    // Whether `path` still leads to the held lock file: false once the file, or a folder above
    // it, was moved, removed or replaced by another of its name, and when nothing is held.
    bool isFileAt(const std::filesystem::path& path) const noexcept;
    // Whether the entry `name` of the open folder `folderFd` is the held lock file.
    bool isFileIn(int folderFd, const char* name) const noexcept;

  private:
    int fd_ = -1;
    std::filesystem::path removeOnRelease_;
    int folderFd_ = -1;  // the folder the lock file was made in (O_PATH), or -1
};

}  // namespace ddd::platform
