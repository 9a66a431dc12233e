#pragma once

#include <filesystem>
#include <string_view>

namespace ddd::testing {

// A fresh empty folder below the system's temporary folder, removed with its contents when
// the object goes away.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

    // Writes a file of the given bytes below the folder (making its folders) and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

}  // namespace ddd::testing
