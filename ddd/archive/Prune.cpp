/*
 * Removes section entries whose files no longer exist, once a walk has shown where that can be
 * judged. pruneGone and pruneGoneInListed decide which folders count, and dropGone does the work
 * in three steps. It copies the candidates under the section's lock, probes the file system
 * without the lock, then locks again and erases those entries that are still as they were copied.
 */
#include "ddd/archive/Prune.h"

#include <algorithm>

namespace ddd::archive {

namespace {

// The folder a key lies directly in: the text before its last "/" ("/" for a file at the root).
std::string folderOfKey(const std::string& key) {
    // "/a/b.ddd" gives "/a", "/b.ddd" gives "/", and a key without a slash gives an empty text.
    const std::size_t slash = key.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : key.substr(0, slash);
}

}  // namespace

namespace detail {

// A copy of an entry, held while the lock is released, so that a later change to the entry can be
// noticed. seenOtherwise marks a key the walk met only under another spelling.
struct GoneCandidate {
    std::string key;
    FileStat stat;
    Section::Payload payload;
    bool seenOtherwise = false;
};

std::uint64_t dropGone(Section& section, const std::vector<std::string>& roots,
                       const std::unordered_set<std::string>& seen,
                       const std::function<bool(const std::string&, const FileStat&)>& probe,
                       const std::function<std::string(const std::string&)>& normalizer,
                       const std::unordered_set<std::string>* listedFolders) {
    const bool anyListed = listedFolders != nullptr && !listedFolders->empty();
    // Without a place to judge or a probe to confirm, nothing may be removed.
    if ((roots.empty() && !anyListed) || !probe) return 0;
    std::vector<std::string> mappedRoots;
    std::unordered_set<std::string> mappedSeen;
    if (normalizer) {
        // Roots and seen keys are mapped alike, so that they compare in one spelling with the
        // mapped entry keys below.
        for (const std::string& root : roots) mappedRoots.push_back(normalizer(root));
        for (const std::string& key : seen) mappedSeen.insert(normalizer(key));
    }
    const std::vector<std::string>& folders = normalizer ? mappedRoots : roots;
    const auto underSome = [&folders, anyListed, listedFolders](const std::string& key) {
        // A listed folder covers only the files directly in it: "/a" takes "/a/x" but not
        // "/a/b/x", whose folder is "/a/b". The roots below go by isUnder instead.
        if (anyListed && listedFolders->count(folderOfKey(key)) != 0) return true;
        return std::any_of(folders.begin(), folders.end(),
                           [&key](const std::string& folder) { return isUnder(key, folder); });
    };

    std::vector<GoneCandidate> candidates;
    {
        // Held for the copying only, since probing many files may take long. The normalizer runs
        // inside it.
        const std::lock_guard lock(section.mutex_);
        for (const auto& [key, entry] : section.entries_) {
            if (seen.count(key) != 0) continue;
            bool otherSpelling = false;
            bool candidate = false;
            if (normalizer) {
                const std::string mapped = normalizer(key);
                otherSpelling = mappedSeen.count(mapped) != 0;
                // Another spelling of a seen key is a candidate even outside the folders.
                candidate = otherSpelling || underSome(mapped);
            } else {
                candidate = underSome(key);
            }
            if (candidate) candidates.push_back({key, entry.stat, entry.payload, otherSpelling});
        }
    }
    // Makes the probes run in key order, whatever order the table gives.
    std::sort(candidates.begin(), candidates.end(),
              [](const GoneCandidate& a, const GoneCandidate& b) { return a.key < b.key; });
    std::vector<const GoneCandidate*> gone;
    for (const GoneCandidate& candidate : candidates) {
        // A key seen under another spelling needs no probe: its file exists and is found under the
        // other key, so this entry is a duplicate.
        if (candidate.seenOtherwise || probe(candidate.key, candidate.stat)) gone.push_back(&candidate);
    }
    if (gone.empty()) return 0;

    std::uint64_t removed = 0;
    // The entries may have changed while the lock was free, so each is looked up again by key
    // instead of by a kept iterator.
    const std::lock_guard lock(section.mutex_);
    for (const GoneCandidate* candidate : gone) {
        const auto it = section.entries_.find(candidate->key);
        if (it == section.entries_.end() || !(it->second.stat == candidate->stat) ||
            !(it->second.payload == candidate->payload)) {
            continue;  // rewritten meanwhile: its file is back
        }
        section.entries_.erase(it);
        section.dirty_ = true;
        ++removed;
    }
    return removed;
}

}  // namespace detail

namespace {

// The gone/offline rule against the file system recorded for the entry; an entry without one
// (device 0) is judged by its folder alone.
std::function<bool(const std::string&, const FileStat&)> goneByRecord() {
    // One probe object serves the whole pass; the lambda is mutable so that calling it may change
    // that object.
    return [probe = GoneProbe()](const std::string& key, const FileStat& stat) mutable {
        const auto device = static_cast<std::uint64_t>(stat.identity1);
        return probe(key, device != 0 ? std::optional(device) : std::nullopt);
    };
}

}  // namespace

std::uint64_t pruneGone(Section& section, const walk::Summary& summary,
                        const std::unordered_set<std::string>& seen,
                        const std::vector<std::filesystem::path>& extraFolders,
                        const std::function<std::string(const std::string&)>& keyMapper) {
    if (summary.cancelled) return 0;
    std::vector<std::string> folders;
    bool allComplete = true;
    for (const walk::RootOutcome& root : summary.roots) {
        // Roots of another relation are skipped without counting as incomplete.
        if (root.relation != walk::RootRelation::own &&
            root.relation != walk::RootRelation::separate) {
            continue;
        }
        // A root that was not ready loses no entries, yet does not hold back the extra folders;
        // another incomplete status does.
        if (root.status == walk::RootStatus::notReady) continue;
        if (root.status != walk::RootStatus::complete) {
            allComplete = false;
            continue;
        }
        // A root cut short, or no longer a directory, proves nothing about the files below it.
        if (root.rootCutShort || !isDirectory(root.path)) continue;
        folders.push_back(pathToUtf8(root.path));
    }
    // The extra folders were not judged one by one, so they count only if the whole walk ran
    // through.
    if (!summary.cutShort && allComplete) {
        for (const std::filesystem::path& folder : extraFolders) folders.push_back(pathToUtf8(folder));
    }
    if (folders.empty()) return 0;
    return detail::dropGone(section, folders, seen, goneByRecord(), keyMapper);
}

std::uint64_t pruneGoneInListed(Section& section, const std::unordered_set<std::string>& listedFolders,
                                const std::unordered_set<std::string>& seen) {
    // With no roots and no normalizer, only the listed folders decide, and keys compare exactly as
    // spelt.
    return detail::dropGone(section, {}, seen, goneByRecord(), {}, &listedFolders);
}

}  // namespace ddd::archive
