// The walker of one root: lists its folder tree depth first over open folder listings, decides
// for every entry what it is, counts it, and notes the nested roots it reaches.
#include <exception>
#include <new>
#include <string>

#include "ddd/common/Text.h"
#include "ddd/platform/FolderList.h"
#include "ddd/platform/InputFile.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/WalkContext.h"

namespace ddd::walk::detail {

namespace {

using platform::EntryKind;
using platform::FolderIdentity;
using platform::FolderListing;

// These match the codes Walk.h gives for EACCES/EPERM, ENOENT and ENOTDIR, so the walker compares
// system codes and never raw errno values.
constexpr std::uint32_t kCodeAccessDenied = 5;
constexpr std::uint32_t kTreeCodeNotFound = 3;
constexpr std::uint32_t kCodeNotFolder = 267;

// One folder on the path from the root to the current position. Its listing stays open while its
// subfolders are walked, because each child is opened through it.
struct DirFrame {
    FolderListing listing;
    std::filesystem::path display;
    // Filled only when the root's walk tracks keys, that is, with a non-empty skip set or nested
    // map; otherwise it stays empty.
    std::string key;
    FolderState state = FolderState::ordinary;
    std::uint32_t depth = 0;
    FolderIdentity identity;
    bool identityValid = false;
    std::uint64_t entries = 0;
    // Used only with the testing faults: once entries reaches failAfter the listing fails with
    // failCode. A failCode of 0 means no failure is planned; a failAfter of 0 fails before the
    // first entry.
    std::uint64_t failAfter = 0;
    std::uint32_t failCode = 0;
};

// Only lists the error. The caller raises the matching counter itself, so the figures stay right
// even when the list is full.
void recordError(Context& ctx, const std::filesystem::path& path, std::uint32_t code, bool folder) {
    listError(ctx.summary, ctx.options.maxErrors,
              WalkError{path, static_cast<std::int32_t>(code), false, false, folder});
}

// The nested roots in enteredNested are those whose folders are still open, so a gap found here is
// a gap in them too. Nested roots already left keep their state.
void markIncomplete(Context& ctx, RootWalk& rw) {
    rw.incomplete = true;
    for (const auto& entered : rw.enteredNested) ctx.incomplete[entered.second] = 1;
}

void recordFolderError(Context& ctx, RootWalk& rw, const std::filesystem::path& path,
                       std::uint32_t code, bool midListing, bool markAsIncomplete) {
    ++rw.counters.foldersUnreadable;
    if (code == kCodeAccessDenied) ++rw.counters.foldersDenied;
    WalkError error{path, static_cast<std::int32_t>(code), code == kCodeAccessDenied, midListing, true};
    // Kept apart from the list, so the first cut-short listing is known even after maxErrors has
    // been reached. The copy must be taken before the error is moved into the list.
    if (midListing && !ctx.summary.firstCutShort) ctx.summary.firstCutShort = error;
    listError(ctx.summary, ctx.options.maxErrors, std::move(error));
    if (markAsIncomplete) markIncomplete(ctx, rw);
}

void enterNestedRoots(Context& ctx, RootWalk& rw, const std::string& key, std::uint32_t depth) {
    if (rw.nested == nullptr) return;
    const auto found = rw.nested->find(key);
    if (found == rw.nested->end()) return;
    // Several roots may share one key, so each index is marked. The depth is stored with it so
    // that leaveNestedRoots can tell when the folder is closed.
    for (const std::uint64_t index : found->second) {
        ctx.reached[index] = 1;
        rw.enteredNested.emplace_back(depth, index);
    }
}

void leaveNestedRoots(RootWalk& rw, std::uint32_t depth) {
    // Depths never decrease towards the back, so popping from there is enough. With depths 2, 4, 4
    // stored, leaving a folder at depth 4 drops the last two and keeps the first.
    while (!rw.enteredNested.empty() && rw.enteredNested.back().first >= depth) {
        rw.enteredNested.pop_back();
    }
}

// Calls the progress callback; false means the walk is cancelled.
bool reportProgress(Context& ctx, const RootWalk& rw, const std::filesystem::path& folder) {
    if (!ctx.progress) return true;
    Progress p;
    // The totals hold finished roots only; walkRoot adds this root's counters after its walk ends.
    // Adding both here therefore counts nothing twice.
    p.folders = ctx.totals.foldersWalked + rw.counters.foldersWalked;
    p.files = ctx.totals.filesSeen + rw.counters.filesSeen;
    p.tachoFiles = ctx.totals.tachoFiles + rw.counters.tachoFiles;
    p.folder = &folder;
    bool goOn = false;
    // A std::exception from the callback counts as a wish to stop. Running out of memory is passed
    // on to the caller instead.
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
        // A length of 0 marks a malformed sequence. Any other length jumps over the whole
        // character, so the next turn starts on a lead byte or ASCII.
        const std::size_t n = utf8SequenceLength(name, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool isAppleDouble(const std::filesystem::path& path) {
    platform::InputFile file;
    std::error_code ec;
    // A file that cannot be opened is not treated as a companion, so it still goes to the file
    // callback.
    if (!file.open(path, ec)) return false;
    unsigned char head[4] = {};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it is repeated until four are there. A
    // shorter file or a read error leaves got below 4 and the answer is false.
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

// Without a valid identity a folder takes no part in the home-trash and loop checks. A testing
// number of 0 makes it invalid on purpose; no number at all falls back to the real listing.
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

// Walks with an explicit stack instead of recursion: walk takes one entry at a time from the top
// frame, handleFolder pushes a child, and finishFolder pops. A push or pop can invalidate
// references to frames, so they must be fetched again afterwards.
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
    // The names are views of the listing's entry, NUL-terminated and valid until its next entry.
    void handleFolder(std::string_view name, bool isLink);
    // A folder refused to a walk over a whole drive that is no concern of the user's: outside
    // the own home folder and outside every chosen folder (system folders, other users' homes).
    bool isForeignFolder(const std::filesystem::path& folder) const;
    bool handleFile(std::string_view name, EntryKind target);

    Context& ctx_;
    RootWalk& rw_;
    std::vector<DirFrame> stack_;
    // Stays empty except under Rules::broadOwnUser, and is handed to classifyFolder with each
    // folder name.
    std::string profile_;
    // The path of the file at hand, one for all: its buffers are made once, not for every file.
    std::filesystem::path filePath_;
};

RootStatus TreeWalker::walk(const std::filesystem::path& rootPath, const std::string& rootKey) {
    // Asked before the root is opened, so a walk already cancelled touches no further root.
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
        // A drive that is not ready is a status, not a listed error. An unreadable volume gets the
        // same treatment only in a sweep; for a folder root it is reported as unreadable.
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

    while (!stack_.empty()) {
        // Fetched anew on each turn, because the previous entry may have pushed a child or closed
        // this folder.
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
        // An empty name without an error marks the end of the listing. folderListed is called only
        // here, so a folder cut short is never reported as listed.
        if (entryName.empty()) {
            if (ctx_.options.folderListed) ctx_.options.folderListed(frame.display);
            finishFolder();
            continue;
        }
        if (entryName == "." || entryName == "..") continue;
        ++frame.entries;
        // Gives the caller a chance to cancel in trees with few download files. The tick lives in
        // the context, so 600 entries in one root and 424 in the next also trigger a report.
        if (++ctx_.tick == 1024) {
            ctx_.tick = 0;
            if (!reportProgress(ctx_, rw_, frame.display)) return cancel();
        }
        if (!handleEntry(entryName, kind)) return cancel();
    }
    return rw_.incomplete ? RootStatus::incomplete : RootStatus::complete;
}

void TreeWalker::finishFolder() {
    // Must come before the pop, since the depth is read from the frame being closed.
    leaveNestedRoots(rw_, stack_.back().depth);
    stack_.pop_back();
}

// Takes the code by value and finishes with the frame before finishFolder destroys it. What was
// read before the failure stays counted, and the walk goes on in the parent folder.
void TreeWalker::failListing(std::uint32_t code) {
    const DirFrame& frame = stack_.back();
    recordFolderError(ctx_, rw_, frame.display, code, true, true);
    rw_.counters.cutShort = true;
    if (frame.depth == 0) rw_.counters.rootCutShort = true;
    // Each open nested root lost entries, but only one whose own folder failed gets rootCutShort.
    // For a nested root at depth 2, a failure at depth 3 sets cutShort alone; a failure at depth 2
    // sets both.
    for (const auto& [depth, index] : rw_.enteredNested) {
        ctx_.summary.roots[index].cutShort = true;
        if (depth == frame.depth) ctx_.summary.roots[index].rootCutShort = true;
    }
    finishFolder();
}

bool TreeWalker::handleEntry(std::string_view name, EntryKind kind) {
    const DirFrame& frame = stack_.back();
    EntryKind target = kind;
    if (kind == EntryKind::unknown) {
        if (frame.listing.kindAt(name.data(), false, target) != 0) return true;  // vanished
    }
    bool isLink = false;
    if (target == EntryKind::link) {
        isLink = true;
        // Asks for the kind behind the link. A link whose target cannot be read becomes other: it
        // counts as a file seen but is not handed over.
        if (frame.listing.kindAt(name.data(), true, target) != 0) target = EntryKind::other;
    }
    if (target == EntryKind::folder) {
        handleFolder(name, isLink);
        return true;
    }
    return handleFile(name, target);
}

bool TreeWalker::isForeignFolder(const std::filesystem::path& folder) const {
    if (rw_.rules != Rules::broad && rw_.rules != Rules::broadOwnUser) return false;
    // Inside a chosen folder nothing is foreign, and without a known home key no folder can be
    // judged so.
    if (ctx_.homeKey.empty() || !rw_.enteredNested.empty()) return false;
    const std::string key = pathKey(folder.native());
    // Both directions are tested, so the folders above the home are not foreign either. With the
    // home key /home/ann, /home and /home/ann/x are not foreign, while /home/bob is.
    return !keyIsSameOrInside(key, ctx_.homeKey) && !keyIsSameOrInside(ctx_.homeKey, key);
}

// Tests that need only the name or path come first, and the folder is opened only when they pass.
// The frame reference is valid until the child is pushed.
void TreeWalker::handleFolder(std::string_view name, bool isLink) {
    DirFrame& frame = stack_.back();
    if (!ctx_.options.anyNames && !isValidUtf8(name)) {
        ++rw_.counters.foldersUnreadable;
        recordError(ctx_, frame.display / name, kCodeInvalidName, true);
        markIncomplete(ctx_, rw_);
        return;
    }
    if (isLink) {
        ++rw_.counters.linksSkipped;
        return;
    }
    if (isTrashFolder(ctx_.trash, frame.display.native(), name)) {
        ++rw_.counters.foldersSkipped;
        return;
    }
    std::string childKey;
    if (rw_.tracksKeys) {
        childKey = frame.key;
        // Avoids a double slash below the file system's root: "/" and "home" give "/home", while
        // "/data" and "a" give "/data/a".
        if (childKey.empty() || childKey.back() != '/') childKey += '/';
        childKey += name;
        if (rw_.skipSet != nullptr && rw_.skipSet->count(childKey) != 0) return;
    }
    FolderState childState = FolderState::ordinary;
    if (rw_.rules != Rules::none) {
        // The parent's state and the name decide together, and the resulting state goes down with
        // the child for judging its own subfolders.
        const FolderVerdict verdict = classifyFolder(frame.state, name, profile_);
        if (verdict.skip) {
            ++rw_.counters.foldersSkipped;
            return;
        }
        childState = verdict.state;
    }
    std::filesystem::path childPath = frame.display / name;
    // Compared by path, not by key. Like the skip set and the enterFolder refusal, this raises no
    // counter and leaves the walk complete.
    if (rw_.sweep && ctx_.mountPoints.count(childPath.native()) != 0) return;
    if (ctx_.options.enterFolder && !ctx_.options.enterFolder(childPath)) return;
    const std::uint32_t depth = frame.depth + 1;
    const bool isNestedRoot = rw_.nested != nullptr && rw_.nested->count(childKey) != 0;
    // The root has depth 0, so with maxDepth 256 a folder at depth 256 is entered and its
    // subfolders are not. A nested root beyond the limit is left unreached, with no error recorded
    // here.
    if (depth > ctx_.options.maxDepth || childPath.native().size() > ctx_.options.maxPathChars) {
        if (!isNestedRoot) {
            ++rw_.counters.foldersUnreadable;
            recordError(ctx_, childPath, kCodeTooLong, true);
            markIncomplete(ctx_, rw_);
        }
        return;
    }
    DirFrame child;
    child.display = std::move(childPath);
    std::uint32_t code = hookedListCode(ctx_, child.display);
    if (code == 0) code = systemCodeOfErrno(child.listing.openChild(frame.listing, name.data()));
    // The entry vanished or stopped being a folder after it was listed, which is normal on a live
    // disk and neither counted nor an error.
    if (code == kTreeCodeNotFound || code == kCodeNotFolder) return;
    // Counted apart, without an error and without making the walk incomplete. A nested root is
    // excluded, so its refusal is recorded below.
    if (code == kCodeAccessDenied && !isNestedRoot && isForeignFolder(child.display)) {
        ++rw_.counters.foldersForeign;
        return;
    }
    if (code != 0) {
        recordFolderError(ctx_, rw_, child.display, code, false, true);
        if (isNestedRoot) {
            // walkRoot looks at a nested root's code only if it was reached, so both must be set
            // for it to end as unreadable.
            for (const std::uint64_t index : rw_.nested->at(childKey)) {
                ctx_.reached[index] = 1;
                ctx_.code[index] = code;
            }
        }
        return;
    }
    takeIdentity(ctx_, child);
    if (child.identityValid && ctx_.trash.homeFound && child.identity == ctx_.trash.homeIdentity) {
        ++rw_.counters.foldersSkipped;  // the home trash reached by another path (a link or a mount
                                        // above it)
        return;
    }
    if (child.identityValid) {
        // Only the open folders, the child's ancestors, are compared. Links were refused earlier,
        // so this catches a folder that reappears below itself in another way, such as through a
        // bind mount.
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
    // The key was moved into the frame, so it is read back from the stack. The frame reference
    // taken at the start may be dangling after the push.
    enterNestedRoots(ctx_, rw_, stack_.back().key, depth);
}

bool TreeWalker::handleFile(std::string_view name, EntryKind target) {
    // Counts every entry that is not a folder, whatever its name or kind; tachoFiles counts only
    // those that get through all the tests below.
    ++rw_.counters.filesSeen;
    if (!isDownloadName(name, ctx_.options.allExtensions)) return true;
    const DirFrame& frame = stack_.back();
    filePath_ = frame.display;
    filePath_ /= name;
    const std::filesystem::path& path = filePath_;
    const testing::Faults* faults = ctx_.test.faults.get();
    if ((!ctx_.options.anyNames && !isValidUtf8(name)) ||
        (faults != nullptr && faults->hasBadName && faults->hasBadName(path))) {
        ++rw_.counters.filesBadName;
        recordError(ctx_, path, kCodeInvalidName, false);
        return true;
    }
    // Only regular files are handed over: FIFOs, sockets, devices and dangling links never.
    if (target != EntryKind::file) return true;
    const bool notDownloaded =
        faults != nullptr && faults->isNotDownloaded && faults->isNotDownloaded(path);
    // The name is tested first, so only "._" files are opened for their leading bytes. A file
    // marked as not downloaded is not opened at all.
    if (ctx_.options.skipAppleDouble && !notDownloaded && name.size() >= 2 && name[0] == '.' &&
        name[1] == '_' && isAppleDouble(path)) {
        return true;
    }
    if (ctx_.onFile) {
        // A failing callback costs only this file: it is listed with code 0 and left out of
        // tachoFiles, and the walk continues. Lack of memory ends the whole walk.
        try {
            ctx_.onFile(FileEntry{&path, {frame.listing.fd(), &frame.display}, name, rw_.index, notDownloaded, rw_.sweep});
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            ++rw_.counters.filesFailed;
            recordError(ctx_, path, 0, false);
            return true;
        }
    }
    ++rw_.counters.tachoFiles;
    if (notDownloaded) ++rw_.counters.filesNotDownloaded;
    return reportProgress(ctx_, rw_, frame.display);
}

}  // namespace

void walkRoot(Context& ctx, std::uint64_t index, Rules rules, bool sweep, const std::string& key,
              const KeySet* skipSet, const NestedMap* nested) {
    RootWalk rw;
    rw.index = index;
    rw.rules = rules;
    rw.sweep = sweep;
    // An empty set or map is treated as none, which spares building a key for every folder.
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
    // Keeps a flag that was already set in the outcome, since failListing also writes these flags
    // for nested roots.
    out.cutShort = out.cutShort || rw.counters.cutShort;
    out.rootCutShort = out.rootCutShort || rw.counters.rootCutShort;
    addCounters(out, rw.counters);
    // Done only after the walk has ended, because reportProgress adds the running counters to
    // these totals itself.
    addCounters(ctx.totals, rw.counters);
    if (rw.nested == nullptr) return;
    for (const auto& [nestedKey, indices] : *rw.nested) {
        for (const std::uint64_t n : indices) {
            // A nested root that was not reached keeps its outcome untouched. For a reached one
            // only status and code are set here; the files and folders found in it are counted
            // under the outer root.
            if (!ctx.reached[n]) continue;
            RootOutcome& nestedOut = ctx.summary.roots[n];
            // The order matters: a failure to open wins over cancellation, and cancellation wins
            // over incomplete.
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

}  // namespace ddd::walk::detail
