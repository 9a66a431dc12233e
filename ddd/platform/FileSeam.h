#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "ddd/platform/FolderList.h"

// The file steps of the tools that copy, move and trash downloads (sort, sync, duplicate trash
// run), behind one small interface so that a test can fail any step or change the disk between
// two steps. The system's implementation never follows a link when it creates or removes.
namespace ddd::platform {

struct FileState {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    bool link = false;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;  // nanoseconds since 1970
    std::int64_t ctimeNs = 0;  // the inode's change time, nanoseconds since 1970
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Same size, modification time and file: the file was not replaced or rewritten since.
bool sameVersion(const FileState& a, const FileState& b);

class FileSeam {
  public:
    virtual ~FileSeam() = default;
    // The whole regular file, up to limit bytes (larger: errc::file_too_large).
    virtual bool read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                      std::error_code& ec, std::uint64_t limit);
    // Creates `path` exclusively (never through a link), writes the bytes, gives it the
    // modification time (a negative one leaves the time of the write) and closes it; removes it
    // again on any failure.
    virtual bool writeNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                          std::int64_t mtimeNs, std::error_code& ec);
    // Flushes the file system that holds the folder (all files written into it so far).
    virtual bool flushFileSystem(const std::filesystem::path& folder, std::error_code& ec);
    // Renames without ever replacing an existing name (EEXIST then).
    virtual bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& ec);
    // Removes one file entry (a link itself, never its target; never a folder).
    virtual bool remove(const std::filesystem::path& path, std::error_code& ec);
    // The entry itself (a link is reported as a link). No entry: exists false, ec clear.
    virtual FileState status(const std::filesystem::path& path, std::error_code& ec);
    // The entry as a source of content: a link answers its target's state with `link` set (a
    // broken link: not existing); any other entry as `status`.
    virtual FileState contentStatus(const std::filesystem::path& path, std::error_code& ec);
    // As `status` and `contentStatus` of `*folder.path / name`, the name (NUL-terminated, no
    // folder in it) looked up in the open folder.
    virtual FileState statusIn(const FolderAt& folder, const char* name, std::error_code& ec);
    virtual FileState contentStatusIn(const FolderAt& folder, const char* name, std::error_code& ec);
    // The writing steps on `folder.fd` (the names NUL-terminated, no folder in them): whatever
    // the folder's path leads to meanwhile, they act in the folder that was opened.
    virtual bool writeNewIn(const FolderAt& folder, const char* name, std::span<const std::uint8_t> bytes,
                            std::int64_t mtimeNs, std::error_code& ec);
    virtual bool flushFileSystemIn(const FolderAt& folder, std::error_code& ec);
    virtual bool renameNoReplaceIn(const FolderAt& folder, const char* from, const char* to, std::error_code& ec);
    // Renames in the folder, replacing a file under `to` (a name the user chose to replace).
    virtual bool renameIn(const FolderAt& folder, const char* from, const char* to, std::error_code& ec);
    virtual bool removeIn(const FolderAt& folder, const char* name, std::error_code& ec);
    // Creates the folder with its missing parents.
    virtual bool makeFolders(const std::filesystem::path& folder, std::error_code& ec);
    // Creates the folder `name` in the open folder; one already there (of any kind) is no failure:
    // opening it as a folder tells.
    virtual bool makeFolderIn(const FolderAt& folder, const char* name, std::error_code& ec);
};

// The system's file steps.
FileSeam& systemFileSeam();

// A name for a file being placed in a folder: hidden, ending ".part" (no download extension, so
// no walk reports it), carrying the writer's process id, unique by a random part.
std::filesystem::path placingName(const std::filesystem::path& folder);

// Whether the name is of the placing form: a file being placed, never a download.
bool isPlacingName(std::string_view name);
// Removes the placing file `name` in the folder when its writer no longer runs and it is a
// regular file (as `removeStalePlacings` does for every such name of a folder).
void removeStalePlacing(const std::filesystem::path& folder, std::string_view name);

// Removes the placing files in the folder (not below it) whose writer no longer runs: what a
// run that was killed left behind. Only regular files of the placing form are touched; a name
// without a process id is left alone, since its writer cannot be told. The count removed.
std::uint64_t removeStalePlacings(const std::filesystem::path& folder);

}  // namespace ddd::platform
