/*
 * Walks one source folder and builds a plan that assigns its files to groups of drivers, vehicles,
 * companies and workshops, then renders that plan as JSON. sortDddScan drives the walk: for each
 * file it asks SortScanArchive for the facts, from the archive if the file is unchanged and
 * otherwise from its bytes, and adds them to the SortScan. After the walk the archive sections are
 * saved, the groups are ordered, and downloads with a failed signature check are taken out.
 * sortPlanJson turns the result into the reply, and sortTick makes the progress callback that also
 * carries cancellation into the walk.
 */
#include <chrono>
#include <memory>
#include <unordered_set>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/RootsJson.h"
#include "ddd/app/files/Sort.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/Prune.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/archive/VerifyStore.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/common/Parallel.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

// The archive access of one scan: "sort" open from the start, "corpus" and "finder" on first
// need; what was learned is written once at the end.
class SortScanArchive {
  public:
    // sort_ is opened through archive_, so archive_ has to stay declared before it: members are
    // initialised in declaration order.
    SortScanArchive() : archive_(archive::fileArchive()), sort_(archive_.open("sort", archive::kSortSchema)) {}

    // Answers from the "sort" section when it holds a decodable entry for the file's current stat;
    // otherwise reads the file, works out the facts and stores them for the next scan. Returns
    // nullopt only when the bytes can't be read. Contents that give no identity still yield facts,
    // through the download parser.
    std::optional<archive::SortFacts> factsOf(const std::filesystem::path& path) {
        const std::string key = archive::pathToUtf8(path);
        // Noted before anything can fail, so a file that is present but can't be read still counts
        // as seen when finish prunes.
        seenKeys_.insert(key);
        const std::optional<archive::FileStat> stat = archive::statFile(path);
        if (stat) {
            // The lock covers both lookup and decoding, because the payload is a pointer into the
            // section. It ends with this block, before putSort builds an entry in the same
            // section.
            const archive::Section::ReadLock lock(*sort_);
            archive::SortFacts facts;
            const archive::Section::Payload* payload = lock.findFresh(key, *stat);
            // An entry that does not decode is treated as a miss: the file is read again and
            // putSort writes a new entry.
            if (payload != nullptr && archive::decodeSortPayload(*payload, lock, facts)) return facts;
        }
        // Read once: every question of the file is asked of these bytes.
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        if (!readFileBytes(walk::longPathForm(path), bytes, ec, kReadLimit)) return std::nullopt;
        // Facts are kept under the mark taken before the read, only while the file still has it.
        const bool keep = stat && stat->size == bytes.size() && archive::stillMarked(path, *stat);
        DriverIdentity identity;
        std::int64_t newest = 0;
        // The identity is tried first; bytes that give one return early and never reach the
        // download parser, so they add nothing to the "finder" section here.
        if (archive::identityOfBytes(bytes, identity, &newest)) {
            const archive::SortFacts label = archive::sortFactsOfIdentity(identity, newest);
            if (keep) {
                putSort(key, label, *stat);
                putCorpus(key, *stat, archive::labelOfIdentity(&identity));
            }
            return label;
        }
        const VuDownload download = parseVuDownload(bytes);
        const archive::SortFacts label = archive::sortFactsOfDownload(bytes, download);
        if (keep) {
            putSort(key, label, *stat);
            putCorpus(key, *stat, archive::labelOfUnnamedDownload(bytes));
            archive::Section& finder = open(finder_, "finder", archive::kFinderSchema);
            // readCardFacts is one more pass over the bytes, so it runs only when the finder has
            // no entry for this stat yet.
            if (!hasFreshEntry(finder, key, *stat)) {
                const archive::FileFacts facts = archive::readCardFacts(bytes, &download);
                finder.build(key, *stat, [&](archive::Section::Pools& pools) {
                    return archive::encodeFileFactsPooled(facts, pools);
                });
                finderDirty_ = true;
            }
        }
        return label;
    }

    // Removes the entries of files gone under the walked root and writes what changed.
    void finish(const walk::Summary& summary) {
        // Pruning alone also makes the section dirty, so a scan that learned nothing new still
        // saves when entries of vanished files were removed.
        if (archive::pruneGone(*sort_, summary, seenKeys_, {}, {}) != 0) sortDirty_ = true;
        if (sortDirty_) archive_.save(*sort_);
        // corpus_ and finder_ stay null until first opened. Their dirty flags are set only after
        // open has filled them, which makes the dereference here and on the next line valid.
        if (corpusDirty_) archive_.save(*corpus_);
        if (finderDirty_) archive_.save(*finder_);
        // Comes after the save, so what was added to the finder is written before the section is
        // let go.
        if (finder_) archive_.evict("finder");
    }

