/*
 * Walks a set of chosen roots so that overlapping ones are related to each other first, and
 * reports one outcome per root. Each root is brought to a comparable key, and empty, Trash or
 * disallowed ones are settled without a walk. Of the folder roots, the outermost are walked first,
 * then the sweep roots, then in rounds those nested roots that no walk reached. Last, duplicates
 * take over their target's status and the totals are added up. Helpers here also turn errno values
 * into the system codes used in the outcomes and recognise download names.
 */
#include "ddd/walk/Walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "ddd/common/Diag.h"
#include "ddd/platform/FolderList.h"
#include "ddd/walk/MountInfo.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/WalkContext.h"

namespace ddd::walk {

namespace {

using detail::Context;
using detail::KeySet;
using detail::NestedMap;

// The same code that systemCodeOfErrno gives for ENOENT, so an empty root path reads like a folder
// that is not there.
constexpr std::uint32_t kCodeNotFound = 3;

void listRootError(Summary& summary, std::uint64_t maxErrors, const std::filesystem::path& path,
                   std::uint32_t code) {
    detail::listError(summary, maxErrors,
                      WalkError{path, static_cast<std::int32_t>(code), false, false, true});
}

// The own profile's folder name: the last element of USERPROFILE, else of HOME.
std::string profileFolderName() {
    const char* value = std::getenv("USERPROFILE");
    if (value == nullptr || *value == '\0') value = std::getenv("HOME");
    if (value == nullptr) return {};
    // Without trimming, a trailing separator would make filename() empty.
    const std::filesystem::path trimmed = trimmedPath(value);
    return trimmed.filename().native();
}

// The own home folder's key: HOME, else empty.
std::string homeFolderKey() {
    const char* value = std::getenv("HOME");
    if (value == nullptr || *value == '\0') return {};
    return pathKey(trimmedPath(value).native());
}

// The root is a Trash or lies in one, by its path or by the path it leads to.
bool isInTrash(const TrashPlaces& trash, const std::filesystem::path& root) {
    if (liesInTrash(trash, root.native())) return true;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(root, ec);
    // A failed lookup means no Trash can be shown, and an unchanged path was already tested above.
    if (ec || real == root) return false;
    platform::FolderIdentity identity;
    return liesInTrash(trash, real.native()) ||
           (trash.homeFound && platform::folderIdentityOf(real, identity) &&
            identity == trash.homeIdentity);
}

bool allowed(const std::vector<std::string>& keys, const std::filesystem::path& path) {
    const std::string key = pathKey(path.native());
    for (const auto& folder : keys) {
        if (keyIsSameOrInside(folder, key)) return true;
    }
    return false;
}

// The selection rule: relations among the roots of `list`; returns the selected roots.
std::vector<std::uint64_t> selectRoots(Summary& summary, const std::vector<std::string>& keys,
                                       const std::vector<std::uint64_t>& list,
                                       RootRelation selected) {
    // Every pair is compared by key. A strictly shorter key that contains this one makes the root
    // nested; an equal key at a lower index makes it a duplicate; otherwise it is chosen.
    std::vector<std::uint64_t> chosen;
    std::vector<std::uint64_t> nestedOnes;
    for (const std::uint64_t a : list) {
        std::int64_t equalEarlier = -1;
        bool nested = false;
        for (const std::uint64_t b : list) {
            if (b == a) continue;
            if (keys[b] == keys[a]) {
                if (b < a && equalEarlier < 0) equalEarlier = static_cast<std::int64_t>(b);
            } else if (keys[b].size() < keys[a].size() && keyIsSameOrInside(keys[b], keys[a])) {
                nested = true;
                // Nesting outranks equality: with /a, /a/b and /a/b, both copies of /a/b become
                // nested and neither a duplicate.
                break;
            }
        }
        RootOutcome& out = summary.roots[a];
        if (nested) {
            out.relation = RootRelation::nested;
            nestedOnes.push_back(a);
        } else if (equalEarlier >= 0) {
            out.relation = RootRelation::duplicate;
            out.relatedRoot = equalEarlier;
        } else {
            out.relation = selected;
            chosen.push_back(a);
        }
    }
    // A second pass is needed because the chosen roots are known only now. A nested root is tied
    // to a chosen one, not to its nearest encloser: with /a, /a/b and /a/b/c, the last points to
    // /a, whose walk is to cover it.
    for (const std::uint64_t n : nestedOnes) {
        for (const std::uint64_t s : chosen) {
            if (keys[s].size() < keys[n].size() && keyIsSameOrInside(keys[s], keys[n])) {
                summary.roots[n].relatedRoot = static_cast<std::int64_t>(s);
                break;
            }
        }
    }
    return chosen;
}

// The nested roots of `list` that belong to root s.
NestedMap nestedOf(const Summary& summary, const std::vector<std::string>& keys,
                   const std::vector<std::uint64_t>& list, std::uint64_t s) {
    // Equal keys share one entry, so a folder chosen twice inside s leads to both of its root
    // indices.
    NestedMap map;
    for (const std::uint64_t n : list) {
        const RootOutcome& out = summary.roots[n];
        if (out.relation == RootRelation::nested &&
            out.relatedRoot == static_cast<std::int64_t>(s)) {
            map[keys[n]].push_back(n);
        }
    }
    return map;
}

}  // namespace

// These are the codes that systemCodeOfErrno gives for ENOMEDIUM (1112) and for ENXIO and ENODEV
// (21); the two must stay in step.
bool isDriveNotReady(std::uint32_t code) { return code == 21 || code == 1112; }

bool isVolumeUnreadable(std::uint32_t code) { return code == 1005 || code == 0x80310000u; }

// Several errno values share one code, so the way back is not unique. A value without a case
// becomes 31 and is logged, as the code alone no longer tells which error it was.
std::uint32_t systemCodeOfErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return 3;
        case ENOTDIR:
            return 267;
        case EACCES:
        case EPERM:
            return 5;
        case ENAMETOOLONG:
            return 206;
        case ELOOP:
            return 1921;
        case ENOMEDIUM:
            return 1112;
        case ENXIO:
        case ENODEV:
            return 21;
        case EIO:
            return 1117;
        case EMFILE:
        case ENFILE:
            return 4;
        case ENOMEM:
            return 8;
        default:
            break;
    }
    const std::string line = "folder walk: system error " + std::to_string(err) + " (" +
                             platform::errnoName(err) + ") reported as 31";
    app::logDiag(line.c_str());
    return 31;
}

