#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/platform/FolderList.h"

// Private folders of the program and their removal. Links are never followed: a link where a
// folder or its file is expected is left alone.
namespace ddd::platform {

// Where private folders go, in order: XDG_RUNTIME_DIR, then TMPDIR, each when it is an
// absolute path, else /tmp; each folder once. New folders go into the first.
std::vector<std::string> privateFolderPlaces();

// A new folder "<prefix>XXXXXX" in the first of privateFolderPlaces(), made with mode 0700 in
// one step; empty when it cannot be made.
std::string makePrivateFolder(const std::string& prefix);

// Removes the folder and everything below it without following a link; errors are ignored.
void removeFolderTree(const std::string& folder) noexcept;

// The functions below answer the errno value (0 for success).

// Creates the folder at exactly this path with owner-only access (0700) in one step; an
// existing name fails with EEXIST and is never reused.
int makeOwnerOnlyFolder(const std::filesystem::path& path);

// Writes the bytes into a new file (created exclusively, never through a link, owner-only),
// flushed to the disk. On failure the file is removed again.
int writeNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// What lies at the path itself (a link is not followed) and when it was last written
// (seconds since 1970).
int entryStatus(const std::filesystem::path& path, EntryKind& kind, std::int64_t& modified);

// Removes the regular file `fileName` inside the folder, then the folder itself. A folder that
// is a link, or that holds anything else, stays (the error is then ELOOP/ENOTDIR or ENOTEMPTY);
// a missing file is no failure.
int removeFolderWithFile(const std::filesystem::path& folder, std::string_view fileName);

}  // namespace ddd::platform
