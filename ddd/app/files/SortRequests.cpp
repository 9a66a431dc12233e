#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/files/Sort.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "ddd/platform/FileStatus.h"
#include "ddd/platform/Trash.h"
#include "ddd/tacho/Sha.h"
#include "ddd/walk/PathText.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

const char* const kStale = "{\"ok\":false,\"stale\":true}";
// The failed moves a trash reply lists with their reasons (the first is its error).
constexpr std::size_t kTrashFailuresListed = 20;
// The moves that share one flush of the Trash: a kill undoes at most that many, and the wait
// for a flush is spread over them.
constexpr std::size_t kTrashBatch = 100;

// The duplicates of the last sort run, for the trash run that may follow it.
struct RememberedSortDuplicates {
    std::mutex mutex;
    std::uint64_t counter = 0;
    std::string duplicatesId;
    std::filesystem::path source;
    std::filesystem::path target;
    std::vector<SortDuplicate> duplicates;

    void forget() {
        duplicatesId.clear();
        source.clear();
        target.clear();
        duplicates.clear();
    }
};

RememberedSortDuplicates& remembered() {
    static RememberedSortDuplicates memory;
    return memory;
}

std::filesystem::path resolved(const std::string& text) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(archive::utf8ToPath(text), ec);
    if (ec) return {};
    return path;
}

bool isThere(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::status(path, ec));
}

std::string boolText(bool value) { return value ? "true" : "false"; }

// The content of a file as 64 hexadecimal digits; false when it cannot be read.
bool fileSha256Hex(platform::FileSeam& files, const std::filesystem::path& path, std::string& out) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!files.read(path, bytes, ec, kReadLimit)) return false;
    const std::vector<std::uint8_t> digest = sha256(bytes);
    out = hexLower(digest.data(), digest.size());
    return true;
}

bool isRegularFile(platform::FileSeam& files, const std::filesystem::path& path) {
    std::error_code ec;
    const platform::FileState state = files.status(path, ec);
    return !ec && state.regular;
}

// The eight checks right before a duplicate goes: both files there, each in its tree, both
// still holding the remembered content.
bool stillDuplicate(platform::FileSeam& files, const SortDuplicate& entry,
                    const std::filesystem::path& source, const std::filesystem::path& target) {
    const std::filesystem::path dup = walk::longPathForm(entry.duplicate);
    const std::filesystem::path kept = walk::longPathForm(entry.keptCopy);
    std::string dupDigest;
    std::string keptDigest;
    return isRegularFile(files, dup) && isRegularFile(files, kept) &&
           isWithinFolder(dup.parent_path(), source) && !isWithinFolder(dup.parent_path(), target) &&
           isWithinFolder(kept.parent_path(), target) && fileSha256Hex(files, dup, dupDigest) &&
           fileSha256Hex(files, kept, keptDigest) && dupDigest == entry.digest &&
           keptDigest == entry.digest;
}

// The folders of a list of duplicates, the most first, each with its count: at most this many.
constexpr std::size_t kFoldersListed = 6;

// ",\"folders\":[{\"folder\",\"n\"(,\"downloads\")}...],\"<key>Count\":N" for one side.
std::string folderCountsJson(const char* key, const std::map<std::filesystem::path, std::pair<std::uint64_t, bool>>& folders,
                             bool withDownloads) {
    std::vector<std::pair<std::filesystem::path, std::pair<std::uint64_t, bool>>> sorted(folders.begin(), folders.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    std::string out = std::string(",\"") + key + "\":[";
    for (std::size_t i = 0; i < sorted.size() && i < kFoldersListed; ++i) {
        out += i == 0 ? "{\"folder\":" : ",{\"folder\":";
        out += jsonString(archive::pathToUtf8(sorted[i].first)) + ",\"n\":" + std::to_string(sorted[i].second.first);
        if (withDownloads) out += std::string(",\"downloads\":") + boolText(sorted[i].second.second);
        out += "}";
    }
    return out + "],\"" + key + "Count\":" + std::to_string(sorted.size());
}

// Where the duplicates go from and where the copy of each content stays, for the question before
// the trash run: "duplicatesFrom" and "duplicatesStay", each the folders with their counts.
std::string duplicateFoldersJson(const std::vector<SortDuplicate>& duplicates) {
    std::map<std::filesystem::path, std::pair<std::uint64_t, bool>> from;
    std::map<std::filesystem::path, std::pair<std::uint64_t, bool>> stays;
    for (const SortDuplicate& d : duplicates) {
        ++from[d.duplicate.parent_path()].first;
        if (d.stays.empty()) continue;
        auto& stay = stays[d.stays.parent_path()];
        ++stay.first;
        stay.second = stay.second || d.staysInDownloads;
    }
    return folderCountsJson("duplicatesFrom", from, false) + folderCountsJson("duplicatesStay", stays, true);
}

}  // namespace

