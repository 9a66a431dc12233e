/*
 * Turns a folder into the list of files to scan and records how completely it was walked. rootsOf
 * picks the roots and their rules, walkTachoFiles runs the walk and collects paths, texts and
 * flags in parallel lists, takeWalk copies the outcome into the scan facts, and scanFolder chains
 * these before handing the texts to scanPaths. The order of the roots carries meaning: takeWalk
 * matches outcomes to rules by index and reads lastRootUnreadable from the last one.
 */
#include <system_error>
#include <utility>

#include "ddd/common/Text.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/walk/MountInfo.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/Walk.h"

namespace ddd::finder {

namespace {

// True when a file system is mounted on the folder: a drive of its own, which the walk of the
// drive above it does not enter.
bool isMountPoint(const std::filesystem::path& path) {
    // Only the mount point itself matches; a folder further down in a mounted drive does not.
    const std::string text = walk::displayPath(path);
    for (const walk::MountEntry& mount : walk::currentMounts()) {
        if (mount.mountPoint == text) return true;
    }
    return false;
}

// Gives one root for a plain folder or a scan that is not recursive. For a drive, the other roots
// below it come first and the drive last: scanning / with /data and /mnt/a in otherRoots gives
// /data, /mnt/a, / when both are directories.
std::vector<walk::Root> rootsOf(const std::string& folder, const FinderWalkOptions& options) {
    const std::filesystem::path path(folder);
    if (!options.recursive) return {walk::Root{path, walk::Rules::none, false}};
    const bool drive = walk::isBroadRoot(path) || isMountPoint(path);
    if (!drive) return {walk::Root{path, walk::broadRootKind(path), false}};
    std::vector<walk::Root> roots;
    const std::string rootText = walk::displayPath(path);
    for (const std::string& other : options.otherRoots) {
        if (other.empty()) continue;
        const std::filesystem::path otherPath(other);
        const std::string otherText = walk::displayPath(otherPath);
        // The length test drops the drive itself, which the same-or-inside test would let through.
        if (rootText.size() >= otherText.size() || !walk::keyIsSameOrInside(rootText, otherText)) continue;
        std::error_code ec;
        // The error_code form does not throw, so a root that cannot be queried is left out like
        // one that is not there.
        const bool folderThere = std::filesystem::is_directory(otherPath, ec);
        if (folderThere && !ec) roots.push_back(walk::Root{otherPath, walk::Rules::skipCommon, false});
    }
    // A drive is swept as the whole-computer search sweeps it (the folder rules of broad roots).
    roots.push_back(walk::Root{path, walk::Rules::broad, true});
    return roots;
}

}  // namespace

void detail::walkTachoFiles(const std::string& folder, const FinderWalkOptions& options,
                            bool archiveMode, WalkedFiles& walked) {
    walk::Options walkOptions(rootsOf(folder, options), true);
    if (!options.recursive) {
        walkOptions.enterFolder = [](const std::filesystem::path&) { return false; };
    } else if (options.enterFolder) {
        walkOptions.enterFolder = options.enterFolder;
    }
    walkOptions.folderListed = [&walked](const std::filesystem::path& folder) {
        // Trailing slashes go, so /data/ and /data make one entry; a lone / stays.
        std::string text = pathText(folder);
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        walked.listedFolders.insert(std::move(text));
    };
    for (const walk::Root& root : walkOptions.roots) walked.rootKinds.push_back(root.rules);
    const auto onFile = [&](const walk::FileEntry& entry) {
        const std::filesystem::path& path = *entry.path;
        std::string text = pathText(path);
        if (archiveMode) {
            // keyOf points at the element inside keys, so paths that fold to the same text share
            // one key, and keys must not move its elements.
            const auto key = walked.keys.insert(walk::foldedUtf8Path(path)).first;
            walked.keyOf.push_back(&*key);
        }
        walked.paths.push_back(path);
        walked.texts.push_back(std::move(text));
        // Set only for files met in a sweep; under other roots a file that is not downloaded keeps
        // 0, and scanPaths then reads it instead of just counting it.
        walked.notDownloaded.push_back(entry.notDownloaded && entry.sweep ? 1 : 0);
    };
    walked.walk = walk::walkRoots(walkOptions, onFile, options.walkProgress);
    walked.walk.cutShort = walk::anyRootStopped(walked.walk);
}

void ScanFacts::takeWalk(const detail::WalkedFiles& walked) {
    const walk::Summary& summary = walked.walk;
    foldersUnreadable = static_cast<std::int32_t>(summary.foldersUnreadable);
    foldersSkipped = static_cast<std::int32_t>(summary.foldersSkipped);
    linksSkipped = static_cast<std::int32_t>(summary.linksSkipped);
    walkStopped = summary.cutShort;
    walkCancelled = summary.cancelled;
    // Added rather than assigned, because scanPaths counts its failed reads into the same field.
    filesUnreadable += static_cast<std::int32_t>(summary.filesBadName + summary.filesFailed);
    rootOutcomes = summary.roots;
    for (const walk::WalkError& error : summary.errors) {
        if (error.systemCode == static_cast<std::int32_t>(walk::kCodeInvalidName))
            (error.folder ? foldersNotText : namesNotText).push_back(validUtf8(error.path.string()));
    }
    if (summary.roots.empty()) {
        lastRootUnreadable = false;
        walkComplete = false;
        return;
    }
    lastRootUnreadable = summary.roots.back().status == walk::RootStatus::unreadable;
    walkComplete = !walkStopped && !walkCancelled;
    for (std::size_t i = 0; i < summary.roots.size(); ++i) {
        const walk::RootOutcome& outcome = summary.roots[i];
        const walk::Rules kind = i < walked.rootKinds.size() ? walked.rootKinds[i] : walk::Rules::none;
        // Only roots ruled none or broadOwnUser can spoil completeness. The skipCommon and broad
        // roots of a drive are passed over, so an unreadable one shows in rootOutcomes while
        // walkComplete stays true.
        if (kind != walk::Rules::none && kind != walk::Rules::broadOwnUser) continue;
        if (outcome.status == walk::RootStatus::complete) continue;
        if (outcome.status == walk::RootStatus::notReady && walk::isBroadRoot(outcome.path)) continue;
        walkComplete = false;
    }
}

void DriverIndex::scanFolder(const std::string& folder, const ReadProgress& progress,
                             const FinderWalkOptions& options) {
    scanFacts = ScanFacts{};
    detail::WalkedFiles walked;
    detail::walkTachoFiles(folder, options, false, walked);
    scanFacts.takeWalk(walked);
    // After a cancelled walk no file is read and the trips stay as they were; only the scan facts
    // have changed.
    if (scanFacts.walkCancelled) return;
    scanPaths(walked.texts, walked.notDownloaded, progress);
}

}  // namespace ddd::finder
