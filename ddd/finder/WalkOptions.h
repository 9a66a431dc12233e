#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ddd/walk/Summary.h"
#include "ddd/walk/Walk.h"

// What passes between the finder's folder walk and its file readers.
namespace ddd::finder {

// The options of one folder scan.
struct FinderWalkOptions {
    bool recursive = true;
    // Further folders of the same scan; those inside a broad root become roots of their own.
    std::vector<std::string> otherRoots;
    walk::ProgressCallback walkProgress;  // false cancels; may be empty
    std::function<bool(const std::filesystem::path&)> enterFolder;  // recursive only; may be empty
    bool maintainArchive = false;
    bool saveSections = false;
};

// Progress of the file reading: steps done and steps in all (3 per file); false cancels.
using ReadProgress = std::function<bool(std::int32_t done, std::int32_t total)>;

namespace detail {

// The files one walk found, in walk order; paths, texts, notDownloaded and keyOf run in
// parallel. keyOf points into keys, whose nodes never move, so the record is filled in place.
struct WalkedFiles {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> notDownloaded;
    std::unordered_set<std::string> keys;  // archive mode only
    std::vector<const std::string*> keyOf;  // archive mode only
    // The folders whose listing was read to its end, as path texts without a trailing "/":
    // files stored under them that the walk did not meet may be gone.
    std::unordered_set<std::string> listedFolders;
    walk::Summary walk;
    std::vector<walk::Rules> rootKinds;  // the folder-rule kind of each walk root

    WalkedFiles() = default;
    WalkedFiles(const WalkedFiles&) = delete;
    WalkedFiles& operator=(const WalkedFiles&) = delete;
};

// Walks one folder under the options into walked (keys kept in archive mode).
void walkTachoFiles(const std::string& folder, const FinderWalkOptions& options, bool archiveMode,
                    WalkedFiles& walked);

}  // namespace detail

}  // namespace ddd::finder