std::vector<std::filesystem::path> settingsDownloadFolders() {
    const AppSettings settings = loadSettings();
    std::vector<std::filesystem::path> folders;
    for (const std::vector<std::string>* list : {&settings.cardRoots, &settings.vuRoots}) {
        for (const std::string& folder : *list) {
            if (!folder.empty()) folders.push_back(archive::utf8ToPath(folder));
        }
    }
    return folders;
}

bool isWithinFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // The folder is looked at once, each level once as an entry; only a link is also followed.
    platform::FileStatus f;
    if (platform::statPath(walk::longPathForm(folder), f) != 0) return false;
    const auto isFolder = [&f](const platform::FileStatus& s) {
        return s.device == f.device && s.inode == f.inode;
    };
    std::filesystem::path level = path;
    for (int i = 0; i < 512; ++i) {
        if (level.empty()) return false;
        const std::filesystem::path longLevel = walk::longPathForm(level);
        platform::FileStatus entry;
        if (platform::entryStatus(longLevel, entry) != 0) return false;
        if (entry.link) {
            platform::FileStatus target;
            return platform::statPath(longLevel, target) == 0 && isFolder(target);
        }
        if (isFolder(entry)) return true;
        std::filesystem::path parent = level.parent_path();
        if (parent == level) return false;
        level = std::move(parent);
    }
    return false;
}

void rememberSortDuplicates(SortApplyResult& result, const std::string& source) {
    RememberedSortDuplicates& memory = remembered();
    const std::lock_guard lock(memory.mutex);
    memory.forget();
    result.duplicatesId.clear();
    if (result.rootUnreadable || result.target.empty()) {
        result.duplicates.clear();
        return;
    }
    if (result.duplicates.empty()) return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    memory.duplicatesId = std::to_string(++memory.counter) + "-" + std::to_string(now) + "000";
    memory.source = archive::utf8ToPath(source);
    memory.target = archive::utf8ToPath(result.target);
    memory.duplicates = result.duplicates;
    result.duplicatesId = memory.duplicatesId;
}

std::string sortResultJson(const SortApplyResult& result, bool inPlace) {
    if (result.rootUnreadable) return sortRootUnreadableReply();
    std::uint64_t bytes = 0;
    for (const SortDuplicate& d : result.duplicates) bytes += d.size;
    // A run with failed copies is a failed run, whatever it placed.
    std::string out = "{\"ok\":" + boolText(result.failed == 0) + ",\"copied\":" + std::to_string(result.copied) +
                      ",\"skipped\":" + std::to_string(result.skipped) +
                      ",\"failed\":" + std::to_string(result.failed) +
                      ",\"moved\":" + boolText(result.moved) + ",\"monthly\":" + boolText(result.monthly) +
                      ",\"keptDuplicates\":" + boolText(result.keptDuplicates) +
                      ",\"renamed\":" + boolText(result.renamed) +
                      ",\"renamedFiles\":" + std::to_string(result.renamedFiles);
    if (result.moved) {
        out += ",\"removed\":" + std::to_string(result.removed) + ",\"kept\":" + std::to_string(result.kept);
    }
    out += ",\"duplicates\":" + std::to_string(result.duplicates.size()) +
           ",\"duplicateBytes\":" + std::to_string(bytes) +
           ",\"duplicatesId\":" + jsonString(result.duplicatesId) + duplicateFoldersJson(result.duplicates);
    out += scanStatusJson(result.cancelled, result.cutShort, result.incomplete, result.foldersUnreadable,
                          result.foldersSkipped, result.filesUnreadable, result.cutShortAt);
    out += unreadableFilesJson(result.unreadableFiles) + unreadableFoldersJson(result.unreadableFolders);
    out += ",\"inPlace\":" + boolText(inPlace) + ",\"dest\":" + jsonString(result.target);
    out += failuresJson(result.failures);
    if (!result.failures.empty()) out += ",\"error\":" + jsonString(result.failures.front());
    return out + "}";
}

