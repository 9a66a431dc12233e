/*
 * Keeps a list of the files found in the watched folders and brings it up to date folder by
 * folder. looksFromEvents turns watch events into looks, likelyLooks picks places to look at
 * first, look scans them and updates files_, and publish builds a DriverIndex from the listed
 * paths and the facts in store_. Looks made between startRecording and adoptScan win over the scan
 * result adopted there. mutex_ guards the list, the folder lists and the counters and is not held
 * during scans; lookMutex_ lets one call of look run at a time.
 */
#include "ddd/finder/LiveIndex.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <unordered_set>
#include <utility>

#include "ddd/archive/FileStat.h"
#include "ddd/walk/Walk.h"

namespace ddd::finder {

namespace {

// The look's area: inside its folder (directly in it for a flat look), outside its exclusions.
bool inLookArea(const FolderLook& look, const std::string& text) {
    const bool inside = look.recursive ? isInside(text, look.path) : isDirectlyIn(text, look.path);
    if (!inside) return false;
    return std::none_of(look.excluded.begin(), look.excluded.end(),
                        [&](const std::string& folder) { return isInside(text, folder); });
}

bool isDownloadPath(const std::string& path) {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    return walk::isDownloadName(name.native(), true);
}

}  // namespace

void ArchiveFacts::scanFolder(DriverIndex& index, const std::string& folder, const ReadProgress& progress,
                              const FinderWalkOptions& options) {
    index.scanFolder(folder, progress, &archive_, options);
}

std::int32_t ArchiveFacts::rebuild(DriverIndex& index, const std::vector<std::string>& paths,
                                   std::vector<std::string>* missing) {
    return index.rebuildFromLive(archive_, paths, missing);
}

// The scratch index is thrown away; the call is made for the facts it leaves in archive_, which
// the next rebuild uses.
void ArchiveFacts::rescan(const std::vector<std::string>& paths) {
    DriverIndex scratch;
    scratch.rescanChanged(paths, &archive_);
}

void ArchiveFacts::forget(const std::string& path) { finderSection(archive_)->erase(path); }

bool ArchiveFacts::save() { return archive_.save(*finderSection(archive_)); }

void LiveIndex::setFolders(FolderLists lists) {
    const std::lock_guard<std::mutex> lock(mutex_);
    folderLists_ = std::move(lists);
}

// Each look is entered into files_ before the next one starts, so a cancel keeps what the earlier
// looks found, and the result tells whether they changed anything.
bool LiveIndex::look(const std::vector<FolderLook>& looks, const std::atomic<bool>* cancel,
                     const walk::ProgressCallback& progress) {
    const std::lock_guard<std::mutex> lookLock(lookMutex_);
    // One copy serves the whole call: enterFolder can ask it for each folder without taking
    // mutex_, and a setFolders meanwhile takes effect with the next call.
    const FolderLists lists = folders();
    bool changed = false;
    for (const FolderLook& look : looks) {
        if (cancel != nullptr && cancel->load()) return changed;
        FinderWalkOptions options;
        options.recursive = look.recursive;
        if (cancel != nullptr || progress) {
            options.walkProgress = [cancel, &progress](const walk::Progress& value) {
                if (cancel != nullptr && cancel->load()) return false;
                return !progress || progress(value);
            };
        }
        if (look.recursive) {
            options.enterFolder = [&look, &lists](const std::filesystem::path& folder) {
                try {
                    const std::string text = folder.native();
                    for (const std::string& excluded : look.excluded) {
                        if (samePath(text, excluded)) return false;
                    }
                    return finder::isWatchedPath(lists, text);
                } catch (const std::bad_alloc&) {
                    // Running out of memory must end the look; other errors only leave this one
                    // folder out.
                    throw;
                } catch (const std::exception&) {
                    return false;
                }
            };
        }
        ReadProgress readProgress;
        if (cancel != nullptr) {
            readProgress = [cancel](std::int32_t, std::int32_t) { return !cancel->load(); };
        }
        DriverIndex scratch;
        store_.scanFolder(scratch, look.path, readProgress, options);
        // A walk broken off has seen only part of the area. Compared with files_, the rest would
        // look stale, so the result is dropped.
        if (scratch.scanFacts.walkCancelled) return changed;
        // Files read count as a change even when no path comes or goes.
        if (scratch.scanFacts.filesRead > 0) changed = true;

        // seen[i] is the key of scratch.files[i]; the loop that enters them below relies on the
        // equal order.
        std::vector<std::string> seen;
        seen.reserve(scratch.files.size());
        for (const std::string& text : scratch.files) seen.push_back(pathKey(text));
        const std::unordered_set<std::string> seenSet(seen.begin(), seen.end());

        std::vector<std::string> stale;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::string prefix = pathKey(look.path);
            // The shared prefix only narrows the range, as a sibling's key can begin the same way;
            // inLookArea decides.
            for (auto it = files_.lower_bound(prefix);
                 it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
                if (inLookArea(look, it->second) && seenSet.count(it->first) == 0) {
                    stale.push_back(it->second);
                }
            }
        }
        // Not being seen is no proof that a file is gone, since a folder may have been unreadable.
        // Only paths the probe confirms are removed, and the probing is done without mutex_.
        archive::GoneProbe isGone;
        std::vector<std::string> removed;
        for (const std::string& text : stale) {
            if (!isGone(text)) continue;
            store_.forget(text);
            removed.push_back(text);
        }

        const std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& text : removed) {
            if (files_.erase(pathKey(text)) != 0) changed = true;
        }
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // A known key takes over the path as the scan spells it, but only a new key counts as
            // a change.
            const auto [at, inserted] = files_.insert_or_assign(seen[i], scratch.files[i]);
            if (inserted) changed = true;
        }
        // Recorded under the same lock as the changes to files_, so adoptScan meets both or
        // neither.
        if (recording_) recordedLooks_.push_back(look);
    }
    return changed;
}

