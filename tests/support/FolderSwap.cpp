/*
 * Moves a folder aside by renaming, then leaves its old path missing, linked elsewhere or empty,
 * as the case asks.
 */
#include "tests/support/FolderSwap.h"

namespace ddd::testing {

std::filesystem::path swapFolderAway(FolderSwap swap, const std::filesystem::path& folder,
                                     const std::filesystem::path& other) {
    namespace fs = std::filesystem;
    const fs::path parent = folder.parent_path();
    if (swap == FolderSwap::parentRenamed) {
        const fs::path renamed = parent.string() + "-alt";
        fs::rename(parent, renamed);
        return renamed / folder.filename();
    }
    // The rename has to come first, since it frees the name for the link or new folder. The path
    // must not end in a separator, or the suffix would name a child.
    const fs::path held = folder.string() + "-weg";
    fs::rename(folder, held);
    if (swap == FolderSwap::linkToOther) {
        fs::create_directory_symlink(other, folder);
    } else {
        fs::create_directory(folder);
    }
    return held;
}

}  // namespace ddd::testing
