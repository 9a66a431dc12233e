/*
 * Holds the rules for a window's folder lists, working on copies and changing no runtime state.
 * They settle which roots a scan takes, which flat folders still need a look of their own, and
 * what a follow-up scan covers and remembers.
 */
#include "ddd/app/finder/FinderRuntime.h"

#include <algorithm>

#include "ddd/app/settings/FolderOnce.h"
#include "ddd/app/settings/ScanRoots.h"

namespace ddd::app {

FinderFolders copyFinderFolders(const FinderRuntime& runtime) {
    return FinderFolders{runtime.rememberedRoots, runtime.askedRoots, runtime.scanRoots, runtime.queuedFolders,
                         runtime.flatFolders};
}

std::vector<std::string> foldersToScan(const FinderFolders& folders) {
    return folders.rememberedRoots.empty() ? folders.askedRoots : folders.rememberedRoots;
}

std::vector<std::string> allFinderFolders(const FinderFolders& folders) {
    std::vector<std::string> all;
    for (const auto* list : {&folders.rememberedRoots, &folders.scanRoots, &folders.queuedFolders})
        for (const std::string& folder : *list)
            if (!folder.empty()) addFolderOnce(all, folder);
    return all;
}

std::vector<std::string> uncoveredFlatFolders(const std::vector<std::string>& roots,
                                              const std::vector<std::string>& flatFolders) {
    std::vector<std::string> uncovered;
    for (const std::string& folder : flatFolders) {
        if (folder.empty()) continue;
        if (std::find(uncovered.begin(), uncovered.end(), folder) != uncovered.end()) continue;
        // A root is walked with its subfolders, so root /a already covers the flat folder /a/b.
        const bool covered = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return !root.empty() && isSameOrInside(root, folder);
        });
        if (!covered) uncovered.push_back(folder);
    }
    return uncovered;
}

QueuedScan queuedScanRequest(const FinderFolders& folders, bool force) {
    QueuedScan request;
    if (!force && folders.queuedFolders.empty()) return request;
    request.roots = foldersToScan(folders);
    bool added = false;
    for (const std::string& folder : folders.queuedFolders)
        if (!folder.empty() && addFolderOnce(request.roots, folder)) added = true;
    // Flat folders alone are enough for a scan, which then runs with empty roots.
    if (request.roots.empty() && folders.flatFolders.empty()) return QueuedScan{};
    request.go = true;
    // Walking remembered roots again with nothing new leaves `remember` empty, so nothing is
    // stored. A newly added folder, or asked roots that no finished scan has confirmed, make the
    // whole root list be remembered.
    if (added || folders.rememberedRoots.empty()) request.remember = request.roots;
    return request;
}

}  // namespace ddd::app
