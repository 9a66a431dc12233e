#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ddd/walk/Walk.h"

namespace ddd {

// What a download walk found: each download once, with the walk's summary.
struct DownloadWalk {
    std::uint64_t filesScanned = 0;       // files handed to the callback, each once
    std::uint64_t foldersUnreadable = 0;  // the summary's total
    bool walkIncomplete = false;          // the walk was cancelled or cut short
    walk::Summary walk;                   // its duplicates: files met again under a seen path
};

// Walks the roots with the download rules (all extensions, AppleDouble companions skipped,
// the default limits) and hands every file to onFile once, however many roots reach it.
// Either callback may be empty; progress answering false cancels the walk.
DownloadWalk walkTachoDownloads(const std::vector<walk::Root>& roots,
                                const std::function<void(const walk::FileEntry&)>& onFile,
                                const std::function<bool(const walk::Progress&)>& progress);

}  // namespace ddd
