/*
 * Decides which folders a scan walks and which are too broad to be chosen. Control runs from the
 * stored settings through configuredScanRoots and buildScanRoots to a ScanRoots record, which
 * walkRootsOf turns into the walk's own list; configured roots stand before drives there, and the
 * JSON reply reads kinds by that position. Two ways of comparing folders are in use:
 * checkRootFolder resolves links on disk, while isSameOrInside looks at the path text alone.
 */
#include "ddd/app/settings/ScanRoots.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/Paths.h"
#include "ddd/walk/Policy.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

namespace {

// A path that cannot be examined counts as no folder, because the error code is taken instead of
// an exception.
bool isExistingFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) && !ec;
}

// Returns false in every case, so a check can store its reason and leave in one statement.
bool refuse(std::string* reason, const char* text) {
    if (reason != nullptr) *reason = text;
    return false;
}

// Network file systems, never drives.
bool isNetworkType(const std::string& type) {
    static const std::set<std::string> kNetwork = {"nfs",   "nfs4",  "cifs",  "smb3",
                                                   "smbfs", "9p",    "ceph",  "glusterfs",
                                                   "afs",   "ncpfs", "davfs", "fuse.sshfs"};
    return kNetwork.count(type) != 0;
}

bool isOpticalType(const std::string& type) { return type == "iso9660" || type == "udf"; }

}  // namespace

// Compares the text only: "/a" and "/a/" are two roots here.
void addScanRoot(std::vector<ScanRoot>& roots, std::filesystem::path path, ScanRootKind kind) {
    for (const ScanRoot& root : roots) {
        if (root.path.native() == path.native()) return;
    }
    roots.push_back(ScanRoot{std::move(path), kind});
}

// Card folders are added first, so a folder listed both as card and as vu stays a card root.
ScanRoots buildScanRoots(ScanRootsMode mode, const AppSettings& settings,
                         const std::vector<DriveRoot>& drives, const std::string& filePath) {
    ScanRoots out;
    out.wholeDisk = settings.scanWholeDisk;
    out.cardFolderCount = settings.cardRoots.size();
    for (const std::string& text : settings.cardRoots) {
        if (text.empty()) continue;
        if (checkRootFolder(text)) {
            addScanRoot(out.roots, text, ScanRootKind::card);
        } else if (!isExistingFolder(text)) {
            // An existing folder that the check refuses, such as "/", lands in neither list; only
            // an entry that is no folder on disk is reported as missing.
            out.missingCardFolders.emplace_back(text);
        }
    }
    if (mode == ScanRootsMode::allFolders) {
        for (const std::string& text : settings.vuRoots) {
            // These entries only have to exist; the too-broad check applied to card and finder
            // folders is not made for them.
            if (!text.empty() && isExistingFolder(text))
                addScanRoot(out.roots, text, ScanRootKind::vu);
        }
        for (const std::string& text : settings.finderRoots) {
            // isTooLargeFolder is also false for a path that cannot be resolved, so existence
            // needs its own test.
            if (!text.empty() && !isTooLargeFolder(text) && isExistingFolder(text)) {
                addScanRoot(out.roots, text, ScanRootKind::finder);
            }
        }
    }
    if (mode == ScanRootsMode::cardsAndFileFolder && !filePath.empty()) {
        // Works on the text alone: "/data/x.ddd" gives "/data", while a bare file name has an
        // empty parent and adds nothing.
        std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
        if (!parent.empty()) addScanRoot(out.roots, std::move(parent), ScanRootKind::own);
    }
    if (out.wholeDisk) out.drives = drives;
    return out;
}

ScanRoots configuredScanRoots(ScanRootsMode mode, const std::string& filePath) {
    const AppSettings settings = loadSettings();
    // The mounts are read only when whole-disk scanning is on.
    const std::vector<DriveRoot> drives =
        settings.scanWholeDisk ? driveRoots() : std::vector<DriveRoot>{};
    return buildScanRoots(mode, settings, drives, filePath);
}

std::vector<DriveRoot> drivesOfMounts(const std::vector<walk::MountEntry>& mounts) {
    std::vector<DriveRoot> drives;
    std::set<std::pair<std::string, std::string>> seen;  // (device, folder of the file system)
    std::vector<const walk::MountEntry*> local;
    for (const walk::MountEntry& mount : mounts) {
        // rfind with position 0 is a starts-with test, so sources such as "proc" or "tmpfs" drop
        // out here.
        if (mount.source.rfind("/dev/", 0) != 0 || mount.source.rfind("/dev/loop", 0) == 0)
            continue;
        if (isNetworkType(mount.fsType) || mount.fsType == "squashfs") continue;
        if (mount.mountPoint.empty() || mount.mountPoint[0] != '/') continue;
        // Must come before the insert into seen: a skipped mount would otherwise claim its device
        // and hide a later usable mount of it.
        if (walk::isPolicySkipped(mount.mountPoint)) continue;
        const std::string device = std::to_string(mount.major) + ":" + std::to_string(mount.minor);
        // A second mount of device 8:1 with the same root is dropped, but one that shows another
        // folder of that device is kept.
        if (!seen.insert({device, mount.root}).second) continue;
        // Points into mounts, which is not changed while the pointers are in use.
        local.push_back(&mount);
    }
    std::sort(local.begin(), local.end(),
              [](const auto* a, const auto* b) { return a->mountPoint < b->mountPoint; });
    bool anySearched = false;
    for (const walk::MountEntry* mount : local) {
        const bool searched = !isOpticalType(mount->fsType);
        anySearched = anySearched || searched;
        drives.push_back(DriveRoot{mount->mountPoint, searched});
    }
    // With only an optical disc mounted the result is the disc, not searched, followed by "/", so
    // a sweep has at least one drive to walk.
    if (!anySearched) drives.push_back(DriveRoot{"/", true});
    return drives;
}

