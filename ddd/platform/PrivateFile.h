#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Small private files that pass between processes of one user: written once with exclusive
// creation, looked at without following links, read without blocking on anything but a
// regular file.
namespace ddd::platform {

// Creates the file (never through a link, failing when the name exists) with the permission
// bits 0600 and writes the bytes in pieces of at most 1 MiB. 0 on success; otherwise the errno
// of the failed step, and a file this call created is removed again.
int createPrivateFile(const std::filesystem::path& path, std::string_view bytes) noexcept;

// What lookAtEntry found; its own name beside the folder listing's EntryKind, whose kinds differ.
enum class EntryInfoKind : std::uint8_t { missing, regular, link, other };

struct EntryInfo {
    EntryInfoKind kind = EntryInfoKind::missing;
    std::uint64_t size = 0;
    std::int64_t writeSeconds = 0;  // last write (st_mtim), whole seconds
};

// The entry itself, links not followed. 0 with the info filled; ENOENT gives kind missing.
int lookAtEntry(const std::filesystem::path& path, EntryInfo& info) noexcept;

// Reads a regular file of at most maxBytes, opened without following a link and without
// blocking; the open descriptor is checked again, so a name swapped for a FIFO or a link
// in between reads nothing. 0 with the bytes, else an errno (EFBIG when it is larger).
int readPrivateFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& bytes);

// Removes the entry (a link itself, never its target); false when that failed.
bool removeEntry(const std::filesystem::path& path) noexcept;

}  // namespace ddd::platform
