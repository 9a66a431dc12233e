/*
 * Turns a walk over several roots into one callback per distinct path text. Each entry passes the
 * filter first: a path seen before is only counted, a new one is counted and handed on. The walk's
 * own summary is completed once walkRoots returns.
 */
#include "ddd/walk/DownloadWalk.h"

#include <algorithm>
#include <string>

#include "ddd/walk/PathText.h"

namespace ddd {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

std::string_view DownloadFilter::keep(std::string_view text) {
    if (text.size() > capacity_ - used_) {
        // The rest of the current block is given up, and a text longer than 64 KiB gets a block of
        // its own size. Earlier blocks stay, since seen_ holds views into them.
        capacity_ = std::max(kBlockBytes, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::copy(text.begin(), text.end(), at);
    used_ += text.size();
    return {at, text.size()};
}

bool DownloadFilter::firstSight(const std::filesystem::path& path) {
    const std::string_view folded = walk::foldedPathView(path);
    if (seen_.count(folded) != 0) return false;
    if (seen_.empty()) seen_.reserve(4096);
    // The set takes the block's copy, as folded points into the caller's path.
    seen_.insert(keep(folded));
    return true;
}

DownloadWalk walkTachoDownloads(const std::vector<walk::Root>& roots,
                                const std::function<void(const walk::FileEntry&)>& onFile,
                                const std::function<bool(const walk::Progress&)>& progress,
                                bool allExtensions) {
    DownloadWalk result;
    const walk::Options options(roots, allExtensions);
    DownloadFilter filter;
    std::uint64_t duplicates = 0;
    const walk::FileCallback step = [&](const walk::FileEntry& entry) {
        if (!filter.firstSight(*entry.path)) {
            ++duplicates;
            return;
        }
        ++result.filesScanned;
        if (onFile) onFile(entry);
    };
    result.walk = walk::walkRoots(options, step, progress);
    // Set after the walk, whose result replaces the whole summary; walkIncomplete then reads
    // cutShort.
    result.walk.cutShort = walk::anyRootStopped(result.walk);
    result.walk.duplicates = duplicates;
    result.foldersUnreadable = result.walk.foldersUnreadable;
    result.walkIncomplete = result.walk.cancelled || result.walk.cutShort;
    return result;
}

}  // namespace ddd
