#pragma once

#include <string>
#include <vector>

// Folder looks and the path tests of the live index. Paths are native "/" texts compared byte
// for byte; trailing separators are ignored and "/" keeps its own.
namespace ddd::finder {

// One folder to look at again.
struct FolderLook {
    std::string path;
    bool recursive = false;             // the folder with all its subfolders
    std::vector<std::string> excluded;  // folders inside path the look leaves alone
};

// The watched area.
struct FolderLists {
    std::vector<std::string> roots;      // searched with subfolders
    std::vector<std::string> flatRoots;  // searched without subfolders
    // The card, vehicle-unit and finder folders of the settings: below a broad root they stay
    // watched where the folder policy would hide a folder above them.
    std::vector<std::string> configuredFolders;
};

bool samePath(const std::string& a, const std::string& b);
// path lies strictly inside folder.
bool isInside(const std::string& path, const std::string& folder);
// path lies directly in folder (no folder level between).
bool isDirectlyIn(const std::string& path, const std::string& folder);
// The key under which the live index keeps a file.
std::string pathKey(const std::string& text);
// The parent folder's text; empty when there is none to take.
std::string parentFolder(const std::string& text);
// The folder lies within the watched area, in no Trash, and the folder policy does not hide it.
bool isWatchedPath(const FolderLists& lists, const std::string& folder);
// Adds the look unless an existing one covers it; a recursive look replaces those it covers.
void addLook(std::vector<FolderLook>& looks, FolderLook look);

}  // namespace ddd::finder
