#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddd/platform/FileStatus.h"

// File identity as the archive compares it, the conversions between paths and archive keys,
// and the test whether an archived file is gone.
namespace ddd::archive {

// A file as the archive remembers it, its mark: entries are fresh only while all five words
// match. The change time is in it because a rewrite in place keeps size, device and inode, and
// the modification time can be put back (a restore, a copy that keeps times); the change time
// cannot be set by the user, so no rewrite keeps the mark.
struct FileStat {
    std::uint64_t size = 0;
    std::int64_t lastWrite = 0;  // 100-ns ticks since 1601-01-01 UTC
    std::int64_t identity1 = 0;  // the device
    std::uint64_t identity2 = 0;  // the inode
    std::int64_t changed = 0;    // the change time (st_ctim), the same ticks as lastWrite
    // When the mark was taken (the coarse clock, the same ticks); 0 when unknown. Not part of
    // the mark: it tells whether the mark can be trusted (settled), never compared or stored.
    std::int64_t seen = 0;

    friend bool operator==(const FileStat& a, const FileStat& b) {
        return a.size == b.size && a.lastWrite == b.lastWrite && a.identity1 == b.identity1 &&
               a.identity2 == b.identity2 && a.changed == b.changed;
    }
};

// The file's mark: size, last-write and change time, identity; none when the file cannot be
// queried.
std::optional<FileStat> statFile(const std::filesystem::path& path);
// The same from a status at hand (as the open of a read gave it).
FileStat fileStatOf(const platform::FileStatus& status);

// Whether a mark can be trusted: its change time lies clearly before the moment it was taken.
// The system stamps change times from a coarse clock, so a rewrite in place right after the
// mark, within the tick of its change time, could leave every word of the mark as it was (as
// version-control indexes call it, "racily clean"). A margin of two ticks (at least 10 ms)
// covers that; a change time in whole hundredths of a second comes from a file system with
// coarse stamps (FAT keeps two seconds), which gets two seconds more. A file changed just now
// is read afresh next time instead of trusted.
bool settled(const FileStat& mark);

// The mark to keep facts of a file under whose own mark is not settled: no file has it (its change
// time would lie in 1601), so the next look at the file reads it again, while a lookup by name
// alone (the finder's live index) still finds the facts.
FileStat unsettledMark(FileStat mark);

// Facts of a file are kept under a mark taken before its bytes were read, and only while the
// file still has it once they were read: a file rewritten meanwhile keeps nothing, and is read
// again next time. True when the mark is settled and the file at the path has it now.
bool stillMarked(const std::filesystem::path& path, const FileStat& mark);

bool isDirectory(const std::filesystem::path& path);

// A path's key text (its bytes) and back. Text that is not valid UTF-8 throws
// std::filesystem::filesystem_error (illegal byte sequence), either way.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path utf8ToPath(const std::string& text);

// True when the key lies strictly inside the folder (exact bytes; a separator follows).
bool isUnder(const std::string& key, const std::string& folder);

// Tells whether an archived file is gone rather than offline. It is gone only when the file is
// absent and either its folder answers and lies on the file system recorded for the file, or
// that file system is mounted now at a mount point above the file. A folder or file that
// answers anything but "not there" (access denied, an I/O error, a stale handle) keeps the
// file, and so does a file system that is not mounted now (an unplugged stick's mount point
// looks empty or missing). Without a recorded file system only an answering folder can tell.
// One answer per folder and one mount table are kept for the life of the probe.
struct GoneProbe {
    struct Folder {
        int error = 0;            // 0 when it opens, else an errno value
        std::uint64_t device = 0;  // its file system, when it opens
    };
    std::unordered_map<std::string, Folder> folders;
    // Opens a folder: 0 when it opens, else an errno value. The system's by default.
    std::function<int(const std::filesystem::path&)> folderTest;
    // The mounted file systems as (device, mount point); read from the system when first needed.
    std::optional<std::vector<std::pair<std::uint64_t, std::string>>> mounts;

    bool operator()(const std::string& key, std::optional<std::uint64_t> recordedDevice = std::nullopt);

  private:
    bool mountedAbove(std::uint64_t device, const std::string& key);
};

}  // namespace ddd::archive
