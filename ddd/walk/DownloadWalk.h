#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ddd/walk/Walk.h"

namespace ddd {

// Remembers the folded texts of the paths it has seen; the walk's filter of repeated sights.
// Texts are kept in large blocks, so a sight costs one hash and no allocation of its own.
class DownloadFilter {
  public:
    // True the first time this path's folded text is offered.
    bool firstSight(const std::filesystem::path& path);

  private:
    std::string_view keep(std::string_view text);

    std::unordered_set<std::string_view> seen_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

// What a download walk found: each download once, with the walk's summary.
struct DownloadWalk {
    std::uint64_t filesScanned = 0;       // files handed to the callback, each once
    std::uint64_t foldersUnreadable = 0;  // the summary's total
    bool walkIncomplete = false;          // the walk was cancelled or cut short
    walk::Summary walk;                   // its duplicates: files met again under a seen path
};

// Walks the roots with the download rules (all extensions, AppleDouble companions skipped,
// the default limits) and hands every file to onFile once, however many roots reach it.
// Either callback may be empty; progress answering false cancels the walk. allExtensions false
// takes ".ddd" alone and keeps AppleDouble companions.
DownloadWalk walkTachoDownloads(const std::vector<walk::Root>& roots,
                                const std::function<void(const walk::FileEntry&)>& onFile,
                                const std::function<bool(const walk::Progress&)>& progress,
                                bool allExtensions = true);

}  // namespace ddd
