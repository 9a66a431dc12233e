#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The records a folder walk returns: one outcome per root, totals and the listed errors.
namespace ddd::walk {

// How a root stands to the other roots of a walk.
enum class RootRelation : std::uint8_t {
    own = 0,        // walked as a root of its own
    nested = 1,     // lies inside another folder root and is covered by that root's walk
    duplicate = 2,  // same folder as another root; takes that root's status
    separate = 3,   // a nested root its enclosing walk did not reach, walked on its own
};

// The outcome of one root; the names are the texts used when outcomes are written as JSON.
enum class RootStatus : std::uint8_t {
    complete = 0,
    incomplete = 1,
    unreadable = 2,
    notReady = 3,
    cancelled = 4,
    notReached = 5,
};

// The outcome of one root, at the same index as the root.
struct RootOutcome {
    std::filesystem::path path;  // the root in the form that was walked
    RootRelation relation = RootRelation::own;
    std::int64_t relatedRoot = -1;  // enclosing or duplicated root; -1 when none
    RootStatus status = RootStatus::notReached;
    std::uint32_t systemCode = 0;  // the system error behind unreadable or notReady
    bool cutShort = false;         // the listing of some folder under this root ended early
    bool rootCutShort = false;     // the root folder's own listing ended early
    std::uint64_t foldersWalked = 0;
    std::uint64_t filesSeen = 0;
    std::uint64_t tachoFiles = 0;
    std::uint64_t foldersUnreadable = 0;
    std::uint64_t foldersDenied = 0;
    std::uint64_t foldersSkipped = 0;
    std::uint64_t linksSkipped = 0;
    std::uint64_t filesNotDownloaded = 0;
    std::uint64_t filesBadName = 0;
    std::uint64_t filesFailed = 0;
    std::uint64_t foldersForeign = 0;  // see Summary::foldersForeign
};

// One listed error of a walk.
struct WalkError {
    std::filesystem::path path;
    std::int32_t systemCode = 0;  // 0 when a file callback failed
    bool accessDenied = false;
    bool midListing = false;  // the listing had begun and ended early
    bool folder = false;      // a folder could not be read (else a file)
};

// The result of a walk.
struct Summary {
    std::vector<RootOutcome> roots;
    std::uint64_t foldersWalked = 0;
    std::uint64_t filesSeen = 0;
    std::uint64_t tachoFiles = 0;
    std::uint64_t foldersUnreadable = 0;
    std::uint64_t foldersDenied = 0;
    std::uint64_t foldersSkipped = 0;
    std::uint64_t linksSkipped = 0;
    std::uint64_t filesNotDownloaded = 0;
    std::uint64_t filesBadName = 0;
    std::uint64_t filesFailed = 0;
    // Folders a walk over a whole drive was refused that lie outside the own home folder and
    // outside every chosen folder: system folders and other users' homes. They hold none of the
    // user's downloads, so they count here, apart, and neither in foldersUnreadable nor as a gap.
    std::uint64_t foldersForeign = 0;
    std::vector<WalkError> errors;
    std::uint64_t errorsNotListed = 0;
    std::optional<WalkError> firstCutShort;  // the first folder whose listing ended early
    bool cancelled = false;
    bool cutShort = false;  // some root outcome is unreadable or cut short
    // Files a download walk met again under a path it had already handed over.
    std::uint64_t duplicates = 0;

    Summary() = default;
    Summary(const Summary&) = default;
    Summary& operator=(const Summary&) = default;
    Summary& operator=(Summary&&) = default;
    // Takes the outcomes, errors and totals over and computes cutShort from the outcomes
    // (anyRootStopped); the duplicate count starts at 0. Copy elision passes this by, so code
    // that keeps a walk's summary sets cutShort itself.
    Summary(Summary&& other) noexcept;
};

// True when some root outcome is unreadable or was cut short.
bool anyRootStopped(const Summary& summary);

// The folders of the listed errors, in the order met (at most the walk's error limit).
std::vector<std::filesystem::path> unreadableFolders(const Summary& summary);
// The listed errors of files the walk did not hand over or whose callback failed (a name that is
// no valid text has the code kCodeInvalidName, a failed callback 0), in the order met (at most the
// walk's error limit): the files that filesBadName and filesFailed count.
std::vector<WalkError> failedFiles(const Summary& summary);

// The folders a search could not read, as its page tells them: how many (the walk's and the
// search folders that are not there), which (the walk's listed ones, then the missing ones), and,
// apart, the folders of others a whole-drive walk was refused (Summary::foldersForeign). The
// driver and the vehicle view show them alike.
struct RefusedFolders {
    std::uint64_t unreadable = 0;
    std::vector<std::string> named;
    std::uint64_t foreign = 0;
};

// The refused folders of a walk over `summary`'s roots and of the search folders `missing`.
RefusedFolders refusedFolders(const Summary& summary, const std::vector<std::filesystem::path>& missing);

}  // namespace ddd::walk

namespace ddd::app {

// The place where a walk was cut short: the summary's own place when it has one, else the
// first root that is no repeat of an earlier root and was unreadable (its path and system
// code); none otherwise.
std::optional<walk::WalkError> primaryRoot(const walk::Summary& summary);

}  // namespace ddd::app