  private:
    // Takes the read lock only for the lookup and drops it on return, so the caller can go on to
    // write to the same section.
    static bool hasFreshEntry(const archive::Section& section, const std::string& key,
                              const archive::FileStat& stat) {
        const archive::Section::ReadLock lock(section);
        return lock.findFresh(key, stat) != nullptr;
    }

    // Fills the slot on the first call and returns the same section afterwards; a scan answered
    // wholly from "sort" never opens the others.
    archive::Section& open(std::shared_ptr<archive::Section>& slot, const char* name,
                           std::uint32_t schema) {
        if (!slot) slot = archive_.open(name, schema);
        return *slot;
    }

    void putSort(const std::string& key, const archive::SortFacts& label,
                 const archive::FileStat& stat) {
        sort_->build(key, stat, [&](archive::Section::Pools& pools) {
            return archive::encodeSortFacts(label, pools);
        });
        sortDirty_ = true;
    }

    void putCorpus(const std::string& key, const archive::FileStat& stat,
                   const archive::FileLabel& label) {
        archive::Section& corpus = open(corpus_, "corpus", kCorpusSchema);
        // An entry already there for this stat is left as it is, and the section then isn't marked
        // dirty on its account.
        if (hasFreshEntry(corpus, key, stat)) return;
        corpus.put(key, stat, {archive::encodeFileFacts(label), {}});
        corpusDirty_ = true;
    }

    archive::FileArchive& archive_;
    std::shared_ptr<archive::Section> sort_;
    std::shared_ptr<archive::Section> corpus_;
    std::shared_ptr<archive::Section> finder_;
    bool sortDirty_ = false;
    bool corpusDirty_ = false;
    bool finderDirty_ = false;
    std::unordered_set<std::string> seenKeys_;
};

// Looks at the marker entry itself without following a link, so a dangling link of that name still
// counts. A status that can't be read counts as no marker.
bool holdsMarker(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(walk::longPathForm(folder) / kSortMarker, ec);
    return !ec && std::filesystem::exists(status);
}

// Lists at most the first 200 groups in map order. names must hold every listed key, since at()
// throws on a missing one; uniqueFolderNames of the same groups supplies it.
std::string folderListsJson(const SortGroups& groups, const std::map<std::string, std::string>& names) {
    std::string out = "[";
    std::size_t n = 0;
    for (const auto& [key, group] : groups) {
        if (n == 200) break;
        if (n++ != 0) out += ',';
        out += "{\"label\":" + jsonString(names.at(key)) +
               ",\"files\":" + std::to_string(group.files.size()) + "}";
    }
    return out + "]";
}

std::uint64_t fileCount(const SortGroups& groups) {
    std::uint64_t n = 0;
    for (const auto& [key, group] : groups) n += group.files.size();
    return n;
}

