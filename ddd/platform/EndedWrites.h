#pragma once

// What writers of this program that were stopped (killed, a power cut) left beside their targets:
// temporary files under their own name patterns, private folders. Each such name carries its
// writer's process id, and a writer holds a lock on its temporary file while it writes, so a later
// run removes only what an ended writer left: never a file another live writer (of this or another
// process, or of another computer on a shared folder) is writing, never through a link, never a
// name of another pattern or another user's file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace ddd::platform {

// Whether the writer of this process id has ended: not this process, and no process of that id
// runs (an id of 0 or less is no writer that can be told and counts as running).
bool writerEnded(std::int64_t pid);

// Takes the lock that marks an open temporary file as being written; held until the file is closed.
// A file system without locks takes none: the process id in the name is then the only mark.
void holdWhileWriting(int fd) noexcept;

// Removes the regular files directly in `folder` (not below it) for whose name `ended` answers
// true, that belong to this user and that no process holds locked. The folder itself is never
// followed through a link. The number removed; errors leave the file.
std::uint64_t removeEndedWrites(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& ended);
// The same in the open folder `folderFd`.
std::uint64_t removeEndedWritesIn(int folderFd, const std::function<bool(std::string_view name)>& ended);

// Removes the folders directly in `folder` for whose name `ended` answers true, with everything in
// them, when they belong to this user and are no link. The number removed.
std::uint64_t removeEndedFolders(const std::filesystem::path& folder,
                                 const std::function<bool(std::string_view name)>& ended);

// The process id a name carries as the digits that follow `prefix` up to `end` (the character after
// them); none when the name has no such digits (1 to 10 of them).
std::optional<std::int64_t> pidAfter(std::string_view name, std::string_view prefix, char end);

}  // namespace ddd::platform
