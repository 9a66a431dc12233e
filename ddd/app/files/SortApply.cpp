/*
 * Carries out a sort: it scans the source, copies each file into its group's folder under the
 * target and, when moving, removes the sources afterwards. The files of a group are split by
 * month, compared by digest with what the folder already holds, and written into a batch that may
 * span several folders. A commit renames the batch and only then works through the queued
 * removals, so a source goes after its copy was read back. The batch, the records of its copies
 * and the set of their final names describe the same copies and have to be filled and emptied
 * together. The run has to end with a commit, or the last copies keep their placing names.
 */
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/files/PlacingBatch.h"
#include "ddd/app/files/Sort.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FreeName.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/Sha.h"
#include "ddd/walk/PathText.h"

namespace ddd::app {
namespace {

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    const std::vector<std::uint8_t> digest = sha256(bytes);
    return hexLower(digest.data(), digest.size());
}

// The content of a month folder as the run knows it: names taken and paths per digest.
struct FolderIndex {
    // Taken from the folder's listing, then extended by each copy the run writes, before that copy
    // is renamed.
    std::set<std::string> names;
    std::unordered_map<std::string, std::vector<std::filesystem::path>> byDigest;
};

// A copy written under its placing name, waiting for the flush and its rename.
struct Placing {
    std::filesystem::path source;
    // The state from before the content was read; removeIfSafe compares the source with it.
    platform::FileState sourceState;
    std::string digest;
    // Set only when the name really differs from the source's own, as it feeds the count of
    // renamed files.
    bool renamed = false;
};

// A source reached through a link stays where it is: the link and its target may both be
// somebody else's, so a move copies it and keeps it.
bool keptInPlace(const platform::FileState& source) { return source.link; }

// A source whose content already lies in the target folder; deleted (move mode) only after
// that file was read again and still holds the content.
struct Removal {
    std::filesystem::path source;
    platform::FileState sourceState;
    // May still be a copy waiting for its rename when the removal is queued; commit renames first
    // and removes after.
    std::filesystem::path kept;
    std::string digest;
};

// Counts the folders between the given folder and the file. For /a/b/c/x.ddd below /a the parts
// "/" and "a" match, b and c remain, and the depth is 2. Empty parts, as a trailing slash makes
// them, are left out on both sides.
std::uint64_t depthBelow(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const std::filesystem::path parent = file.parent_path();
    auto p = parent.begin();
    bool prefix = true;
    for (const auto& part : folder) {
        if (part.empty()) continue;
        while (p != parent.end() && p->empty()) ++p;
        if (p == parent.end() || *p != part) {
            prefix = false;
            break;
        }
        ++p;
    }
    // A file outside the folder is measured by its whole parent path: /a/b/c/x.ddd against /z
    // gives 4, the root counted too.
    if (!prefix) p = parent.begin();
    std::uint64_t depth = 0;
    for (; p != parent.end(); ++p) {
        if (!p->empty()) ++depth;
    }
    return depth;
}

class SortRun {
  public:
    // The progress callback, the file seam and the result are held by reference and have to
    // outlive the run; target, source and options are copied.
    SortRun(const std::filesystem::path& target, const SortOptions& options,
            const SortProgressFn& progress, platform::FileSeam& files,
            const std::filesystem::path& source, SortApplyResult& result)
        : target_(target), options_(options), progress_(progress), files_(files),
          source_(source), result_(result) {}

    // One group folder; false when the run was cancelled.
    bool folderStep(const std::filesystem::path& folder, const std::vector<SortFile>& list,
                    bool monthly, bool unclassified) {
        // Without months all files share the empty key and go straight into the group folder. With
        // months, files of 2024-03 and one without a month make two batches, "2024-03" and then
        // "Unbekannt".
        std::map<std::string, std::vector<const SortFile*>> batches;
        for (const SortFile& file : list) {
            batches[monthly ? (file.month.empty() ? "Unbekannt" : file.month) : std::string()].push_back(&file);
        }
        for (const auto& [key, batch] : batches) {
            const std::filesystem::path month = key.empty() ? target_ / folder : target_ / folder / key;
            if (!monthStep(walk::longPathForm(month), batch, unclassified)) return false;
        }
        return true;
    }

