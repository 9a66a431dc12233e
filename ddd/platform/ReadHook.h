#pragma once

#include <filesystem>
#include <functional>

// The file-reading seam's testing hooks: functions called with the path, on the reading thread,
// before a file is opened for reading (InputFile, behind every whole-file read) and after a
// whole-file read got its last byte. Nothing in the program sets them; a test does through the
// scope object, to learn which thread reads a download, to hold a read while it checks that the
// window still answers, or to change a file between the moments a reader looks at it.
namespace ddd::platform::testing {

using ReadHook = std::function<void(const std::filesystem::path& path)>;

class ScopedReadHook {
  public:
    explicit ScopedReadHook(ReadHook hook);
    // `before` as above (may be empty); `after` once a whole-file read has all its bytes.
    ScopedReadHook(ReadHook before, ReadHook after);
    ScopedReadHook(const ScopedReadHook&) = delete;
    ScopedReadHook& operator=(const ScopedReadHook&) = delete;
    ~ScopedReadHook();
};

// A function called with the path before the export of all drivers writes one of its files
// (a table, a listing, its mark), on the writing thread: a test moves the folder right there.
class ScopedWriteHook {
  public:
    explicit ScopedWriteHook(ReadHook hook);
    ScopedWriteHook(const ScopedWriteHook&) = delete;
    ScopedWriteHook& operator=(const ScopedWriteHook&) = delete;
    ~ScopedWriteHook();
};

// Call the hook of their moment when one is set; one atomic load otherwise.
void beforeRead(const std::filesystem::path& path);
void afterRead(const std::filesystem::path& path);
void beforeWrite(const std::filesystem::path& path);

}  // namespace ddd::platform::testing