// Tries twice: paths without facts are rescanned, and those still missing are taken off the list
// so that they do not come up again. A failed rebuild returns null, though its number is already
// used up.
std::unique_ptr<DriverIndex> LiveIndex::publish(std::uint64_t& number, bool& complete) {
    std::vector<std::string> paths;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paths.reserve(files_.size());
        for (const auto& entry : files_) paths.push_back(entry.second);
        // Taken under the same lock as the paths, so a higher number never stands for an older
        // list.
        number = ++publication_;
        complete = complete_;
    }
    auto index = std::make_unique<DriverIndex>();
    std::vector<std::string> missing;
    if (store_.rebuild(*index, paths, &missing) < 0) return nullptr;
    if (missing.empty()) return index;
    store_.rescan(missing);
    std::vector<std::string> stillMissing;
    if (store_.rebuild(*index, paths, &stillMissing) < 0) return nullptr;
    if (stillMissing.empty()) return index;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& text : stillMissing) {
        const auto at = files_.find(pathKey(text));
        // The lock was free during the rebuild and a look may have stored another spelling under
        // this key; that entry is left alone.
        if (at != files_.end() && at->second == text) files_.erase(at);
    }
    return index;
}

// Replaces the list with the scan's paths, except in areas looked at during recording, where
// files_ holds the newer state. If a look on "/d" removed "/d/x" after the scan had met it, the
// scan's "/d/x" is not adopted. Outside those areas, files the scan did not list drop out.
std::uint64_t LiveIndex::adoptScan(const std::vector<std::string>& paths, bool complete) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto covered = [this](const std::string& text) {
        return std::any_of(recordedLooks_.begin(), recordedLooks_.end(),
                           [&](const FolderLook& look) { return inLookArea(look, text); });
    };
    std::map<std::string, std::string> adopted;
    for (const std::string& text : paths) {
        if (!covered(text)) adopted.emplace(pathKey(text), text);
    }
    for (const auto& entry : files_) {
        if (covered(entry.second)) adopted.insert_or_assign(entry.first, entry.second);
    }
    files_ = std::move(adopted);
    const bool looked = !recordedLooks_.empty();
    recording_ = false;
    recordedLooks_.clear();
    complete_ = complete;
    // The adopted list may now differ from what the scan found, so the scan gets no publication
    // number; 0 tells the caller so.
    if (looked) return 0;
    return ++publication_;
}

// Has to come before the scan begins: a look finished earlier than this call is not recorded, and
// adoptScan would let the scan's paths replace its result.
void LiveIndex::startRecording() {
    const std::lock_guard<std::mutex> lock(mutex_);
    recording_ = true;
    recordedLooks_.clear();
}

// Ends the recording without adopting anything; what the looks changed in files_ stays.
void LiveIndex::stopRecording() {
    const std::lock_guard<std::mutex> lock(mutex_);
    recording_ = false;
    recordedLooks_.clear();
}

void LiveIndex::clearFiles() {
    const std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
    // Without this, publish would pass the emptied list off as complete.
    complete_ = false;
}

bool LiveIndex::saveArchive() { return store_.save(); }

std::uint64_t LiveIndex::fileCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_.size();
}

std::vector<std::string> LiveIndex::filePaths() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> paths;
    paths.reserve(files_.size());
    for (const auto& entry : files_) paths.push_back(entry.second);
    return paths;
}

FolderLists LiveIndex::folders() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return folderLists_;
}

bool LiveIndex::isWatchedPath(const std::string& folder) const {
    return finder::isWatchedPath(folders(), folder);
}

