/*
 * Turns the positional text arguments of a sorting request into calls of the sort functions and
 * their outcome into JSON replies. A request has to pass sortRefusal, then sortFoldersAccepted,
 * before sortRequestReply does the work; that last step repeats neither check. The sync goes a
 * separate way in two steps: chooseSyncFolders asks for the folders, and syncFoldersReply copies
 * and then saves them. The two steps share nothing but the SyncFolders value, so they can run on
 * different threads.
 */
#include "ddd/app/files/SortBindings.h"

#include <charconv>
#include <exception>

#include "ddd/app/settings/SettingsFile.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

// An index past the end reads as an empty string, so a short argument list ends in a refusal or a
// false option instead of an access out of range.
std::string param(const std::vector<std::string>& params, std::size_t n) {
    return n < params.size() ? params[n] : std::string();
}


std::string requestReply(SortRequestKind kind, const std::vector<std::string>& p,
                         const SortProgressFn& progress) {
    switch (kind) {
    case SortRequestKind::plan:
        return sortPlanJson(param(p, 0), progress);
    case SortRequestKind::apply:
        // Arguments 2, 3 and 4 are move, monthly and keepDuplicates, and argument 5 is rename,
        // which the call takes after progress. A sort in place has no target, so its options start
        // one position earlier.
        return sortApplyJson(param(p, 0), param(p, 1), sortOption(param(p, 2)), sortOption(param(p, 3)),
                             sortOption(param(p, 4)), progress, sortOption(param(p, 5)));
    case SortRequestKind::inPlace:
        return sortInPlaceJson(param(p, 0), sortOption(param(p, 1)), sortOption(param(p, 2)),
                               sortOption(param(p, 3)), progress, sortOption(param(p, 4)));
    case SortRequestKind::trash:
        return sortDuplicatesTrashJson(param(p, 0), progress);
    }
    return "{\"ok\":false}";
}

}  // namespace

bool sortOption(const std::string& text) { return text == "1" || text == "true"; }

std::uint64_t sortTotal(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both conditions matter: from_chars stops at the first non-digit, so "12x" parses as 12 but
    // leaves end before the x and gives 0. Empty text, a sign and a number beyond 64 bits set ec
    // and give 0 too.
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string sortFolderNotChosenReply() { return errorReplyJson(sentence::kSortNoFolder); }

std::optional<std::string> sortRefusal(SortRequestKind kind, const std::vector<std::string>& params) {
    switch (kind) {
    case SortRequestKind::plan:
    case SortRequestKind::inPlace:
        if (param(params, 0).empty()) return sortFolderNotChosenReply();
        break;
    case SortRequestKind::apply:
        if (param(params, 0).empty() || param(params, 1).empty()) {
            return errorReplyJson(sentence::kSortSourceOrTargetMissing);
        }
        break;
    case SortRequestKind::trash:
        // An empty id can match no remembered run, so it gets the same answer as an outdated one.
        if (param(params, 0).empty()) return "{\"ok\":false,\"stale\":true}";
        break;
    }
    return std::nullopt;
}

bool sortFoldersAccepted(SortRequestKind kind, const std::vector<std::string>& params,
                         const std::function<bool(const std::string&)>& accepted) {
    switch (kind) {
    case SortRequestKind::apply:
        return accepted(param(params, 0)) && accepted(param(params, 1));
    case SortRequestKind::inPlace:
        return accepted(param(params, 0));
    case SortRequestKind::plan:
    case SortRequestKind::trash:
        break;
    }
    return true;
}

std::string sortRequestReply(SortRequestKind kind, const std::vector<std::string>& params,
                             const SortProgressFn& progress) {
    try {
        return requestReply(kind, params, progress);
    } catch (const std::exception& e) {
        if (kind == SortRequestKind::trash) return "{\"ok\":false}";
        return errorReplyJson(sentence::kErrorPrefix + exceptionSentence(e));
    } catch (...) {
        if (kind == SortRequestKind::trash) return "{\"ok\":false}";
        return errorReplyJson(sentence::kSortFailed);
    }
}

SortProgressFn sortTrashTick(const std::atomic<bool>& cancel, SortProgress& state, std::uint64_t total,
                             std::function<void(const std::string&)> post) {
    // cancel and state are held by reference and must outlive the returned callback; total and
    // post are its own.
    return [&cancel, &state, total, post = std::move(post)](const walk::Progress& p) {
        if (cancel.load()) return false;
        // The throttle only thins out the messages: a tick without a post still returns true, as
        // false would stop the run.
        if (state.throttle.shouldPost(progressClockNs(), 0)) {
            if (post) post("{\"done\":" + std::to_string(p.tachoFiles) + ",\"total\":" + std::to_string(total) + "}");
        }
        return true;
    };
}

SyncFolders chooseSyncFolders(const FolderChooser& chooseFolder, std::string_view uiLang,
                              const std::function<void()>& countUse) {
    SyncFolders folders;
    folders.source = chooseFolderTranslated(chooseFolder, uiLang,
                                            "DDD-Sync: Quellordner mit den .ddd-Dateien wählen", "Quellordner");
    if (folders.source.empty()) return folders;
    if (countUse) countUse();
    folders.archive =
        chooseFolderTranslated(chooseFolder, uiLang, "DDD-Sync: Zielordner (Archiv) wählen", "Zielordner");
    return folders;
}

std::string syncFoldersReply(const SyncFolders& folders) {
    if (folders.source.empty()) return syncReplyJson({});
    // The lock stays in run until this function returns, so it covers both the copy and the saving
    // of the folders.
    const FolderRunStart run = startFolderRun(archive::utf8ToPath(folders.archive), kRunSync);
    if (run.busy) return folderBusyReply(*run.busy);
    const DddSyncResult result =
        copyNewDddFiles(folders.source, folders.archive, platform::systemFileSeam(), syncMemoryNow(), run.lock);
    if (!folders.archive.empty()) {
        std::vector<std::string> roots;
        for (const std::string& folder : {folders.source, folders.archive}) {
            // A path with a line break is left out of the saved roots only; the copy above has
            // already used it.
            if (folder.find_first_of("\r\n") == std::string::npos) roots.push_back(folder);
        }
        // The settings keep each entry of a list once; compare in that form.
        removeDuplicateEntries(roots);
        updateSettings([&](AppSettings& settings) {
            if (settings.syncRoots == roots) return false;
            settings.syncRoots = roots;
            return true;
        });
    }
    return syncReplyJson(result);
}

}  // namespace ddd::app
