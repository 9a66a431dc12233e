#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "ddd/platform/FileStatus.h"

namespace ddd::platform {

// A regular file opened for sequential reading. Anything else (a folder, a FIFO, a device) is
// refused without reading from it, so that opening never blocks. Failures carry the
// operating system's error code (errno) in the system category. Closed on destruction.
class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens the file; false with the reason in ec when it cannot be opened or is no regular
    // file (a folder gives EISDIR, any other kind EINVAL).
    bool open(const std::filesystem::path& path, std::error_code& ec);

    // The file's current size in bytes; false with the reason in ec.
    bool size(std::uint64_t& bytes, std::error_code& ec) const;
    // Its status when it was opened: the one the open checked (no further system call).
    const FileStatus& statusAtOpen() const { return statusAtOpen_; }

    // Reads up to maxBytes into buffer; returns the count read (0 at the end of the file), or
    // -1 with the reason in ec. Interrupted reads are retried.
    std::int64_t read(void* buffer, std::size_t maxBytes, std::error_code& ec);

    void close() noexcept;

  private:
    int fd_ = -1;
    FileStatus statusAtOpen_;
};

}  // namespace ddd::platform
