#include "ddd/walk/DownloadWalk.h"

#include <string>
#include <unordered_set>

#include "ddd/walk/PathText.h"

namespace ddd {

DownloadWalk walkTachoDownloads(const std::vector<walk::Root>& roots,
                                const std::function<void(const walk::FileEntry&)>& onFile,
                                const std::function<bool(const walk::Progress&)>& progress) {
    DownloadWalk result;
    const walk::Options options(roots, true);
    std::unordered_set<std::string> seen;
    std::uint64_t duplicates = 0;
    const walk::FileCallback step = [&](const walk::FileEntry& entry) {
        if (!seen.insert(walk::foldedUtf8Path(*entry.path)).second) {
            ++duplicates;
            return;
        }
        ++result.filesScanned;
        if (onFile) onFile(entry);
    };
    result.walk = walk::walkRoots(options, step, progress);
    result.walk.cutShort = walk::anyRootStopped(result.walk);
    result.walk.duplicates = duplicates;
    result.foldersUnreadable = result.walk.foldersUnreadable;
    result.walkIncomplete = result.walk.cancelled || result.walk.cutShort;
    return result;
}

}  // namespace ddd