std::optional<std::string> sortTargetRefusal(const std::string& source, const std::string& target) {
    const std::filesystem::path s = resolved(source);
    const std::filesystem::path d = resolved(target);
    if (s.empty() || d.empty()) return errorReplyJson(sentence::kSortPathUnresolved);
    if (isThere(s) && isThere(d)) {
        std::error_code ec;
        if (std::filesystem::equivalent(s, d, ec) && !ec) return errorReplyJson(sentence::kSortFoldersNested);
    }
    if (isPathPrefix(d, s) || isPathPrefix(s, d)) return errorReplyJson(sentence::kSortFoldersNested);
    return std::nullopt;
}

std::string sortPickDestReply(const std::string& source, const std::string& picked) {
    if (!picked.starts_with('"') || source.empty()) return picked;
    std::size_t at = 0;
    const std::string target = readJsonString(picked, at);
    if (target.empty()) return picked;
    return sortTargetRefusal(source, target).value_or(picked);
}

std::string sortApplyJson(const std::string& source, const std::string& target, bool move,
                          bool monthly, bool keepDuplicates, const SortProgressFn& progress,
                          bool rename, platform::FileSeam& files) {
    if (auto refusal = sortTargetRefusal(source, target)) return std::move(*refusal);
    const std::filesystem::path d = resolved(target);
    // A move empties its source: it holds that folder as it holds its target, so two moves of
    // one source never both take its downloads.
    const FolderRunStart from = move ? startFolderRun(resolved(source), kRunSort) : FolderRunStart{};
    if (from.busy) return folderBusyReply(*from.busy);
    const FolderRunStart run = startFolderRun(d, kRunSort, FolderMaking::make);
    if (run.busy) return folderBusyReply(*run.busy);
    const std::filesystem::path s = archive::utf8ToPath(source);
    SortApplyResult result = runSortApply(source, target,
                                          {move, monthly, keepDuplicates, rename, settingsDownloadFolders(),
                                           [lock = run.lock, d] { return folderRunStillAt(lock, d); },
                                           [lock = from.lock, s] { return folderRunStillAt(lock, s); }},
                                          progress, {}, files);
    rememberSortDuplicates(result, source);
    return sortResultJson(result, false);
}

std::string sortInPlaceJson(const std::string& source, bool move, bool monthly,
                            bool keepDuplicates, const SortProgressFn& progress, bool rename,
                            platform::FileSeam& files) {
    const std::filesystem::path s = resolved(source);
    std::error_code ec;
    if (s.empty() || !std::filesystem::is_directory(std::filesystem::status(s, ec))) {
        return errorReplyJson(sentence::kSortSourceMissing);
    }
    // A move empties the folder: held as a run holds its target (see sortApplyJson).
    const FolderRunStart from = move ? startFolderRun(s, kRunSort) : FolderRunStart{};
    if (from.busy) return folderBusyReply(*from.busy);
    std::filesystem::path t = s / "Sortiert";
    for (unsigned n = 2;; ++n) {
        ec.clear();
        const auto status = std::filesystem::symlink_status(t, ec);
        if (ec || !std::filesystem::exists(status)) break;
        t = s / ("Sortiert " + std::to_string(n));
    }
    // The folder is new and ours: an existing name is never reused.
    if (!std::filesystem::create_directory(t, ec) || ec) {
        return errorReplyJson(sentence::kSortTargetNotMade);
    }
    // Made by this run, and owned by it from now on like any target of a sort.
    FolderRunStart run = startFolderRun(t, kRunSort);
    if (run.busy) return folderBusyReply(*run.busy);
    const std::filesystem::path marker = t / kSortMarker;
    const auto writeMarker = [&] {
        std::error_code ignored;
        files.writeNew(marker, {}, -1, ignored);
    };
    writeMarker();
    SortApplyResult result = runSortApply(source, archive::pathToUtf8(t),
                                          {move, monthly, keepDuplicates, rename, settingsDownloadFolders(),
                                           [lock = run.lock, t] { return folderRunStillAt(lock, t); }},
                                          progress, t, files);
    run.lock.reset();  // its lock file goes, so that an empty folder can go too
    if (result.copied == 0 && result.removed == 0) {
        std::error_code markerError;
        files.remove(marker, markerError);
        std::error_code folderError;
        if (std::filesystem::remove(t, folderError) && !folderError) {
            result.target.clear();
        } else if (!markerError) {
            writeMarker();
        }
    }
    rememberSortDuplicates(result, source);
    return sortResultJson(result, true);
}

