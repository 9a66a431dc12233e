#pragma once

#include <filesystem>
#include <functional>
#include <map>

#include "ddd/platform/FileSeam.h"

// The file steps of the sort and the sync with faults on demand: the Nth call of a step fails
// with a chosen error, and a hook may change the disk right before any step.
namespace ddd::testing {

enum class FileStep { read, writeNew, flushFileSystem, rename, remove, status };

class FaultSeam : public platform::FileSeam {
  public:
    struct Fault {
        FileStep step;
        int call;  // 1-based
        int error;
    };
    std::vector<Fault> faults;
    // Called before each step with the step, its path and the step's call number.
    std::function<void(FileStep, const std::filesystem::path&, int)> before;
    // Called after a rename that succeeded.
    std::function<void(const std::filesystem::path&)> afterRename;

    bool read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
              std::error_code& ec, std::uint64_t limit) override;
    bool writeNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                  std::int64_t mtimeNs, std::error_code& ec) override;
    bool flushFileSystem(const std::filesystem::path& folder, std::error_code& ec) override;
    bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::error_code& ec) override;
    bool remove(const std::filesystem::path& path, std::error_code& ec) override;
    platform::FileState status(const std::filesystem::path& path, std::error_code& ec) override;
    platform::FileState statusIn(const platform::FolderAt& folder, const char* name, std::error_code& ec) override;
    // The steps on an open folder count and fail as the steps on its path and name.
    bool writeNewIn(const platform::FolderAt& folder, const char* name, std::span<const std::uint8_t> bytes,
                    std::int64_t mtimeNs, std::error_code& ec) override;
    bool flushFileSystemIn(const platform::FolderAt& folder, std::error_code& ec) override;
    bool renameNoReplaceIn(const platform::FolderAt& folder, const char* from, const char* to,
                           std::error_code& ec) override;
    bool removeIn(const platform::FolderAt& folder, const char* name, std::error_code& ec) override;

  private:
    // Counts the call; true when it is to fail (ec set).
    bool fails(FileStep step, const std::filesystem::path& path, std::error_code& ec);
    std::map<FileStep, int> calls_;
};

}  // namespace ddd::testing
