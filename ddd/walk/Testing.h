#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The walk's process-wide testing state: fault hooks in place of the walker's file-system
// answers, a list of allowed folders that confines every walk, and a folder the folder policy
// treats like the file system's root. Nothing in the program sets any of them; tests do, through
// the scope objects, which restore the previous value when they go.
namespace ddd::walk::testing {

struct Faults {
    // Not 0: opening the listing of this folder fails with that system code.
    std::function<std::uint32_t(const std::filesystem::path& folder)> listFolder;
    // For every opened folder: (entry count, system code); a code that is not 0 makes the
    // listing fail with it once that many entries were read.
    std::function<std::pair<std::uint64_t, std::uint32_t>(const std::filesystem::path& folder)>
        failListingAfter;
    // The file's data is not on the disk.
    std::function<bool(const std::filesystem::path& file)> isNotDownloaded;
    // The file's name counts as invalid.
    std::function<bool(const std::filesystem::path& file)> hasBadName;
    // A folder identity in place of the real one (0: none).
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)> fileIdentity;
};

class ScopedFaults {
  public:
    explicit ScopedFaults(Faults faults);
    ScopedFaults(const ScopedFaults&) = delete;
    ScopedFaults& operator=(const ScopedFaults&) = delete;
    ~ScopedFaults();
};

class ScopedBroadRootOverride {
  public:
    explicit ScopedBroadRootOverride(const std::filesystem::path& path);
    ScopedBroadRootOverride(const ScopedBroadRootOverride&) = delete;
    ScopedBroadRootOverride& operator=(const ScopedBroadRootOverride&) = delete;
    ~ScopedBroadRootOverride();
};

class ScopedAllowedFolders {
  public:
    explicit ScopedAllowedFolders(const std::vector<std::filesystem::path>& folders);
    ScopedAllowedFolders(const ScopedAllowedFolders&) = delete;
    ScopedAllowedFolders& operator=(const ScopedAllowedFolders&) = delete;
    ~ScopedAllowedFolders();
};

void setAllowedFolders(const std::vector<std::filesystem::path>& folders);
std::uint64_t refusedRootCount();

// What a walk reads once at its start.
struct Snapshot {
    std::shared_ptr<const Faults> faults;
    std::vector<std::string> allowedFolders;
};
Snapshot snapshot();
// The broad-root override key (empty: none).
std::string broadRootOverride();
// Counts one refused root.
void countRefusedRoot();

}  // namespace ddd::walk::testing