std::filesystem::path trashNotesFolder() { return archive::utf8ToPath(settingsFolder()) / "trash_moves"; }

std::string trashFailureSentence(const platform::TrashFailure& failure, const std::filesystem::path& file) {
    const std::error_code& ec = failure.error;
    std::string cause;
    if (!failure.where.empty()) {
        cause = writeCauseSentence(ec, failure.where);
    } else if (ec == std::errc::cross_device_link) {
        cause = sentence::kCauseNoTrash + file.string();
    } else if (ec == std::errc::no_such_file_or_directory) {
        cause = sentence::kCauseSourceGone + file.string();
    } else if (ec == std::errc::invalid_argument || !ec) {
        cause = sentence::kCauseFileError + file.string();
    } else {
        cause = writeCauseSentence(ec, file);
    }
    return sentence::kTrashNotMovedPrefix + cause;
}

namespace {

// The move of a duplicate below the source: by its name in the held open source folder when it
// lies there, else by its path.
platform::TrashMove heldMove(const std::filesystem::path& duplicate, const std::filesystem::path& source, int sourceFd) {
    platform::TrashMove move{walk::longPathForm(duplicate), false, {}};
    const std::filesystem::path inFolder = duplicate.lexically_relative(source);
    if (sourceFd < 0 || inFolder.empty() || *inFolder.begin() == "..") return move;
    move.folderFd = sourceFd;
    move.inFolder = inFolder;
    return move;
}

}  // namespace

