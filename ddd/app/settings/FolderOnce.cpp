/*
 * Adds a folder without creating overlap: the check against the listed parents runs first, so the
 * erase can only remove real subfolders, not an equal entry.
 */
#include "ddd/app/settings/FolderOnce.h"

#include <algorithm>

#include "ddd/app/settings/ScanRoots.h"

namespace ddd::app {

bool addFolderOnce(std::vector<std::string>& folders, const std::string& folder) {
    for (const std::string& listed : folders) {
        if (isSameOrInside(listed, folder)) return false;
    }
    std::erase_if(folders, [&](const std::string& listed) { return isSameOrInside(folder, listed); });
    folders.push_back(folder);
    return true;
}

}  // namespace ddd::app