// Sets aside, in each driver's and vehicle's group, the downloads whose signature check fails
// beside one whose check does not, as an analysis of the group sets them aside: they stay where
// they are and are named with their verdict. The verdicts are the archive's while a file is
// unchanged; the files of a group of one are not checked, nothing sets them aside.
void setAsideFailedChecks(SortScan& scan, archive::FileArchive& store) {
    // Points at one file by its group and its place in it. The pointer stays good because no group
    // is added or removed while the members are in use.
    struct Member {
        SortGroup* group;
        std::size_t index;
    };
    // Filled group by group with no gaps, the order the last loop relies on to cut the results
    // back into groups.
    std::vector<Member> members;
    for (SortGroups* groups : {&scan.drivers, &scan.vehicles}) {
        for (auto& [key, group] : *groups) {
            if (group.files.size() < 2) continue;
            for (std::size_t i = 0; i < group.files.size(); ++i) members.push_back({&group, i});
        }
    }
    if (members.empty()) return;
    const std::shared_ptr<archive::Section> verify = store.open("verify", archive::kVerifySchema);
    // One char per file instead of vector<bool>: the parallel tasks write neighbouring elements,
    // and packed bits would share a byte and race.
    std::vector<char> fails(members.size(), 0);
    parallelFor(members.size(), [&](std::uint64_t k) {
        try {
            const auto verdict = archive::verdictOfFile(verify.get(), members[k].group->files[members[k].index].path);
            // A file without a verdict counts as not failing, so it can't be set aside for a check
            // that gave no answer.
            fails[k] = verdict && sign::checkFails(*verdict) ? 1 : 0;
        } catch (const std::filesystem::filesystem_error&) {
            fails[k] = 0;  // a name that is no text: the walk named it already
        }
    });
    // The verdicts are a cache: a failed save costs the next sort a check, nothing more.
    if (verify->dirty()) store.save(*verify);
    // Walks the flat results one group at a time. Groups of 3 and 2 files take the ranges 0 to 3
    // and 3 to 5. The end is computed before the group's files are replaced, because a shrunken
    // group would shift every later range.
    for (std::size_t begin = 0; begin < members.size();) {
        SortGroup& group = *members[begin].group;
        const std::size_t end = begin + group.files.size();
        const std::vector<bool> aside =
            sign::setAsideForCheck(std::vector<bool>(fails.begin() + static_cast<std::ptrdiff_t>(begin),
                                                     fails.begin() + static_cast<std::ptrdiff_t>(end)));
        std::vector<SortFile> kept;
        for (std::size_t i = 0; i < group.files.size(); ++i) {
            if (!aside[i]) {
                // Survivors are moved over in their existing order, so the order within the group
                // is unchanged.
                kept.push_back(std::move(group.files[i]));
                continue;
            }
            ++scan.filesUnreadable;
            addFailure(scan.unreadableFiles, sentence::kCauseTampered + group.files[i].path.string());
        }
        group.files = std::move(kept);
        begin = end;
    }
}

// Starts with a comma, so it can only follow an earlier member of the object. Callers cast size()
// to uint64_t: where size_t is another type, the call would be ambiguous between this overload and
// the bool one.
std::string member(const char* key, std::uint64_t value) {
    return std::string(",\"") + key + "\":" + std::to_string(value);
}

std::string member(const char* key, bool value) {
    return std::string(",\"") + key + "\":" + (value ? "true" : "false");
}


}  // namespace

// Runs the whole scan and returns the plan with its counts and failure sentences. An unreadable
// file is counted and named, and the walk goes on. skip names a folder to leave out; an empty path
// leaves out none.
SortScan sortDddScan(const std::string& source, const SortProgressFn& progress,
                     const std::filesystem::path& skip) {
    SortScan scan;
    SortScanArchive store;
    // Taken once, so all files of the scan are judged against the same moment.
    const std::int64_t referenceTime = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    const std::filesystem::path root = archive::utf8ToPath(source);
    walk::Options rules({walk::Root{root, walk::broadRootKind(root)}}, true);
    // A skip folder that already holds the marker is refused by the marker test anyway, so the
    // costlier comparison is needed only while the marker is absent.
    const bool skipActive = !skip.empty() && !holdsMarker(skip);
    rules.enterFolder = [&](const std::filesystem::path& folder) {
        if (skipActive) {
            std::error_code ec;
            // Compares the folders on disk, not their spelling, so another path to the same folder
            // matches too. If the comparison fails, for instance because skip does not exist, the
            // marker test decides.
            if (std::filesystem::equivalent(walk::longPathForm(skip), walk::longPathForm(folder), ec) && !ec) {
                return false;
            }
        }
        return !holdsMarker(folder);
    };
    const walk::Summary summary = walk::walkRoots(
        rules,
        [&](const walk::FileEntry& entry) {
            ++scan.filesScanned;
            std::optional<archive::SortFacts> label;
            // filesystem_error derives from system_error, so a path or file system failure costs
            // only this file and not the walk.
            try {
                label = store.factsOf(*entry.path);
            } catch (const std::system_error&) {
                label.reset();
            }
            if (label && label->setAside != CardFileFault::none) {
                // Not one download: no driver's or vehicle's folder is its place, so it stays
                // where it is and is named with why.
                ++scan.filesUnreadable;
                const char* cause = label->setAside == CardFileFault::trailingBytes ? sentence::kCauseTrailingBytes
                                    : label->setAside == CardFileFault::strayBytes  ? sentence::kCauseStrayBytes
                                                                                    : sentence::kCauseSeveralDownloads;
                addFailure(scan.unreadableFiles, std::string(cause) + entry.path->string());
            } else if (label) {
                addToSortPlan(scan, *entry.path, *label, referenceTime);
            } else {
                ++scan.filesUnreadable;
                addFailure(scan.unreadableFiles, sentence::kCauseFileError + entry.path->string());
            }
        },
        progress);
    // Only one root was handed to the walk, so the first entry speaks for the whole source.
    scan.rootUnreadable = !summary.roots.empty() &&
                          (summary.roots[0].status == walk::RootStatus::unreadable ||
                           summary.roots[0].status == walk::RootStatus::notReady);
    scan.foldersUnreadable = summary.foldersUnreadable;
    scan.foldersSkipped = summary.foldersSkipped;
    // Added to the count, not assigned: the walk callback has already counted the files that it
    // could not read or place.
    scan.filesUnreadable += summary.filesFailed + summary.filesBadName;
    for (const walk::WalkError& file : walk::failedFiles(summary)) addFailure(scan.unreadableFiles, walkFailureSentence(file));
    // A folder whose name is no valid text is counted among the unreadable folders and named
    // with what to do: the downloads in it are not sorted.
    for (const walk::WalkError& folder : summary.errors) {
        if (folder.folder && folder.systemCode == static_cast<std::int32_t>(walk::kCodeInvalidName))
            addFailure(scan.unreadableFolders, sentence::kCauseFolderNameNotText + folder.path.string());
    }
    scan.cancelled = summary.cancelled;
    scan.cutShort = summary.cutShort || walk::anyRootStopped(summary);
    // Skipped folders and unreadable files do not make the scan incomplete; only unreadable
    // folders and an early stop do.
    scan.incomplete = scan.foldersUnreadable != 0 || scan.cutShort;
    scan.cutShortAt = primaryRoot(summary);
    store.finish(summary);
    sortGroupsOf(scan);
    // Runs once the groups are complete, because whether a file is set aside depends on the others
    // in its group. The counts that sortPlanJson takes from the groups therefore leave these files
    // out.
    setAsideFailedChecks(scan, archive::fileArchive());
    return scan;
}