  private:
    bool monthStep(const std::filesystem::path& month, const std::vector<const SortFile*>& batch,
                   bool unclassified) {
        // Asked before the folder is made or swept, so nothing under a path that now leads
        // elsewhere is touched. The false looks like a cancel to folderStep; runSortApply asks
        // again to tell the two apart.
        if (!targetStillHeld()) return false;
        // A folder that cannot be made fails each copy into it, for the reason it could not be made.
        monthError_.clear();
        if (!files_.makeFolders(month, monthError_) && (!monthError_ || monthError_ == std::errc::file_exists)) {
            monthError_ = std::make_error_code(std::errc::not_a_directory);  // a file stands in its way
        }
        platform::removeStalePlacings(month);  // what an earlier run that was killed left here
        FolderIndex index = indexFolder(month);
        std::vector<platform::FileState> states(batch.size());
        std::vector<DuplicateOrderEntry> entries = orderingEntries(batch, states);
        bool going = true;
        // The order is a permutation of the batch's indexes, so i picks the file, its state and
        // its digest alike. The preferred copy of a content comes first and is the one placed; the
        // others then match it.
        for (const std::size_t i : orderDuplicateGroups(entries)) {
            handleFile(*batch[i], month, index, unclassified, states[i], entries[i].digest);
            if (placing_.full()) commit();
            if (progress_) {
                walk::Progress p;
                p.tachoFiles = handled_;
                p.folder = &batch[i]->path;
                if (!progress_(p)) {
                    result_.cancelled = true;
                    going = false;
                    break;
                }
            }
        }
        // What was written before the cancel is still placed. Without a cancel the batch stays
        // open and the next folder adds to it.
        if (!going) commit();
        return going;
    }

    // Reads each regular file the walk reports in the month folder itself, as subfolders are not
    // entered. The digest comes from the content, so a copy is recognised under whatever name it
    // has.
    FolderIndex indexFolder(const std::filesystem::path& month) {
        FolderIndex index;
        walk::Options rules({walk::Root{month, walk::Rules::none}}, true);
        rules.skipAppleDouble = false;
        rules.enterFolder = [](const std::filesystem::path&) { return false; };
        walk::walkRoots(
            rules,
            [&](const walk::FileEntry& entry) {
                // Entered before the content is read: a file that cannot be read still blocks its
                // name, though it can match no digest.
                index.names.insert(entry.path->filename().string());
                std::error_code ec;
                const platform::FileState state = files_.status(*entry.path, ec);
                std::vector<std::uint8_t> bytes;
                if (ec || !state.regular || !files_.read(*entry.path, bytes, ec, kReadLimit)) return;
                index.byDigest[sha256Hex(bytes)].push_back(*entry.path);
            },
            {});
        return index;
    }

