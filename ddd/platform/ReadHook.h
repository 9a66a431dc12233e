#pragma once

#include <filesystem>
#include <functional>

// The file-reading seam's testing hook: a function called with the path, on the reading thread,
// before a file is opened for reading (InputFile, behind every whole-file read). Nothing in the
// program sets it; a test does through the scope object, to learn which thread reads a download
// or to hold a read while it checks that the window still answers.
namespace ddd::platform::testing {

using ReadHook = std::function<void(const std::filesystem::path& path)>;

class ScopedReadHook {
  public:
    explicit ScopedReadHook(ReadHook hook);
    ScopedReadHook(const ScopedReadHook&) = delete;
    ScopedReadHook& operator=(const ScopedReadHook&) = delete;
    ~ScopedReadHook();
};

// Calls the hook when one is set; one atomic load otherwise.
void beforeRead(const std::filesystem::path& path);

}  // namespace ddd::platform::testing
