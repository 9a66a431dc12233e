#pragma once

// A list of candidate folders in which no folder occurs twice, however its path was written:
// the first time a folder is named wins, with its kind and flags.

#include <set>
#include <string>
#include <vector>

#include "ddd/app/search/SetupScan.h"

namespace ddd::app {

// The list being built: the keys seen so far and the places in order.
struct UniqueFolders {
    std::set<std::string> keys;
    std::vector<SetupPlace> places;
};

// Appends the place unless its key (the path's lexically normal display form, compared byte for
// byte) was seen before; an empty path adds nothing. The place keeps the path as given.
void uniqueFolderList(UniqueFolders& list, const std::string& path, const std::string& kind,
                      bool splitSubfolders, bool configured);

}  // namespace ddd::app