// Gives a run of members with a leading comma, to be placed after a first member such as "ok".
// "aborted" and "cancelled" carry the same value.
std::string scanStatusJson(bool cancelled, bool cutShort, bool incomplete,
                           std::uint64_t foldersUnreadable, std::uint64_t foldersSkipped,
                           std::uint64_t filesUnreadable,
                           const std::optional<walk::WalkError>& cutShortAt) {
    return member("aborted", cancelled) + member("cancelled", cancelled) +
           member("cutShort", cutShort) + member("incomplete", incomplete) +
           member("foldersUnreadable", foldersUnreadable) + member("foldersSkipped", foldersSkipped) +
           member("filesUnreadable", filesUnreadable) + ",\"cutShortAt\":" + cutShortAtJson(cutShortAt);
}

// With no sentences the result is empty and the key is missing from the reply, not present as an
// empty list.
std::string unreadableFilesJson(const std::vector<std::string>& sentences) {
    if (sentences.empty()) return {};
    std::string out = ",\"unreadableFiles\":[";
    for (std::size_t i = 0; i < sentences.size(); ++i) out += (i ? "," : "") + jsonString(sentences[i]);
    return out + "]";
}

std::string unreadableFoldersJson(const std::vector<std::string>& sentences) {
    if (sentences.empty()) return {};
    std::string out = ",\"unreadableFolders\":[";
    for (std::size_t i = 0; i < sentences.size(); ++i) out += (i ? "," : "") + jsonString(sentences[i]);
    return out + "]";
}

std::string walkFailureSentence(const walk::WalkError& file) {
    return (file.systemCode == walk::kCodeInvalidName ? sentence::kCauseNameNotText : sentence::kCauseFileError) +
           file.path.string();
}

