/*
 * Adds a candidate folder to a list unless its normalised display form is already among the list's
 * keys.
 */
#include "ddd/app/search/UniqueFolderList.h"

#include <filesystem>

#include "ddd/walk/PathText.h"

namespace ddd::app {

void uniqueFolderList(UniqueFolders& list, const std::string& path, const std::string& kind,
                      bool splitSubfolders, bool configured) {
    if (path.empty()) return;
    std::string key = walk::displayPath(std::filesystem::path(path).lexically_normal());
    // The insertion both tests and records the key, so a repeat leaves the list unchanged.
    if (!list.keys.insert(std::move(key)).second) return;
    list.places.push_back(SetupPlace{path, kind, splitSubfolders, configured});
}

}  // namespace ddd::app
