#pragma once

#include <filesystem>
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
    void release() noexcept;
    bool held() const noexcept { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace ddd::platform