// Answers from the list and not from the disk, so it also works for a folder that has just been
// deleted or renamed away.
bool LiveIndex::hasFilesUnder(const std::string& path) const {
    const std::string key = pathKey(path);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = files_.lower_bound(key);
         it != files_.end() && it->first.compare(0, key.size(), key) == 0; ++it) {
        if (isInside(it->second, path)) return true;
    }
    return false;
}

// A download leads to a flat look at its parent, whether it came, went or changed: two of them in
// "/d" give one look at "/d". Other paths matter only as possible folders and lead to a recursive
// look.
std::vector<FolderLook> looksFromEvents(const LiveIndex& live, const std::vector<WatchEvent>& batch) {
    const FolderLists lists = live.folders();
    std::vector<FolderLook> looks;
    // A folder whose flat look was decided once in this batch needs no second decision: adding
    // its look again could only be dropped as covered.
    std::unordered_set<std::string> decided;
    for (const WatchEvent& event : batch) {
        if (event.path.empty()) continue;
        if (isDownloadPath(event.path)) {
            std::string folder = parentFolder(event.path);
            if (!decided.insert(folder).second) continue;
            if (isWatchedPath(lists, folder)) addLook(looks, FolderLook{std::move(folder), false, {}});
            continue;
        }
        if (event.modified) continue;
        // Comes before the test for removal: when a folder with known files is gone, only a look
        // at it finds those files missing and takes them off the list.
        if (live.hasFilesUnder(event.path)) {
            addLook(looks, FolderLook{event.path, true, {}});
            continue;
        }
        if (event.removed) continue;
        std::error_code ec;
        // The list is asked before the disk. With ec, a path that has vanished meanwhile gives
        // false instead of an exception.
        if (isWatchedPath(lists, event.path) &&
            std::filesystem::is_directory(std::filesystem::path(event.path), ec)) {
            addLook(looks, FolderLook{event.path, true, {}});
        }
    }
    return looks;
}

// Puts the looks in order of promise: the flat folders, then the candidates with all below them,
// then the parents of known files. Each step leaves out what earlier looks already cover.
std::vector<FolderLook> likelyLooks(const LiveIndex& live, const std::vector<std::string>& flatFolders,
                                    const std::vector<std::string>& candidates,
                                    const std::vector<std::string>& knownFiles,
                                    const std::function<std::int64_t(const std::string&)>& folderTime) {
    std::vector<FolderLook> looks;
    const auto inRecursive = [&](const std::string& folder) {
        return std::any_of(looks.begin(), looks.end(), [&](const FolderLook& look) {
            return look.recursive && (samePath(folder, look.path) || isInside(folder, look.path));
        });
    };
    const auto covered = [&](const std::string& folder) {
        return inRecursive(folder) ||
               std::any_of(looks.begin(), looks.end(), [&](const FolderLook& look) {
                   return !look.recursive && samePath(folder, look.path);
               });
    };
    for (const std::string& flat : flatFolders) {
        if (flat.empty() || covered(flat) || !live.isWatchedPath(flat)) continue;
        looks.push_back(FolderLook{flat, false, {}});
    }
    const FolderLists lists = live.folders();
    for (const std::string& place : candidates) {
        // Only recursive looks rule a candidate out, because a flat look at the same place has not
        // seen its subfolders.
        if (place.empty() || inRecursive(place)) continue;
        // A candidate that is a root or holds one would amount to a walk through that whole root,
        // so it is passed over.
        const bool holdsRoot = std::any_of(lists.roots.begin(), lists.roots.end(), [&](const std::string& root) {
            return samePath(place, root) || isInside(root, place);
        });
        if (holdsRoot || !live.isWatchedPath(place)) continue;
        FolderLook look{place, true, {}};
        for (const FolderLook& earlier : looks) {
            // Keeps a place from being walked twice: after "/h/d/x", a look at "/h/d" excludes
            // "/h/d/x". In the other order "/h/d/x" is already covered and gets no look.
            if (earlier.recursive && isInside(earlier.path, place)) look.excluded.push_back(earlier.path);
        }
        looks.push_back(std::move(look));
    }
    std::vector<std::pair<std::string, std::int64_t>> known;
    std::unordered_set<std::string> met;
    for (const std::string& file : knownFiles) {
        std::string folder = parentFolder(file);
        // Many files share a parent; met has each folder judged, and its time asked, only once.
        if (folder.empty() || !met.insert(folder).second) continue;
        if (covered(folder) || !live.isWatchedPath(folder)) continue;
        const std::int64_t time = folderTime ? folderTime(folder) : 0;
        known.emplace_back(std::move(folder), time);
    }
    // The highest time goes first and ties keep the order of knownFiles: times 5, 9, 5 give the 9,
    // then both 5s as they came. Without folderTime all are 0 and the order stays.
    std::stable_sort(known.begin(), known.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (auto& [folder, time] : known) looks.push_back(FolderLook{std::move(folder), false, {}});
    return looks;
}

}  // namespace ddd::finder
