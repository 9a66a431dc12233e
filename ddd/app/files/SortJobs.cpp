/*
 * Starts the page's sorting and sync work as joined jobs and answers by the id of the call.
 * sortRequest checks arguments and folders before any job exists and resolves a refusal at once;
 * otherwise it fills a JoinedJob whose work runs sortRequestReply and reports through a tick.
 * syncRequest asks for both folders first and leaves only the copying to the job. The thread
 * slots, running flags and cancel flag belong to ShellState, so the shell must outlive the jobs.
 */
#include "ddd/app/files/SortJobs.h"

#include <memory>
#include <vector>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/shell/SaveTargets.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/files/SortBindings.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

void sortRequest(engine::Engine& engine, ShellState& shell, const ThreadStart& start, SortRequestKind kind,
                 const std::string& id, const std::string& params) {
    std::vector<std::string> args;
    // Six covers the longest request, apply with indexes 0 to 5; the trash run below reads args[1]
    // without a range check.
    for (std::size_t n = 0; n < 6; ++n) args.push_back(stringArg(params, n));
    if (const auto refusal = sortRefusal(kind, args)) {
        engine.resolve(id, 0, *refusal);
        return;
    }
    if (!sortFoldersAccepted(kind, args, [&shell](const std::string& folder) { return acceptedFolder(shell, folder); })) {
        engine.resolve(id, 0, sortFolderNotChosenReply());
        return;
    }
    const bool trash = kind == SortRequestKind::trash;
    // Work that must not be cut short from outside; the plan only reads.
    const BusyWorkToken token = kind == SortRequestKind::plan ? nullptr : beginBusyWork(shell);
    // sortTrashTick keeps only a reference to this state, so the shared pointer captured by the
    // work must keep it alive while the worker runs.
    auto progress = std::make_shared<SortProgress>();
    engine::Engine* e = &engine;
    const std::atomic<bool>* cancel = &shell.sortCancel;
    JoinedJob job;
    job.slot = &shell.sortThread;
    job.running = &shell.sortRunning;
    job.cancel = &shell.sortCancel;
    // The body never reads token; capturing it keeps it alive as long as the job's work.
    job.work = [e, cancel, kind, args, token, progress, trash] {
        const SortProgressFn tick =
            trash ? sortTrashTick(*cancel, *progress, sortTotal(args[1]),
                                  [e](const std::string& json) { postProgress(*e, "__sortTrashProgress", json); })
                  : sortTick(*cancel, *progress,
                             [e](const std::string& json) { postProgress(*e, "__sortProgress", json); });
        return sortRequestReply(kind, args, tick);
    };
    job.failurePrefix = sentence::kErrorPrefix;
    job.withMessage = !trash;
    job.fixedFailure = trash ? "{\"ok\":false}" : errorReplyJson(sentence::kSortFailed);
    // A plan is counted only if its job was started.
    if (startJoinedJob(engine, id, std::move(job), start) && kind == SortRequestKind::plan) {
        usage::count(usage::kToolSortFiles);
    }
}

void syncRequest(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                 const std::string& id) {
    // Asked before the dialogs, so that nobody chooses folders for a sync that cannot start.
    if (shell.syncBusy.load()) {
        engine.resolve(id, 0, kBusyReply);
        return;
    }
    // The dialogs on the UI thread, as every dialog of the dashboard; the copy on the worker.
    const SyncFolders folders = chooseSyncFolders(
        [&host](const std::string& title, const std::string& ok) { return host.chooseFolder(title, ok); },
        loadSettings().uiLang, [] { usage::count(usage::kToolDddSync); });
    JoinedJob job;
    job.slot = &shell.syncThread;
    job.running = &shell.syncBusy;
    job.work = [folders] { return syncFoldersReply(folders); };
    job.withMessage = false;
    job.fixedFailure = syncReplyJson({});
    startJoinedJob(engine, id, std::move(job), start);
}

}  // namespace ddd::app
