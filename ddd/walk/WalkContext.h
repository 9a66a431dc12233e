#pragma once

// The state a folder walk shares between its roots and the walker of one root. Internal to the
// walk.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ddd/walk/Policy.h"
#include "ddd/walk/Testing.h"
#include "ddd/walk/Walk.h"

namespace ddd::walk::detail {

using NestedMap = std::unordered_map<std::string, std::vector<std::uint64_t>>;
using KeySet = std::unordered_set<std::string>;

// Adds the counters of one record to another (root outcomes and the summary share them).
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
    to.foldersForeign += from.foldersForeign;
}

// The context of one walk: its options, callbacks, testing state and running figures.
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
    std::string homeKey;  // the own home folder's key, for walks under the broad rules
    std::unordered_set<std::string> mountPoints;  // for sweep roots
    TrashPlaces trash;                            // never entered, under any rules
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

// Lists the error while the summary holds fewer than maxErrors; else counts it as not listed.
inline void listError(Summary& summary, std::uint64_t maxErrors, WalkError error) {
    if (summary.errors.size() < maxErrors) {
        summary.errors.push_back(std::move(error));
    } else {
        ++summary.errorsNotListed;
    }
}

// Walks one root and stores its result in its outcome, its nested roots' outcomes and the
// totals. skipSet (a sweep root's) and nested may be null.
void walkRoot(Context& ctx, std::uint64_t index, Rules rules, bool sweep, const std::string& key,
              const KeySet* skipSet, const NestedMap* nested);

}  // namespace ddd::walk::detail
