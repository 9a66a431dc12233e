#pragma once

#include <string>
#include <vector>

namespace ddd::app {

// Adds the folder to a list of folders searched with their subfolders unless a listed folder
// covers it (the same folder or one above it); folders below the new one leave the list. True
// when it was added.
bool addFolderOnce(std::vector<std::string>& folders, const std::string& folder);

}  // namespace ddd::app