    // The ordering entries; the states of the files as they were read here (a digest taken here
    // is reused for an unchanged file: every later delete or trash re-reads the content).
    std::vector<DuplicateOrderEntry> orderingEntries(const std::vector<const SortFile*>& batch,
                                                     std::vector<platform::FileState>& states) {
        // Works in two passes to save reading: the first takes the sizes, the second reads only
        // files whose size occurs at least twice. With sizes 100, 100 and 250 the first two get a
        // digest; the third keeps an empty one, which orderDuplicateGroups leaves in its place.
        std::vector<DuplicateOrderEntry> entries(batch.size());
        std::vector<std::optional<std::uint64_t>> sizes(batch.size());
        std::map<std::uint64_t, int> sizeCount;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            std::error_code ec;
            const platform::FileState state = files_.contentStatus(walk::longPathForm(batch[i]->path), ec);
            // A file without a usable state gets no size and so no digest here; handleFile looks
            // at it again and reports the failure.
            if (!ec && state.exists) {
                states[i] = state;
                sizes[i] = state.size;
                ++sizeCount[state.size];
                entries[i].lastWrite = state.mtimeNs;
            }
            entries[i].depth = depthBelow(batch[i]->path, source_);
            entries[i].path = batch[i]->path.string();
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!sizes[i] || sizeCount[*sizes[i]] < 2) continue;
            std::vector<std::uint8_t> bytes;
            std::error_code ec;
            if (files_.read(walk::longPathForm(batch[i]->path), bytes, ec, kReadLimit)) {
                entries[i].digest = sha256Hex(bytes);
                // Needed only along with a digest, since entries without one are not compared.
                entries[i].inDownloads = inDownloadFolder(batch[i]->path);
            }
        }
        return entries;
    }

    bool inDownloadFolder(const std::filesystem::path& file) const {
        return std::any_of(options_.downloadFolders.begin(), options_.downloadFolders.end(),
                           [&file](const std::filesystem::path& folder) {
                               return !folder.empty() && isWithinFolder(file.parent_path(), folder);
                           });
    }

    // Decides what happens to one source: already in place, unreadable, present in the folder by
    // content, or to be placed. It writes nothing itself; copies go through place, and removals
    // are queued for commit.
    void handleFile(const SortFile& file, const std::filesystem::path& month, FolderIndex& index,
                    bool unclassified, const platform::FileState& ordered,
                    const std::string& orderedDigest) {
        ++handled_;
        const std::filesystem::path src = walk::longPathForm(file.path);
        std::error_code ec;
        // The file already lies in its month folder, perhaps reached by another path. An error
        // here counts as a different folder and the file goes on.
        if (std::filesystem::equivalent(src.parent_path(), month, ec) && !ec) {
            ++result_.skipped;
            return;
        }
        ec.clear();
        // Taken before the read, so that a change during the read or later shows as another
        // version when the source is about to be removed.
        const platform::FileState before = files_.contentStatus(src, ec);
        std::vector<std::uint8_t> bytes;
        if (ec || !before.regular || !files_.read(src, bytes, ec, kReadLimit)) {
            // A file that is not regular, or a read that failed without a reason, still needs an
            // error for its sentence.
            if (!ec) ec = std::make_error_code(before.exists ? std::errc::io_error : std::errc::no_such_file_or_directory);
            fail(fileCauseSentence(ec, src.string()));
            return;
        }
        // The digest taken for the ordering holds only for the same version of the file and a read
        // of full length; otherwise it is computed from the bytes just read.
        const bool unchanged = !orderedDigest.empty() && platform::sameVersion(ordered, before) &&
                               bytes.size() == before.size;
        const std::string digest = unchanged ? orderedDigest : sha256Hex(bytes);
        // When duplicates are to be kept no match is looked for, and equal files are placed side
        // by side under free names.
        if (!options_.keepDuplicates && !index.byDigest.empty()) {
            if (const auto match = matchIn(index, digest, before)) {
                ++result_.skipped;
                if (options_.move) {
                    if (keptInPlace(before)) {
                        ++result_.kept;
                    } else {
                        // The match may be a copy not yet renamed. If that rename fails, reading
                        // it back fails too and this source stays.
                        removals_.push_back({src, before, *match, digest});
                    }
                    return;
                }
                // The trash run never takes a link, so a link is no duplicate to offer it.
                if (unclassified || keptInPlace(before)) return;
                // The first source of a content is remembered as the one that stays and is not
                // reported; later ones are reported against it. With A and B alike and the content
                // already in the target, A is entered here and B becomes the duplicate.
                const auto [kept, first] = seenDigests_.try_emplace(digest, file.path);
                if (!first) {
                    result_.duplicates.push_back({file.path, *match, digest, bytes.size(), kept->second,
                                                  inDownloadFolder(kept->second)});
                }
                return;
            }
        }
        place(file, src, before, bytes, digest, month, index);
    }

    // Finds a file in the folder that holds the content and is not the source itself; nothing when
    // the digest is unknown or no listed path qualifies.
    std::optional<std::filesystem::path> matchIn(const FolderIndex& index, const std::string& digest,
                                                 const platform::FileState& srcState) {
        const auto found = index.byDigest.find(digest);
        if (found == index.byDigest.end()) return std::nullopt;
        for (const std::filesystem::path& q : found->second) {
            // A pending copy is not on disk under its final name yet, so looking for it there
            // would miss it.
            if (pendingFinals_.contains(q.string())) return q;
            std::error_code ec;
            const platform::FileState state = files_.status(q, ec);
            // A path can stay in the index after its file has gone or its rename has failed.
            if (ec || !state.exists) continue;
            // The same device and inode mean the source file under another name, which is no
            // second copy.
            if (state.device == srcState.device && state.inode == srcState.inode) continue;
            return q;
        }
        return std::nullopt;
    }

    // Picks a free name, writes the copy into the batch and enters it in the index at once, so
    // that the next files of the folder see its name as taken and its content as present.
    void place(const SortFile& file, const std::filesystem::path& src,
               const platform::FileState& before, const std::vector<std::uint8_t>& bytes,
               const std::string& digest, const std::filesystem::path& month, FolderIndex& index) {
        const std::string own = file.path.filename().string();
        std::string base = own;
        bool renamed = false;
        if (options_.rename && !file.display.empty()) {
            // The new name takes the place of the whole old one, except for the extension.
            base = renameBaseName(file.display, file.day) + fileNameExtension(own);
            renamed = true;
        }
        // Follows the name being tried, so that a failed look can be reported with the path it
        // concerns.
        std::filesystem::path looked = month / base;
        const FreeNumber free = firstFreeNumber([&](unsigned n, std::error_code& ec) {
            looked = month / numberedFileName(base, n);
            return !taken(index, looked, ec);
        });
        // Zero means no number was found: either the names ran out or one could not be looked at.
        if (free.number == 0) {
            fail(free.ec == std::errc::file_exists ? sentence::kCauseNoFreeName + (month / base).string()
                                                   : fileCauseSentence(free.ec, looked.string()));
            return;
        }
        const std::string candidate = numberedFileName(base, free.number);
        const std::filesystem::path final = month / candidate;
        std::error_code ec;
        // The tag is the index the record gets below. The record is added only after a successful
        // write, so tags and records stay in step.
        if (!placing_.write(bytes, before.mtimeNs, final, placings_.size(), ec)) {
            // If the folder could not be made, that is the real cause, and the write error only
            // follows from it.
            fail(writeCauseSentence(monthError_ ? monthError_ : ec, final));
            return;
        }
        placings_.push_back({src, before, digest, renamed && candidate != own});
        index.names.insert(candidate);
        index.byDigest[digest].push_back(final);
        pendingFinals_.insert(final.string());
        // Only a copying sort offers duplicates, so only there the source that stays is
        // remembered.
        if (!options_.move) seenDigests_.try_emplace(digest, file.path);
    }

    // A name that cannot be looked at is neither taken nor free (`ec` set).
    bool taken(const FolderIndex& index, const std::filesystem::path& path, std::error_code& ec) {
        // The index comes first because pending copies are not on disk under their final names;
        // the disk is asked for whatever the listing did not report.
        if (index.names.contains(path.filename().string())) return true;
        return files_.status(path, ec).exists;
    }

    void fail(std::string sentence) {
        ++result_.failed;
        addFailure(result_.failures, std::move(sentence));
    }

    // Places the written copies and then, in move mode, removes each source whose content was
    // read back from its new place unchanged.
  public:
    // Whether the run may still write under the target's path (and, moving, take files from the
    // source's); once it may not, the run's first failure names the folder that moved and nothing
    // more is written or removed there.
    bool targetStillHeld() {
        // Once a folder was found moved the answer stays false, so the failure is counted and
        // named a single time.
        if (targetMoved_) return false;
        const bool targetMoved = options_.targetHeld && !options_.targetHeld();
        // The source is asked about only while the target holds; if both moved, the sentence names
        // the target.
        const bool sourceMoved = !targetMoved && options_.sourceHeld && !options_.sourceHeld();
        if (!targetMoved && !sourceMoved) return true;
        targetMoved_ = true;
        ++result_.failed;
        result_.failures.insert(result_.failures.begin(),
                                sentence::kCauseFolderMoved + (targetMoved ? target_ : source_).string());
        // The sentence goes to the front and the list keeps its limit: with 10 sentences named,
        // the insertion makes 11 and the last one drops out, while the count of failures still
        // includes it.
        if (result_.failures.size() > kNamedFailures) result_.failures.pop_back();
        return false;
    }

    void commit() {
        if (!placing_.empty() && !targetStillHeld()) {
            // The written copies stay under their placing names, which a later run removes; no
            // source goes.
            placings_.clear();
            pendingFinals_.clear();
            removals_.clear();
            return;
        }
        // The callback finds each record by its tag, so the records may be cleared only after this
        // call. A copy that failed queues no removal, which leaves its source where it is.
        placing_.commit([&](std::size_t tag, const std::filesystem::path& final, const std::error_code& ec) {
            const Placing& p = placings_[tag];
            if (ec) {
                fail(writeCauseSentence(ec, final));
                return;
            }
            ++result_.copied;
            if (p.renamed) ++result_.renamedFiles;
            if (!options_.move) return;
            if (keptInPlace(p.sourceState)) {
                ++result_.kept;
            } else {
                removals_.push_back({p.source, p.sourceState, final, p.digest});
            }
        });
        placings_.clear();
        pendingFinals_.clear();
        // A source folder moved away meanwhile loses nothing: whatever its path leads to now is
        // not the run's.
        if (!removals_.empty() && !targetStillHeld()) removals_.clear();
        // Holds the sources copied in this batch and those whose content was found in the folder.
        // One that does not pass the checks stays and is not counted as removed.
        for (const Removal& removal : removals_) {
            if (removeIfSafe(removal)) ++result_.removed;
        }
        removals_.clear();
    }

  private:

    // Reads the kept file again and compares its digest, then checks that the source is still the
    // version that was read, and only then removes it. A file that was changed, replaced or lost
    // on either side ends in false with the source left alone.
    bool removeIfSafe(const Removal& removal) {
        std::error_code ec;
        std::vector<std::uint8_t> kept;
        if (!files_.read(removal.kept, kept, ec, kReadLimit) || sha256Hex(kept) != removal.digest) {
            return false;
        }
        const platform::FileState now = files_.status(removal.source, ec);
        if (ec || !platform::sameVersion(now, removal.sourceState)) return false;
        return files_.remove(removal.source, ec);
    }

    std::filesystem::path target_;
    SortOptions options_;
    const SortProgressFn& progress_;
    platform::FileSeam& files_;
    std::filesystem::path source_;
    SortApplyResult& result_;
    std::uint64_t handled_ = 0;
    // Kept for the whole run, across folders and commits, so equal files in different groups are
    // seen as duplicates too.
    std::unordered_map<std::string, std::filesystem::path> seenDigests_;  // and the source copy kept
    // Built from the file seam, which therefore has to be declared before it. No open folder is
    // given, so copies are placed by their paths.
    PlacingBatch placing_{files_};
    // The position of a record is the tag of its copy in the batch.
    std::vector<Placing> placings_;
    std::unordered_set<std::string> pendingFinals_;
    std::vector<Removal> removals_;
    std::error_code monthError_;  // why the current month folder could not be made
    // Set for a moved source folder as well.
    bool targetMoved_ = false;
};

}  // namespace

