#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ddd/platform/FolderList.h"
#include "ddd/walk/Walk.h"

// The folder policy of broad roots: folder-name rules that keep a walk over a whole disk or a
// large folder out of system, program, cache and other users' folders. Pure functions of names;
// only the Trash's places are read from the environment and the disk.
namespace ddd::walk {

// Where a folder stands in the policy; a subfolder's state comes from the verdict on its name.
enum class FolderState : std::uint8_t {
    ordinary = 0,
    driveRoot = 1,  // the file system's root (or the testing override)
    users = 2,      // the folder holding the user profiles ("home" below the root)
    profile = 3,
    appData = 4,
    appDataLocal = 5,
    programData = 6,
    systemVar = 7,  // "var" below the root: its "lib" is the system's
};

struct FolderVerdict {
    bool skip = false;
    FolderState state = FolderState::ordinary;
};

// The verdict on the folder `name` whose parent has state `parent`; `profile` is the own
// profile's folder name (empty: every folder below the users folder is a profile).
FolderVerdict classifyFolder(FolderState parent, std::string_view name, std::string_view profile);

// The file system's root, or the testing override.
bool isBroadRoot(const std::filesystem::path& path);

// The path lies in a folder that the policy skips (from the root down for an absolute path;
// only the names skipped anywhere for a relative one).
bool isPolicySkipped(const std::filesystem::path& path);

// Rules::broad for a broad root, else Rules::none.
Rules broadRootKind(const std::filesystem::path& path);

// The freedesktop Trash, which no walk enters under any rules, whatever folder was chosen: a
// thrown-away file is no download of the office. A Trash is the own data home's "Trash"
// (platform::homeTrashFolder), any ".local/share/Trash", and a file system's ".Trash" and
// ".Trash-<uid>" (taken wherever they stand: copied elsewhere they still hold thrown-away files).
struct TrashPlaces {
    std::string homeKey;      // the own home trash's key, as the environment names it
    std::string homeRealKey;  // the key of its real path, when it exists and differs
    platform::FolderIdentity homeIdentity;
    bool homeFound = false;  // homeIdentity is that of the existing home trash
};

// The places from the environment alone.
TrashPlaces trashPlacesByName();
// The places with the home trash looked up on the disk: its real path and identity (one walk
// takes them once).
TrashPlaces trashPlacesOnDisk();

// The subfolder `name` of the folder `parent` (a path) is a Trash by its name or place.
bool isTrashFolder(const TrashPlaces& trash, std::string_view parent, std::string_view name);
// The path is a Trash or lies inside one, by its names and the home trash's keys.
bool liesInTrash(const TrashPlaces& trash, std::string_view path);

}  // namespace ddd::walk