// Judges by the last extension, ignoring ASCII case: "A.B.DDD" passes as ".ddd". A name whose only
// dot comes first, such as ".ddd", has no extension and fails.
bool isDownloadName(std::string_view name, bool allExtensions) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot);
    // The length includes the dot and also guards the fixed four-byte buffer below.
    if (ext.size() != 4) return false;
    char lower[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = ext[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view e(lower, 4);
    if (e == ".ddd") return true;
    if (!allExtensions) return false;
    static constexpr std::string_view kOthers[] = {".c1b", ".v1b", ".a1b", ".c1c", ".v1c", ".a1c",
                                                   ".tgd", ".dtg", ".dtc", ".esm", ".add"};
    return std::find(std::begin(kOthers), std::end(kOthers), e) != std::end(kOthers);
}

Summary walkRoots(const Options& options, const FileCallback& onFile,
                  const ProgressCallback& progress) {
    Summary summary;
    const std::size_t n = options.roots.size();
    summary.roots.resize(n);
    if (n == 0) return summary;
    Context ctx{options, onFile, progress, testing::snapshot(), summary, {}, {}, {}, {}, 0, false,
                {},      {},     {},       trashPlacesOnDisk()};
    // These arrays run parallel to the roots and are indexed by root number, like summary.roots.
    ctx.reached.assign(n, 0);
    ctx.incomplete.assign(n, 0);
    ctx.code.assign(n, 0);
    bool anySweep = false;
    std::size_t folderRoots = 0;
    for (const Root& root : options.roots) {
        if (root.rules == Rules::broadOwnUser) ctx.profileName = profileFolderName();
        if (root.rules == Rules::broad || root.rules == Rules::broadOwnUser) ctx.homeKey = homeFolderKey();
        if (root.sweep) {
            anySweep = true;
        } else {
            ++folderRoots;
        }
    }
    // The mount table is read only when some root is a sweep.
    if (anySweep) {
        for (auto& mount : currentMounts()) ctx.mountPoints.insert(std::move(mount.mountPoint));
    }

    std::vector<std::string> keys(n);
    // Roots settled in the loop below stay false here and so enter neither the selection nor a
    // walk.
    std::vector<bool> takesPart(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const Root& root = options.roots[i];
        RootOutcome& out = summary.roots[i];
        out.path = root.path;
        if (root.path.empty()) {
            out.foldersUnreadable = 1;
            out.status = RootStatus::unreadable;
            out.systemCode = kCodeNotFound;
            listRootError(summary, options.maxErrors, root.path, kCodeNotFound);
            continue;
        }
        std::filesystem::path walked = root.path;
        if (!root.sweep) {
            // A lone folder root has no other to be compared with, so its path is only made
            // absolute and keeps its links. With several, links are resolved so that two ways to
            // one folder give equal keys; if that fails, the trimmed path must do.
            if (folderRoots <= 1) {
                walked = absolutePath(trimmedPath(root.path));
            } else {
                std::error_code ec;
                walked = std::filesystem::weakly_canonical(root.path, ec);
                if (ec || walked.empty()) walked = trimmedPath(root.path);
            }
        }
        out.path = walked;
        keys[i] = pathKey(walked.native());
        if (isInTrash(ctx.trash, walked)) {
            // Chosen or not, a Trash holds no download of the office: nothing in it is walked.
            out.status = RootStatus::complete;
            // Counted as a skipped folder with status complete, so a chosen Trash does not make
            // the walk look cut short.
            out.foldersSkipped = 1;
            continue;
        }
        // Both the path as given and the path to be walked must lie in an allowed folder;
        // otherwise a link inside one could lead the walk out of it.
        if (!ctx.test.allowedFolders.empty() &&
            (!allowed(ctx.test.allowedFolders, absolutePath(root.path)) ||
             !allowed(ctx.test.allowedFolders, walked))) {
            out.status = RootStatus::unreadable;
            out.systemCode = kCodeRefusedRoot;
            out.foldersUnreadable = 1;
            listRootError(summary, options.maxErrors, walked, kCodeRefusedRoot);
            testing::countRefusedRoot();
            continue;
        }
        takesPart[i] = true;
    }

    std::vector<std::uint64_t> folderList;
    for (std::size_t i = 0; i < n; ++i) {
        if (takesPart[i] && !options.roots[i].sweep) folderList.push_back(i);
    }
    const std::vector<std::uint64_t> selected =
        selectRoots(summary, keys, folderList, RootRelation::own);
    // Holds the keys of all folder roots taking part, nested and duplicate ones included, and goes
    // to each sweep.
    KeySet skipSet;
    for (const std::uint64_t i : folderList) skipSet.insert(keys[i]);

    std::vector<std::uint64_t> sweepList;
    for (std::size_t i = 0; i < n; ++i) {
        if (!takesPart[i] || !options.roots[i].sweep) continue;
        RootOutcome& out = summary.roots[i];
        auto equalKey = [&](std::uint64_t j) { return keys[j] == keys[i]; };
        auto folder = std::find_if(folderList.begin(), folderList.end(), equalKey);
        auto sweepRoot = std::find_if(sweepList.begin(), sweepList.end(), equalKey);
        // A folder root with the same key wins over an earlier sweep, so the sweep is not walked
        // and later takes that root's status.
        if (folder != folderList.end()) {
            out.relation = RootRelation::duplicate;
            out.relatedRoot = static_cast<std::int64_t>(*folder);
        } else if (sweepRoot != sweepList.end()) {
            out.relation = RootRelation::duplicate;
            out.relatedRoot = static_cast<std::int64_t>(*sweepRoot);
        } else {
            sweepList.push_back(i);
        }
    }

    for (const std::uint64_t s : selected) {
        // A selected root whose walk has not begun when the walk is cancelled keeps its default
        // status, notReached.
        if (ctx.cancelled) break;
        const NestedMap nested = nestedOf(summary, keys, folderList, s);
        detail::walkRoot(ctx, s, options.roots[s].rules, false, keys[s], nullptr, &nested);
    }
    for (const std::uint64_t s : sweepList) {
        if (ctx.cancelled) break;
        detail::walkRoot(ctx, s, options.roots[s].rules, true, keys[s], &skipSet, nullptr);
    }
    // Nested roots may be missed, for instance when the enclosing walk skips a folder on the way.
    // Each round selects among those left: if /a reached neither /a/b nor /a/b/c, then /a/b is
    // walked as separate, and /a/b/c gets its own walk only if that one misses it too. The rounds
    // end because the shortest key left is always chosen and so is no longer nested.
    std::vector<std::uint64_t> pass = folderList;
    while (!ctx.cancelled) {
        std::vector<std::uint64_t> next;
        for (const std::uint64_t i : pass) {
            if (summary.roots[i].relation == RootRelation::nested && !ctx.reached[i]) {
                next.push_back(i);
            }
        }
        if (next.empty()) break;
        const std::vector<std::uint64_t> chosen =
            selectRoots(summary, keys, next, RootRelation::separate);
        for (const std::uint64_t s : chosen) {
            if (ctx.cancelled) break;
            const NestedMap nested = nestedOf(summary, keys, next, s);
            detail::walkRoot(ctx, s, options.roots[s].rules, false, keys[s], nullptr, &nested);
        }
        pass = std::move(next);
    }

    // Runs after all walks, since only then are the statuses final. A target may itself have
    // become a duplicate, so the chain is followed to a root that is none, in at most n steps.
    // Status and code are copied but no counters, so the same folder does not count twice.
    for (std::size_t i = 0; i < n; ++i) {
        RootOutcome& out = summary.roots[i];
        if (out.relation != RootRelation::duplicate) continue;
        std::int64_t target = out.relatedRoot;
        for (std::size_t step = 0; step < n && target >= 0; ++step) {
            const RootOutcome& t = summary.roots[static_cast<std::size_t>(target)];
            if (t.relation != RootRelation::duplicate) break;
            target = t.relatedRoot;
        }
        if (target < 0) continue;
        out.status = summary.roots[static_cast<std::size_t>(target)].status;
        out.systemCode = summary.roots[static_cast<std::size_t>(target)].systemCode;
    }
    for (const RootOutcome& out : summary.roots) detail::addCounters(summary, out);
    summary.cancelled = ctx.cancelled;
    return summary;
}

}  // namespace ddd::walk