// Returns the indexes with the preferred entry of each digest swapped into the place of the first
// one; the rest keep their order. If entries 0 and 2 share a digest and 2 lies nearer the top, the
// result for three entries is 2, 1, 0. An index belongs to one digest at most, so the swaps do not
// disturb each other.
std::vector<std::size_t> orderDuplicateGroups(const std::vector<DuplicateOrderEntry>& entries) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::map<std::string, std::pair<std::size_t, std::size_t>> firstAndPreferred;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DuplicateOrderEntry& e = entries[i];
        if (e.digest.empty()) continue;
        const auto [it, added] = firstAndPreferred.try_emplace(e.digest, i, i);
        if (added) continue;
        const DuplicateOrderEntry& p = entries[it->second.second];
        // Each rule decides only when the ones before it are equal; on a full tie the earlier
        // entry stays preferred.
        const bool better = e.inDownloads != p.inDownloads ? e.inDownloads
                            : e.depth != p.depth             ? e.depth < p.depth
                            : e.lastWrite != p.lastWrite     ? e.lastWrite < p.lastWrite
                                                             : e.path < p.path;
        if (better) it->second.second = i;
    }
    for (const auto& [digest, pair] : firstAndPreferred) std::swap(order[pair.first], order[pair.second]);
    return order;
}

