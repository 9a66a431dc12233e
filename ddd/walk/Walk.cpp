#include "ddd/walk/Walk.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ddd/common/Diag.h"
#include "ddd/common/Text.h"
#include "ddd/platform/FolderList.h"
#include "ddd/platform/InputFile.h"
#include "ddd/walk/MountInfo.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/Testing.h"

namespace ddd::walk {

namespace {

using platform::EntryKind;
using platform::FolderIdentity;
using platform::FolderListing;
using NestedMap = std::unordered_map<std::string, std::vector<std::uint64_t>>;
using KeySet = std::unordered_set<std::string>;

constexpr std::uint32_t kCodeAccessDenied = 5;
constexpr std::uint32_t kCodeNotFound = 3;
constexpr std::uint32_t kCodeNotFolder = 267;

// Adds the ten counters of one record to another (root outcomes and the summary share them).
template <class To, class From>
void addCounters(To& to, const From& from) {
    to.foldersWalked += from.foldersWalked;
    to.filesSeen += from.filesSeen;
    to.tachoFiles += from.tachoFiles;
    to.foldersUnreadable += from.foldersUnreadable;
    to.foldersDenied += from.foldersDenied;
    to.foldersSkipped += from.foldersSkipped;
    to.linksSkipped += from.linksSkipped;
    to.filesNotDownloaded += from.filesNotDownloaded;
    to.filesBadName += from.filesBadName;
    to.filesFailed += from.filesFailed;
}

struct Context {
    const Options& options;
    const FileCallback& onFile;
    const ProgressCallback& progress;
    testing::Snapshot test;
    Summary& summary;
    std::vector<std::uint8_t> reached;
    std::vector<std::uint8_t> incomplete;
    std::vector<std::uint32_t> code;
    RootOutcome totals;  // only its counters: the sums over the roots walked so far
    std::uint32_t tick = 0;
    bool cancelled = false;
    std::string profileName;
    std::unordered_set<std::string> mountPoints;  // for sweep roots
};

// The state of one root's walk.
struct RootWalk {
    std::uint64_t index = 0;
    Rules rules = Rules::none;
    bool sweep = false;
    const KeySet* skipSet = nullptr;
    const NestedMap* nested = nullptr;
    bool tracksKeys = false;
    RootOutcome counters;  // its counters and flags only
    bool incomplete = false;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> enteredNested;  // (depth, root index)
};

struct DirFrame {
    FolderListing listing;
    std::filesystem::path display;
    std::string key;
    FolderState state = FolderState::ordinary;
    std::uint32_t depth = 0;
    FolderIdentity identity;
    bool identityValid = false;
    std::uint64_t entries = 0;
    std::uint64_t failAfter = 0;
    std::uint32_t failCode = 0;
};

void listError(Context& ctx, WalkError error) {
    if (ctx.summary.errors.size() < ctx.options.maxErrors) {
        ctx.summary.errors.push_back(std::move(error));
    } else {
        ++ctx.summary.errorsNotListed;
    }
}

void recordError(Context& ctx, const std::filesystem::path& path, std::uint32_t code) {
    listError(ctx, WalkError{path, static_cast<std::int32_t>(code), false, false});
}

void markIncomplete(Context& ctx, RootWalk& rw) {
    rw.incomplete = true;
    for (const auto& entered : rw.enteredNested) ctx.incomplete[entered.second] = 1;
}

void recordFolderError(Context& ctx, RootWalk& rw, const std::filesystem::path& path,
                       std::uint32_t code, bool midListing, bool markAsIncomplete) {
    ++rw.counters.foldersUnreadable;
    if (code == kCodeAccessDenied) ++rw.counters.foldersDenied;
    WalkError error{path, static_cast<std::int32_t>(code), code == kCodeAccessDenied, midListing};
    if (midListing && !ctx.summary.firstCutShort) ctx.summary.firstCutShort = error;
    listError(ctx, std::move(error));
    if (markAsIncomplete) markIncomplete(ctx, rw);
}

void enterNestedRoots(Context& ctx, RootWalk& rw, const std::string& key, std::uint32_t depth) {
    if (rw.nested == nullptr) return;
    const auto found = rw.nested->find(key);
    if (found == rw.nested->end()) return;
    for (const std::uint64_t index : found->second) {
        ctx.reached[index] = 1;
        rw.enteredNested.emplace_back(depth, index);
    }
}

void leaveNestedRoots(RootWalk& rw, std::uint32_t depth) {
    while (!rw.enteredNested.empty() && rw.enteredNested.back().first >= depth) {
        rw.enteredNested.pop_back();
    }
}

// Calls the progress callback; false means the walk is cancelled.
bool reportProgress(Context& ctx, const RootWalk& rw, const std::filesystem::path& folder) {
    if (!ctx.progress) return true;
    Progress p;
    p.folders = ctx.totals.foldersWalked + rw.counters.foldersWalked;
    p.files = ctx.totals.filesSeen + rw.counters.filesSeen;
    p.tachoFiles = ctx.totals.tachoFiles + rw.counters.tachoFiles;
    p.folder = &folder;
    bool goOn = false;
    try {
        goOn = ctx.progress(p);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        goOn = false;
    }
    if (!goOn) ctx.cancelled = true;
    return goOn;
}

bool isValidUtf8(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        if (static_cast<unsigned char>(name[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(name, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool isAppleDouble(const std::filesystem::path& path) {
    platform::InputFile file;
    std::error_code ec;
    if (!file.open(path, ec)) return false;
    unsigned char head[4] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        const std::int64_t n = file.read(head + got, sizeof head - got, ec);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == 4 && head[0] == 0x00 && head[1] == 0x05 && head[2] == 0x16 && head[3] == 0x07;
}

// The code a testing hook gives for opening this folder's listing; 0 when the real listing is
// to be opened.
std::uint32_t hookedListCode(const Context& ctx, const std::filesystem::path& path) {
    if (ctx.test.faults && ctx.test.faults->listFolder) return ctx.test.faults->listFolder(path);
    return 0;
}

void takeIdentity(const Context& ctx, DirFrame& frame) {
    if (ctx.test.faults && ctx.test.faults->fileIdentity) {
        if (const auto number = ctx.test.faults->fileIdentity(frame.display)) {
            frame.identity = {0, *number};
            frame.identityValid = *number != 0;
            return;
        }
    }
    frame.identityValid = frame.listing.identity(frame.identity);
}

void takeFailure(const Context& ctx, DirFrame& frame) {
    if (ctx.test.faults && ctx.test.faults->failListingAfter) {
        const auto [count, code] = ctx.test.faults->failListingAfter(frame.display);
        frame.failAfter = count;
        frame.failCode = code;
    }
}

class TreeWalker {
  public:
    TreeWalker(Context& ctx, RootWalk& rw) : ctx_(ctx), rw_(rw) { stack_.reserve(64); }

    RootStatus walk(const std::filesystem::path& rootPath, const std::string& rootKey);

  private:
    RootStatus cancel() {
        ctx_.cancelled = true;
        stack_.clear();
        return RootStatus::cancelled;
    }
    void finishFolder();
    void failListing(std::uint32_t code);
    // False when the walk is cancelled.
    bool handleEntry(std::string_view name, EntryKind kind);
    void handleFolder(const std::string& name, bool isLink);
    bool handleFile(const std::string& name, EntryKind target);

    Context& ctx_;
    RootWalk& rw_;
    std::vector<DirFrame> stack_;
    std::string profile_;
};

RootStatus TreeWalker::walk(const std::filesystem::path& rootPath, const std::string& rootKey) {
    if (!reportProgress(ctx_, rw_, rootPath)) return cancel();
    DirFrame root;
    root.display = rootPath;
    if (rw_.tracksKeys) root.key = rootKey;
    const bool broadRules = rw_.rules == Rules::broad || rw_.rules == Rules::broadOwnUser;
    if (broadRules && isBroadRoot(rootPath)) {
        root.state = FolderState::driveRoot;
    } else if (broadRules && rw_.sweep && rootKey == "/home") {
        root.state = FolderState::users;  // the drive that holds the profiles
    }
    if (rw_.rules == Rules::broadOwnUser) profile_ = ctx_.profileName;

    std::uint32_t code = hookedListCode(ctx_, rootPath);
    if (code == 0) code = systemCodeOfErrno(root.listing.open(rootPath));
    if (code != 0) {
        rw_.counters.systemCode = code;
        if (isDriveNotReady(code) || (rw_.sweep && isVolumeUnreadable(code))) {
            return RootStatus::notReady;
        }
        recordFolderError(ctx_, rw_, rootPath, code, false, false);
        return RootStatus::unreadable;
    }
    ++rw_.counters.foldersWalked;
    takeIdentity(ctx_, root);
    takeFailure(ctx_, root);
    stack_.push_back(std::move(root));

    std::string name;
    while (!stack_.empty()) {
        DirFrame& frame = stack_.back();
        if (frame.failCode != 0 && frame.entries >= frame.failAfter) {
            failListing(frame.failCode);
            continue;
        }
        std::string_view entryName;
        EntryKind kind = EntryKind::unknown;
        const int err = frame.listing.next(entryName, kind);
        if (err != 0) {
            failListing(systemCodeOfErrno(err));
            continue;
        }
        if (entryName.empty()) {
            finishFolder();
            continue;
        }
        if (entryName == "." || entryName == "..") continue;
        ++frame.entries;
        if (++ctx_.tick == 1024) {
            ctx_.tick = 0;
            if (!reportProgress(ctx_, rw_, frame.display)) return cancel();
        }
        if (!handleEntry(entryName, kind)) return cancel();
    }
    return rw_.incomplete ? RootStatus::incomplete : RootStatus::complete;
}

void TreeWalker::finishFolder() {
    leaveNestedRoots(rw_, stack_.back().depth);
    stack_.pop_back();
}

void TreeWalker::failListing(std::uint32_t code) {
    const DirFrame& frame = stack_.back();
    recordFolderError(ctx_, rw_, frame.display, code, true, true);
    rw_.counters.cutShort = true;
    if (frame.depth == 0) rw_.counters.rootCutShort = true;
    for (const auto& [depth, index] : rw_.enteredNested) {
        ctx_.summary.roots[index].cutShort = true;
        if (depth == frame.depth) ctx_.summary.roots[index].rootCutShort = true;
    }
    finishFolder();
}

bool TreeWalker::handleEntry(std::string_view entryName, EntryKind kind) {
    const DirFrame& frame = stack_.back();
    const std::string name(entryName);
    EntryKind target = kind;
    if (kind == EntryKind::unknown) {
        if (frame.listing.kindAt(name.c_str(), false, target) != 0) return true;  // vanished
    }
    bool isLink = false;
    if (target == EntryKind::link) {
        isLink = true;
        if (frame.listing.kindAt(name.c_str(), true, target) != 0) target = EntryKind::other;
    }
    if (target == EntryKind::folder) {
        handleFolder(name, isLink);
        return true;
    }
    return handleFile(name, target);
}

void TreeWalker::handleFolder(const std::string& name, bool isLink) {
    DirFrame& frame = stack_.back();
    if (!isValidUtf8(name)) {
        ++rw_.counters.foldersUnreadable;
        recordError(ctx_, frame.display / name, kCodeInvalidName);
        markIncomplete(ctx_, rw_);
        return;
    }
    if (isLink) {
        ++rw_.counters.linksSkipped;
        return;
    }
    std::string childKey;
    if (rw_.tracksKeys) {
        childKey = frame.key;
        if (childKey.empty() || childKey.back() != '/') childKey += '/';
        childKey += name;
        if (rw_.skipSet != nullptr && rw_.skipSet->count(childKey) != 0) return;
    }
    FolderState childState = FolderState::ordinary;
    if (rw_.rules != Rules::none) {
        const FolderVerdict verdict = classifyFolder(frame.state, name, profile_);
        if (verdict.skip) {
            ++rw_.counters.foldersSkipped;
            return;
        }
        childState = verdict.state;
    }
    std::filesystem::path childPath = frame.display / name;
    if (rw_.sweep && ctx_.mountPoints.count(childPath.native()) != 0) return;
    if (ctx_.options.enterFolder && !ctx_.options.enterFolder(childPath)) return;
    const std::uint32_t depth = frame.depth + 1;
    const bool isNestedRoot = rw_.nested != nullptr && rw_.nested->count(childKey) != 0;
    if (depth > ctx_.options.maxDepth || childPath.native().size() > ctx_.options.maxPathChars) {
        if (!isNestedRoot) {
            ++rw_.counters.foldersUnreadable;
            recordError(ctx_, childPath, kCodeTooLong);
            markIncomplete(ctx_, rw_);
        }
        return;
    }
    DirFrame child;
    child.display = std::move(childPath);
    std::uint32_t code = hookedListCode(ctx_, child.display);
    if (code == 0) code = systemCodeOfErrno(child.listing.openChild(frame.listing, name.c_str()));
    if (code == kCodeNotFound || code == kCodeNotFolder) return;
    if (code != 0) {
        recordFolderError(ctx_, rw_, child.display, code, false, true);
        if (isNestedRoot) {
            for (const std::uint64_t index : rw_.nested->at(childKey)) {
                ctx_.reached[index] = 1;
                ctx_.code[index] = code;
            }
        }
        return;
    }
    takeIdentity(ctx_, child);
    if (child.identityValid) {
        for (const DirFrame& open : stack_) {
            if (open.identityValid && open.identity == child.identity) {
                ++rw_.counters.linksSkipped;  // the folder would close a loop
                return;
            }
        }
    }
    ++rw_.counters.foldersWalked;
    child.key = std::move(childKey);
    child.state = childState;
    child.depth = depth;
    takeFailure(ctx_, child);
    stack_.push_back(std::move(child));
    enterNestedRoots(ctx_, rw_, stack_.back().key, depth);
}

bool TreeWalker::handleFile(const std::string& name, EntryKind target) {
    ++rw_.counters.filesSeen;
    if (!isDownloadName(name, ctx_.options.allExtensions)) return true;
    const DirFrame& frame = stack_.back();
    const std::filesystem::path path = frame.display / name;
    const testing::Faults* faults = ctx_.test.faults.get();
    if (!isValidUtf8(name) || (faults != nullptr && faults->hasBadName && faults->hasBadName(path))) {
        ++rw_.counters.filesBadName;
        recordError(ctx_, path, kCodeInvalidName);
        return true;
    }
    // Only regular files are handed over: FIFOs, sockets, devices and dangling links never.
    if (target != EntryKind::file) return true;
    const bool notDownloaded =
        faults != nullptr && faults->isNotDownloaded && faults->isNotDownloaded(path);
    if (ctx_.options.skipAppleDouble && !notDownloaded && name.size() >= 2 && name[0] == '.' &&
        name[1] == '_' && isAppleDouble(path)) {
        return true;
    }
    if (ctx_.onFile) {
        try {
            ctx_.onFile(FileEntry{&path, rw_.index, notDownloaded, rw_.sweep});
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            ++rw_.counters.filesFailed;
            recordError(ctx_, path, 0);
            return true;
        }
    }
    ++rw_.counters.tachoFiles;
    if (notDownloaded) ++rw_.counters.filesNotDownloaded;
    return reportProgress(ctx_, rw_, frame.display);
}

// Walks one root and stores its result in its outcome and the totals.
void walkRoot(Context& ctx, std::uint64_t index, Rules rules, bool sweep, const std::string& key,
              const KeySet* skipSet, const NestedMap* nested) {
    RootWalk rw;
    rw.index = index;
    rw.rules = rules;
    rw.sweep = sweep;
    rw.skipSet = (skipSet != nullptr && !skipSet->empty()) ? skipSet : nullptr;
    rw.nested = (nested != nullptr && !nested->empty()) ? nested : nullptr;
    rw.tracksKeys = rw.skipSet != nullptr || rw.nested != nullptr;
    RootOutcome& outcome = ctx.summary.roots[index];
    const std::filesystem::path rootPath = outcome.path;
    TreeWalker walker(ctx, rw);
    const RootStatus status = walker.walk(rootPath, key);

    RootOutcome& out = ctx.summary.roots[index];
    out.status = status;
    out.systemCode = rw.counters.systemCode;
    out.cutShort = out.cutShort || rw.counters.cutShort;
    out.rootCutShort = out.rootCutShort || rw.counters.rootCutShort;
    addCounters(out, rw.counters);
    addCounters(ctx.totals, rw.counters);
    if (rw.nested == nullptr) return;
    for (const auto& [nestedKey, indices] : *rw.nested) {
        for (const std::uint64_t n : indices) {
            if (!ctx.reached[n]) continue;
            RootOutcome& nestedOut = ctx.summary.roots[n];
            if (ctx.code[n] != 0) {
                nestedOut.status = RootStatus::unreadable;
                nestedOut.systemCode = ctx.code[n];
            } else if (ctx.cancelled) {
                nestedOut.status = RootStatus::cancelled;
            } else {
                nestedOut.status =
                    ctx.incomplete[n] ? RootStatus::incomplete : RootStatus::complete;
            }
        }
    }
}

// The own profile's folder name: the last element of USERPROFILE, else of HOME.
std::string profileFolderName() {
    const char* value = std::getenv("USERPROFILE");
    if (value == nullptr || *value == '\0') value = std::getenv("HOME");
    if (value == nullptr) return {};
    const std::filesystem::path trimmed = trimmedPath(value);
    return trimmed.filename().native();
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
    NestedMap map;
    for (const std::uint64_t n : list) {
        const RootOutcome& out = summary.roots[n];
        if (out.relation == RootRelation::nested && out.relatedRoot == static_cast<std::int64_t>(s)) {
            map[keys[n]].push_back(n);
        }
    }
    return map;
}

}  // namespace

bool isDriveNotReady(std::uint32_t code) { return code == 21 || code == 1112; }

bool isVolumeUnreadable(std::uint32_t code) { return code == 1005 || code == 0x80310000u; }

std::uint32_t systemCodeOfErrno(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return 3;
        case ENOTDIR: return 267;
        case EACCES:
        case EPERM: return 5;
        case ENAMETOOLONG: return 206;
        case ELOOP: return 1921;
        case ENOMEDIUM: return 1112;
        case ENXIO:
        case ENODEV: return 21;
        case EIO: return 1117;
        case EMFILE:
        case ENFILE: return 4;
        case ENOMEM: return 8;
        default: break;
    }
    const std::string line = "folder walk: system error " + std::to_string(err) + " (" +
                             platform::errnoName(err) + ") reported as 31";
    app::logDiag(line.c_str());
    return 31;
}

bool isDownloadName(std::string_view name, bool allExtensions) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot);
    if (ext.size() != 4) return false;
    char lower[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = ext[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view e(lower, 4);
    if (e == ".ddd") return true;
    if (!allExtensions) return false;
    static constexpr std::string_view kOthers[] = {".c1b", ".v1b", ".a1b", ".c1c", ".v1c",
                                                   ".a1c", ".tgd", ".dtg", ".dtc", ".esm",
                                                   ".add"};
    return std::find(std::begin(kOthers), std::end(kOthers), e) != std::end(kOthers);
}

Summary walkRoots(const Options& options, const FileCallback& onFile,
                  const ProgressCallback& progress) {
    Summary summary;
    const std::size_t n = options.roots.size();
    summary.roots.resize(n);
    if (n == 0) return summary;
    Context ctx{options, onFile, progress, testing::snapshot(), summary, {}, {}, {}, {}, 0,
                false, {}, {}};
    ctx.reached.assign(n, 0);
    ctx.incomplete.assign(n, 0);
    ctx.code.assign(n, 0);
    bool anySweep = false;
    std::size_t folderRoots = 0;
    for (const Root& root : options.roots) {
        if (root.rules == Rules::broadOwnUser) ctx.profileName = profileFolderName();
        if (root.sweep) {
            anySweep = true;
        } else {
            ++folderRoots;
        }
    }
    if (anySweep) {
        for (auto& mount : currentMounts()) ctx.mountPoints.insert(std::move(mount.mountPoint));
    }

    std::vector<std::string> keys(n);
    std::vector<bool> takesPart(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const Root& root = options.roots[i];
        RootOutcome& out = summary.roots[i];
        out.path = root.path;
        if (root.path.empty()) {
            out.foldersUnreadable = 1;
            out.status = RootStatus::unreadable;
            out.systemCode = kCodeNotFound;
            recordError(ctx, root.path, kCodeNotFound);
            continue;
        }
        std::filesystem::path walked = root.path;
        if (!root.sweep) {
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
        if (!ctx.test.allowedFolders.empty() &&
            (!allowed(ctx.test.allowedFolders, absolutePath(root.path)) ||
             !allowed(ctx.test.allowedFolders, walked))) {
            out.status = RootStatus::unreadable;
            out.systemCode = kCodeRefusedRoot;
            out.foldersUnreadable = 1;
            recordError(ctx, walked, kCodeRefusedRoot);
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
    KeySet skipSet;
    for (const std::uint64_t i : folderList) skipSet.insert(keys[i]);

    std::vector<std::uint64_t> sweepList;
    for (std::size_t i = 0; i < n; ++i) {
        if (!takesPart[i] || !options.roots[i].sweep) continue;
        RootOutcome& out = summary.roots[i];
        auto equalKey = [&](std::uint64_t j) { return keys[j] == keys[i]; };
        auto folder = std::find_if(folderList.begin(), folderList.end(), equalKey);
        auto sweepRoot = std::find_if(sweepList.begin(), sweepList.end(), equalKey);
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
        if (ctx.cancelled) break;
        const NestedMap nested = nestedOf(summary, keys, folderList, s);
        walkRoot(ctx, s, options.roots[s].rules, false, keys[s], nullptr, &nested);
    }
    for (const std::uint64_t s : sweepList) {
        if (ctx.cancelled) break;
        walkRoot(ctx, s, options.roots[s].rules, true, keys[s], &skipSet, nullptr);
    }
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
            walkRoot(ctx, s, options.roots[s].rules, false, keys[s], nullptr, &nested);
        }
        pass = std::move(next);
    }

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
    for (const RootOutcome& out : summary.roots) addCounters(summary, out);
    summary.cancelled = ctx.cancelled;
    return summary;
}

}  // namespace ddd::walk
