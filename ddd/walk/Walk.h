#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "ddd/platform/FolderList.h"
#include "ddd/walk/Summary.h"

// The folder walk: the one way the system looks for download files on disk.
namespace ddd::walk {

// The folder-rule kind of a root.
enum class Rules : std::uint8_t {
    none = 0,          // every subfolder is offered to the walk
    skipCommon = 1,    // the names skipped anywhere are skipped at every level
    broad = 2,         // the broad-root policy below the file system's root
    broadOwnUser = 3,  // as broad, and below the users folder only the own profile and Public
};

struct Root {
    std::filesystem::path path;
    Rules rules = Rules::none;
    // A sweep root (a whole drive): walked after the folder roots, never entering a folder
    // root of the same walk nor a mount point below it.
    bool sweep = false;
};

struct Options {
    std::vector<Root> roots;
    bool allExtensions = false;    // all twelve download extensions, else only ".ddd"
    bool skipAppleDouble = false;  // "._" companions starting 00 05 16 07 are not handed over
    // Names that are no valid UTF-8 are entered and handed over like any other, for a caller that
    // takes a file by its bytes alone (the sync copies it under the same bytes); otherwise such a
    // file is counted in filesBadName and listed, such a folder is not entered.
    bool anyNames = false;
    std::function<bool(const std::filesystem::path&)> enterFolder;  // may be empty
    // Called with each folder whose listing was read to its end; may be empty.
    std::function<void(const std::filesystem::path&)> folderListed;
    std::uint64_t maxErrors = 20;
    std::uint32_t maxDepth = 256;
    std::uint32_t maxPathChars = 32000;

    Options() = default;
    Options(std::vector<Root> rootList, bool tachoDefaults)
        : roots(std::move(rootList)),
          allExtensions(tachoDefaults),
          skipAppleDouble(tachoDefaults) {}
};

// Handed to the file callback; the path, the folder and the name are valid only during the call.
struct FileEntry {
    const std::filesystem::path* path = nullptr;
    platform::FolderAt folder;  // the open folder the file lies in
    std::string_view name;      // the file's name in it, NUL-terminated
    std::uint64_t rootIndex = 0;
    bool notDownloaded = false;
    bool sweep = false;
};

// Handed to the progress callback: running totals over the roots walked so far.
struct Progress {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t tachoFiles = 0;
    const std::filesystem::path* folder = nullptr;
};

using FileCallback = std::function<void(const FileEntry&)>;
using ProgressCallback = std::function<bool(const Progress&)>;

// Walks the roots on the calling thread, calling both callbacks (either may be empty) on it.
// A progress callback answering false stops the walk. Never fails for a file-system condition.
Summary walkRoots(const Options& options, const FileCallback& onFile,
                  const ProgressCallback& progress);

// True for the codes of a drive without a medium or not ready.
bool isDriveNotReady(std::uint32_t code);
// True for the codes of an unrecognised or locked volume.
bool isVolumeUnreadable(std::uint32_t code);

// The walk's system code of an errno value: ENOENT 3, ENOTDIR 267, EACCES/EPERM 5,
// ENAMETOOLONG 206, ELOOP 1921, ENOMEDIUM 1112, ENXIO/ENODEV 21, EIO 1117, EMFILE/ENFILE 4,
// ENOMEM 8; any other value 31, with a diagnostic line naming it.
std::uint32_t systemCodeOfErrno(int err);

// The code of an invalid name and of a folder beyond the depth or path limit.
inline constexpr std::uint32_t kCodeInvalidName = 123;
inline constexpr std::uint32_t kCodeTooLong = 206;
// The code of a root outside the testing state's allowed folders.
inline constexpr std::uint32_t kCodeRefusedRoot = 0x20000001;

// True when the name is one of the download extensions (".ddd" only unless allExtensions),
// ASCII case ignored; a name whose only dot is its first byte is none.
bool isDownloadName(std::string_view name, bool allExtensions);

}  // namespace ddd::walk
