#pragma once

// A folder a run holds, moved away while the run writes into it, in each way a user or another
// program can: replaced by a link to an unrelated folder, the folder above it renamed, or moved
// and an empty folder made under its name. The tests of the held-folder runs take each case.

#include <filesystem>

namespace ddd::testing {

enum class FolderSwap { linkToOther, parentRenamed, madeAgain };

struct FolderSwapCase {
    FolderSwap swap;
    const char* name;
};
inline constexpr FolderSwapCase kFolderSwaps[] = {
    {FolderSwap::linkToOther, "replaced by a link to an unrelated folder"},
    {FolderSwap::parentRenamed, "its parent renamed"},
    {FolderSwap::madeAgain, "moved, and an empty folder made under its name"}};

// Moves `folder` away as the case says (`other` is the unrelated folder a link leads to); where
// the folder is now: beside it as "<name>-weg", or below "<parent>-alt".
std::filesystem::path swapFolderAway(FolderSwap swap, const std::filesystem::path& folder,
                                     const std::filesystem::path& other);

}  // namespace ddd::testing