// Scans without a skip folder and describes the plan. If the root can't be read, the reply is the
// error object alone, without counts.
std::string sortPlanJson(const std::string& source, const SortProgressFn& progress) {
    const SortScan scan = sortDddScan(source, progress, {});
    if (scan.rootUnreadable) return sortRootUnreadableReply();
    std::uint64_t monthFolders = 0;
    std::uint64_t monthUnknown = 0;
    for (const SortGroups* groups : {&scan.drivers, &scan.vehicles, &scan.companies, &scan.workshops}) {
        for (const auto& [key, group] : *groups) {
            // Distinct months are counted per group, and an empty month counts as one of them. Two
            // files of one month and one without a month give 2 month folders and 1 monthUnknown;
            // the same month in another group counts again.
            std::set<std::string> months;
            for (const SortFile& file : group.files) {
                months.insert(file.month);
                if (file.month.empty()) ++monthUnknown;
            }
            monthFolders += months.size();
        }
    }
    // The part that folderListsJson leaves out, so both must use the same limit: 230 groups give
    // 200 listed and 30 more.
    const auto more = [](const SortGroups& groups) {
        return groups.size() > 200 ? static_cast<std::uint64_t>(groups.size() - 200) : 0;
    };
    std::string out = "{\"ok\":true";
    out += scanStatusJson(scan.cancelled, scan.cutShort, scan.incomplete, scan.foldersUnreadable,
                          scan.foldersSkipped, scan.filesUnreadable, scan.cutShortAt);
    out += unreadableFilesJson(scan.unreadableFiles) + unreadableFoldersJson(scan.unreadableFolders);
    out += member("filesScanned", scan.filesScanned);
    out += member("drivers", static_cast<std::uint64_t>(scan.drivers.size())) + member("driverFiles", fileCount(scan.drivers));
    out += member("vehicles", static_cast<std::uint64_t>(scan.vehicles.size())) + member("vehicleFiles", fileCount(scan.vehicles));
    out += member("companies", static_cast<std::uint64_t>(scan.companies.size())) + member("companyFiles", fileCount(scan.companies));
    out += member("workshops", static_cast<std::uint64_t>(scan.workshops.size())) + member("workshopFiles", fileCount(scan.workshops));
    out += member("unclassified", static_cast<std::uint64_t>(scan.unclassified.size()));
    out += member("monthFolders", monthFolders) + member("monthUnknown", monthUnknown);
    out += ",\"driverList\":" + folderListsJson(scan.drivers, uniqueFolderNames(scan.drivers)) + member("driverListMore", more(scan.drivers));
    out += ",\"vehicleList\":" + folderListsJson(scan.vehicles, uniqueFolderNames(scan.vehicles)) + member("vehicleListMore", more(scan.vehicles));
    out += ",\"companyList\":" + folderListsJson(scan.companies, uniqueFolderNames(scan.companies)) + member("companyListMore", more(scan.companies));
    out += ",\"workshopList\":" + folderListsJson(scan.workshops, uniqueFolderNames(scan.workshops)) + member("workshopListMore", more(scan.workshops));
    return out + "}";
}

std::string sortRootUnreadableReply() {
    return "{\"ok\":false,\"rootUnreadable\":true,\"error\":" + jsonString(sentence::kSortFolderUnreadable) + "}";
}

// The callback keeps references to cancel and state, so both must outlive it; post is moved in and
// may be empty. It returns false once cancel is set and true otherwise.
SortProgressFn sortTick(const std::atomic<bool>& cancel, SortProgress& state,
                        std::function<void(const std::string&)> post) {
    return [&cancel, &state, post = std::move(post)](const walk::Progress& p) {
        if (cancel.load()) return false;
        // A tick with folders or files belongs to the walk, as does any tick before the first such
        // one. Later ticks with both at zero report reading, and their tachoFiles is the number
        // read. After a walk that ended at 40 folders, 900 files and 300 tacho files, a tick of 0,
        // 0 and 120 posts "read" with 120 of 300.
        if (!state.walkSeen || p.folders != 0 || p.files != 0) {
            state.folders = p.folders;
            state.files = p.files;
            state.tacho = p.tachoFiles;
            // Set only by a tick with real counts, so zero ticks at the very start are not
            // mistaken for the reading phase.
            if (p.folders != 0 || p.files != 0) state.walkSeen = true;
            if (state.throttle.shouldPost(progressClockNs(), 0) && post) post(walkProgressJson("walk", p.folders, p.files, p.tachoFiles, 0, 0));
            return true;
        }
        if (state.throttle.shouldPost(progressClockNs(), 1) && post) {
            // The folder and file totals come from the last walk tick, because the read ticks
            // carry zeros there.
            post(walkProgressJson("read", state.folders, state.files, state.tacho, p.tachoFiles, state.tacho));
        }
        return true;
    };
}

}  // namespace ddd::app
