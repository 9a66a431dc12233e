#pragma once

#include <string>

namespace ddd::platform {

// A new folder "<prefix>XXXXXX" below the user's runtime folder (XDG_RUNTIME_DIR when set, else
// TMPDIR, else /tmp), made with mode 0700 in one step; empty when it cannot be made.
std::string makePrivateFolder(const std::string& prefix);

// Removes the folder and everything below it without following a link; errors are ignored.
void removeFolderTree(const std::string& folder) noexcept;

}  // namespace ddd::platform
