#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"
#include "ddd/walk/MountInfo.h"
#include "ddd/walk/Walk.h"

// The folders in which downloads are looked for, built from the settings, and the checks that
// decide whether a folder may serve as one.
namespace ddd::app {

enum class ScanRootKind : std::uint8_t { card = 0, vu = 1, finder = 2, own = 3 };

struct ScanRoot {
    std::filesystem::path path;  // as the settings give it
    ScanRootKind kind = ScanRootKind::card;
};

// A local drive for whole-disk scanning: a mount point of a local block-device file system.
struct DriveRoot {
    std::filesystem::path path;
    bool searched = true;  // false for optical media: listed, not walked
};

struct ScanRoots {
    bool wholeDisk = false;
    std::uint64_t cardFolderCount = 0;  // entries of cardRoot, empty ones included
    std::vector<std::filesystem::path> missingCardFolders;
    std::vector<ScanRoot> roots;
    std::vector<DriveRoot> drives;  // only with wholeDisk
};

enum class ScanRootsMode : std::uint8_t { cardsOnly = 0, allFolders = 1, cardsAndFileFolder = 2 };

ScanRoots configuredScanRoots(ScanRootsMode mode, const std::string& filePath);
ScanRoots buildScanRoots(ScanRootsMode mode, const AppSettings& settings,
                         const std::vector<DriveRoot>& drives, const std::string& filePath);
// Appends unless a root with the same path text is present (the first kind stays).
void addScanRoot(std::vector<ScanRoot>& roots, std::filesystem::path path, ScanRootKind kind);

// The drives of this machine, in mount-point order; "/" when none is searched.
std::vector<DriveRoot> driveRoots();
// The drives among these mounts: local block-device file systems (no loop images, no network
// or pseudo file systems, none inside a folder the folder policy skips), one per device and
// folder, optical ones not searched, in mount-point order; "/" when none is searched.
std::vector<DriveRoot> drivesOfMounts(const std::vector<walk::MountEntry>& mounts);

// True when the folder may serve as a scan root; otherwise the German reason, when asked.
bool checkRootFolder(const std::string& folder, std::string* reason = nullptr);
bool isTooLargeFolder(const std::string& folder);
bool isTooLargeReason(const std::string& reason);
// True when the folder may be used; false for an empty path, the root and the home folder or
// a folder above it, with the reason when asked. The folder is compared as given.
bool refuseBroadFolder(const std::filesystem::path& folder, std::string* reason = nullptr);
// True when b is a itself or one of its ancestors (elements compared exactly, empty ones
// passed over).
bool isPathPrefix(const std::filesystem::path& a, const std::filesystem::path& b);
// True when the path is the folder or lies inside it, compared lexically.
bool isSameOrInside(const std::string& folder, const std::string& path);

// The walk roots of scan roots: the roots in order (broad at the root, else skipCommon), then
// the searched drives as broad sweep roots.
std::vector<walk::Root> walkRootsOf(const ScanRoots& scanRoots);

// Removes the given too-large texts from the remembered finder folders; writes the settings only
// when something was removed. removed and kept receive the counts.
bool dropTooLargeFinderRootsInSettings(const std::vector<std::string>& tooLarge,
                                       std::uint64_t& removed, std::uint64_t& kept);
// The change function behind it.
std::function<bool(AppSettings&)> dropTooLargeFinderRoots(const std::vector<std::string>& tooLarge,
                                                          std::uint64_t& removed,
                                                          std::uint64_t& kept);

}  // namespace ddd::app
