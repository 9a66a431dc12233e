#pragma once

#include <filesystem>

// The desktop's Trash folder (the shared layout file managers use: files/ and info/) as the recycle bin.
namespace ddd::platform {

// Moves one regular file into a Trash by a rename: the home trash when it lies on the file's
// file system, else the file system's shared "$top/.Trash/$uid" (only a real folder with the
// sticky bit) or its own "$top/.Trash-$uid". The ".trashinfo" record is written (exclusively)
// before the rename. Never copies and never deletes: when no trash can take the file by a
// rename, the answer is false and the file stays. True only when the file is gone from its
// place and lies in the trash's "files" folder. Folders and links are refused.
bool moveToRecycleBin(const std::filesystem::path& path);

}  // namespace ddd::platform