std::vector<DriveRoot> driveRoots() { return drivesOfMounts(walk::currentMounts()); }

bool isPathPrefix(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto ai = a.begin();
    auto bi = b.begin();
    for (;;) {
        while (ai != a.end() && ai->empty()) ++ai;
        while (bi != b.end() && bi->empty()) ++bi;
        // Tested before the end of a, so equal paths count as a prefix. An empty b is a prefix of
        // every path.
        if (bi == b.end()) return true;
        if (ai == a.end() || ai->compare(*bi) != 0) return false;
        ++ai;
        ++bi;
    }
}

bool refuseBroadFolder(const std::filesystem::path& folder, std::string* reason) {
    // Comes first because an empty path equals its own parent and would be reported as the root.
    if (folder.empty()) return refuse(reason, sentence::kFolderReasonEmpty);
    if (folder.parent_path() == folder) return refuse(reason, sentence::kFolderReasonRoot);
    std::error_code ec;
    const std::filesystem::path home = std::filesystem::canonical(homeDirectory(), ec);
    // With the home folder /home/u, both /home/u and /home are refused and /home/u/cards passes.
    // When the home folder cannot be resolved this test is left out and the folder is accepted.
    if (!ec && !home.empty() && isPathPrefix(home, folder)) return refuse(reason, sentence::kFolderReasonHome);
    return true;
}

bool checkRootFolder(const std::string& folder, std::string* reason) {
    // Empty text passes here although refuseBroadFolder refuses an empty path, so callers that
    // need a real folder test for it themselves.
    if (folder.empty()) return true;
    if (folder.find_first_of("\r\n") != std::string::npos) return refuse(reason, sentence::kFolderReasonLineBreak);
    // The system calls would stop at a NUL byte and check another folder than the one named.
    if (folder.find('\0') != std::string::npos) return refuse(reason, sentence::kFolderReasonUnresolved);
    std::error_code ec;
    // Resolving links first lets the broad-folder test see the real target: a link that points to
    // the home folder is refused like the home folder itself.
    const std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
    if (ec || resolved.empty()) return refuse(reason, sentence::kFolderReasonUnresolved);
    if (!isExistingFolder(resolved)) return refuse(reason, sentence::kFolderReasonNoFolder);
    return refuseBroadFolder(resolved, reason);
}

// Compares the whole text, so the reason must arrive exactly as checkRootFolder stored it.
bool isTooLargeReason(const std::string& reason) {
    return reason == sentence::kFolderReasonRoot || reason == sentence::kFolderReasonHome;
}

bool isTooLargeFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::string reason;
    if (checkRootFolder(folder, &reason)) return false;
    return isTooLargeReason(reason);
}

bool isSameOrInside(const std::string& folder, const std::string& path) {
    const std::filesystem::path f = std::filesystem::path(folder).lexically_normal();
    const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    // For the folder "/a", the path "/a/b" gives "b" and "/a" itself gives ".", both inside; "/ab"
    // gives "../ab", which is outside. A relative path against an absolute one gives an empty
    // result and counts as outside.
    const std::filesystem::path relative = p.lexically_relative(f);
    if (relative.empty()) return false;
    return *relative.begin() != "..";
}

// The order is relied on elsewhere: writeRootsJson takes an entry's kind from its index.
std::vector<walk::Root> walkRootsOf(const ScanRoots& scanRoots) {
    std::vector<walk::Root> roots;
    roots.reserve(scanRoots.roots.size() + scanRoots.drives.size());
    for (const ScanRoot& root : scanRoots.roots) {
        const walk::Rules rules =
            walk::isBroadRoot(root.path) ? walk::Rules::broad : walk::Rules::skipCommon;
        roots.push_back(walk::Root{root.path, rules, false});
    }
    for (const DriveRoot& drive : scanRoots.drives) {
        if (drive.searched) roots.push_back(walk::Root{drive.path, walk::Rules::broad, true});
    }
    return roots;
}

std::function<bool(AppSettings&)> dropTooLargeFinderRoots(const std::vector<std::string>& tooLarge,
                                                          std::uint64_t& removed,
                                                          std::uint64_t& kept) {
    // Holds references to all three arguments, so they must outlive the returned function.
    return [&tooLarge, &removed, &kept](AppSettings& settings) {
        auto& list = settings.finderRoots;
        const std::size_t before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::string& entry) {
                                      return std::find(tooLarge.begin(), tooLarge.end(), entry) !=
                                             tooLarge.end();
                                  }),
                   list.end());
        // Five entries with two matches give removed 2 and kept 3. The result tells the caller
        // whether the record changed.
        removed = before - list.size();
        kept = list.size();
        return removed > 0;
    };
}

bool dropTooLargeFinderRootsInSettings(const std::vector<std::string>& tooLarge,
                                       std::uint64_t& removed, std::uint64_t& kept) {
    // Set beforehand so that both counts are defined even if the change function does not run.
    removed = 0;
    kept = 0;
    return updateSettings(dropTooLargeFinderRoots(tooLarge, removed, kept));
}

}  // namespace ddd::app