SortApplyResult runSortApply(const std::string& source, const std::string& target,
                             const SortOptions& options, const SortProgressFn& progress,
                             const std::filesystem::path& skip, platform::FileSeam& files) {
    SortApplyResult result;
    result.target = target;
    result.moved = options.move;
    result.monthly = options.monthly;
    result.keptDuplicates = options.keepDuplicates;
    result.renamed = options.rename;
    const SortScan scan = sortDddScan(source, progress, skip);
    result.rootUnreadable = scan.rootUnreadable;
    result.cancelled = scan.cancelled;
    result.cutShort = scan.cutShort;
    result.incomplete = scan.incomplete;
    result.foldersUnreadable = scan.foldersUnreadable;
    result.foldersSkipped = scan.foldersSkipped;
    result.filesUnreadable = scan.filesUnreadable;
    result.unreadableFiles = scan.unreadableFiles;
    result.unreadableFolders = scan.unreadableFolders;
    result.cutShortAt = scan.cutShortAt;
    // Without a readable source there is nothing to place, and the target is left untouched.
    if (result.rootUnreadable) return result;
    // The names are the folders made in the target. The position in this list also selects the
    // entry of names, and the loop below counts on exactly four.
    const std::pair<const char*, const SortGroups*> categories[] = {
        {"Fahrer", &scan.drivers},
        {"Fahrzeuge", &scan.vehicles},
        {"Unternehmenskarten", &scan.companies},
        {"Werkstattkarten", &scan.workshops}};
    std::vector<std::map<std::string, std::string>> names;
    for (const auto& [category, groups] : categories) names.push_back(uniqueFolderNames(*groups));
    // A cancel during the scan returns before the run exists, so nothing was written.
    if (result.cancelled) return result;
    SortRun run(archive::utf8ToPath(target), options, progress, files, archive::utf8ToPath(source), result);
    for (std::size_t c = 0; c < 4; ++c) {
        const auto& [category, groups] = categories[c];
        for (const auto& [key, group] : *groups) {
            if (!run.folderStep(std::filesystem::path(category) / archive::utf8ToPath(names[c].at(key)),
                                group.files, options.monthly, false)) {
                break;
            }
        }
        // The inner break leaves only the current category. This check ends the run for both
        // reasons a step can fail, a cancel or a moved folder, and the commit settles what is
        // still pending.
        if (result.cancelled || !run.targetStillHeld()) {
            run.commit();
            return result;
        }
    }
    // Files without a group go into one folder without months, and their duplicates are not
    // offered for the Trash. The return value is not needed, as the commit follows either way.
    if (!scan.unclassified.empty()) run.folderStep("Nicht zuordenbar", scan.unclassified, false, true);
    run.commit();
    return result;
}

}  // namespace ddd::app