std::string sortDuplicatesTrashJson(const std::string& duplicatesId, const SortProgressFn& progress,
                                    platform::FileSeam& files, const TrashAction& trash) {
    RememberedSortDuplicates& memory = remembered();
    std::filesystem::path source;
    std::filesystem::path target;
    std::vector<SortDuplicate> list;
    {
        const std::lock_guard lock(memory.mutex);
        if (duplicatesId.empty() || memory.duplicatesId != duplicatesId) return kStale;
        source = memory.source;
        target = memory.target;
        list = memory.duplicates;
    }
    // The run takes files out of the source: it holds that folder as a moving sort does, and ends
    // as soon as the source's path no longer leads to it, so nothing of whatever lies there now
    // goes into the Trash.
    const FolderRunStart run = startFolderRun(source, kRunTrash);
    if (run.busy) return folderBusyReply(*run.busy);
    HeldFolder held(run.lock, source);
    const auto stillHeld = [&held] { return held.stillHeld(); };
    const std::filesystem::path notes = trashNotesFolder();
    platform::settlePendingTrashMoves(notes);  // what a trash run that was killed left half done
    const TrashAction action =
        trash ? trash : TrashAction([&notes, &stillHeld](std::vector<platform::TrashMove>& moves) {
            platform::moveAllToRecycleBin(moves, notes, {}, stillHeld);
        });
    std::uint64_t trashed = 0;
    std::uint64_t notRemoved = 0;
    // A duplicate that could not be moved stays, and is offered again.
    std::vector<SortDuplicate> failed;
    // Duplicates whose move the run did not make once its folder was moved: offered again.
    std::vector<SortDuplicate> notTried;
    std::string failures;
    std::string firstFailure;
    const auto fail = [&](const SortDuplicate& entry, const std::string& reason) {
        if (firstFailure.empty()) firstFailure = reason;
        if (failed.size() < kTrashFailuresListed) {
            failures += failures.empty() ? "{\"path\":" : ",{\"path\":";
            failures += jsonString(archive::pathToUtf8(entry.duplicate)) + ",\"reason\":" + jsonString(reason) + "}";
        }
        failed.push_back(entry);
    };
    // Duplicates found gone from their place, before or during their move: another run (another
    // copy of the program) may have moved them into the Trash. Each one, and the reason it would
    // have failed with (none: only not removed).
    std::vector<std::pair<const SortDuplicate*, std::string>> gone;
    // The checked duplicates go in batches: one flush of the Trash for each batch.
    std::vector<platform::TrashMove> batch;
    std::vector<const SortDuplicate*> batchEntries;
    const auto moveBatch = [&] {
        if (batch.empty()) return;
        action(batch);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const SortDuplicate& entry = *batchEntries[i];
            if (!batch[i].moved && batch[i].failure.error == std::errc::operation_canceled) {
                notTried.push_back(entry);
                continue;
            }
            if (!batch[i].moved) {
                const std::string reason = trashFailureSentence(batch[i].failure, entry.duplicate);
                if (batch[i].failure.error == std::errc::no_such_file_or_directory && batch[i].failure.where.empty()) {
                    gone.emplace_back(&entry, reason);
                } else {
                    fail(entry, reason);
                }
                continue;
            }
            // A move out of the held folder was seen gone from there; its path may lead elsewhere now.
            std::error_code ec;
            const bool gone =
                batch[i].folderFd >= 0 || (!files.status(walk::longPathForm(entry.duplicate), ec).exists && !ec);
            std::error_code keptError;
            const bool keptThere =
                files.status(walk::longPathForm(entry.keptCopy), keptError).exists && !keptError;
            ++(gone && keptThere ? trashed : notRemoved);
        }
        batch.clear();
        batchEntries.clear();
    };
    bool cancelled = false;
    std::size_t next = 0;
    for (; next < list.size(); ++next) {
        if (progress) {
            walk::Progress p;
            p.tachoFiles = next;
            p.folder = &list[next].duplicate;
            if (!progress(p)) {
                cancelled = true;
                break;
            }
        }
        if (!stillHeld()) break;
        const SortDuplicate& entry = list[next];
        if (!stillDuplicate(files, entry, source, target)) {
            std::error_code ec;
            if (!files.status(walk::longPathForm(entry.duplicate), ec).exists && !ec) {
                gone.emplace_back(&entry, std::string());
            } else {
                ++notRemoved;
            }
            continue;
        }
        batch.push_back(heldMove(entry.duplicate, source, held.fd()));
        batchEntries.push_back(&entry);
        if (batch.size() == kTrashBatch) moveBatch();
    }
    moveBatch();  // the checked ones of a cancelled run go too
    // A gone duplicate that the Trash holds was moved there by another run: neither a failure
    // nor a file left behind.
    std::uint64_t movedByOther = 0;
    if (!gone.empty()) {
        std::vector<std::filesystem::path> paths;
        for (const auto& [entry, reason] : gone) paths.push_back(walk::longPathForm(entry->duplicate));
        const std::vector<bool> held = platform::trashHolds(paths);
        for (std::size_t i = 0; i < gone.size(); ++i) {
            if (held[i]) {
                ++movedByOther;
            } else if (!gone[i].second.empty()) {
                fail(*gone[i].first, gone[i].second);
            } else {
                ++notRemoved;
            }
        }
    }
    const std::uint64_t failedCount = failed.size();
    std::vector<SortDuplicate> remaining = std::move(failed);
    remaining.insert(remaining.end(), notTried.begin(), notTried.end());
    remaining.insert(remaining.end(), list.begin() + static_cast<std::ptrdiff_t>(next), list.end());
    std::uint64_t remainingBytes = 0;
    for (const SortDuplicate& d : remaining) remainingBytes += d.size;
    {
        const std::lock_guard lock(memory.mutex);
        if (memory.duplicatesId == duplicatesId) {
            if (remaining.empty()) {
                memory.forget();
            } else {
                memory.duplicates = remaining;
            }
        }
    }
    const std::string error = held.moved() ? sentence::kCauseFolderMoved + archive::pathToUtf8(source) : firstFailure;
    std::string reply = std::string("{\"ok\":") + boolText(error.empty()) + ",\"trashed\":" +
                        std::to_string(trashed) + ",\"notRemoved\":" + std::to_string(notRemoved) +
                        ",\"cancelled\":" + boolText(cancelled) +
                        ",\"remaining\":" + std::to_string(remaining.size()) +
                        ",\"remainingBytes\":" + std::to_string(remainingBytes);
    if (movedByOther > 0) reply += ",\"movedByOther\":" + std::to_string(movedByOther);
    if (!remaining.empty()) reply += duplicateFoldersJson(remaining);
    if (!firstFailure.empty())
        reply += ",\"failed\":" + std::to_string(failedCount) + ",\"failures\":[" + failures + "]";
    if (!error.empty()) reply += ",\"error\":" + jsonString(error);
    return reply + "}";
}

}  // namespace ddd::app
