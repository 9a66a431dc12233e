/*
 * Wraps the archive verification and the update check as joined jobs. Each handler fills a
 * JoinedJob with the shell's thread slot and running flag, the work and the fixed failure reply,
 * and startJoinedJob takes it from there. Those slots and flags belong to the shell, which must
 * therefore outlive the jobs.
 */
#include "ddd/app/bindings/JobBindings.h"

#include <atomic>

#include "ddd/app/files/ArchiveActions.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/update/UpdateCheck.h"

namespace ddd::app {

namespace {

constexpr const char* kPlainFailure = "{\"ok\":false}";

}  // namespace

void archiveVerifyHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id) {
    JoinedJob job;
    job.slot = &shell.archiveVerifyThread;
    job.running = &shell.archiveVerifyRunning;
    // The same stop flag is given to the progress callback below, so one request reaches both.
    job.cancel = &shell.archiveVerifyStop;
    job.work = [progress = archiveVerifyProgress(engine, shell.archiveVerifyStop)] { return verifyArchive(progress); };
    job.fixedFailure = kPlainFailure;
    job.withMessage = false;
    startJoinedJob(engine, id, std::move(job), start);
}

void checkUpdateHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                        const std::string& id) {
    // Tested here as well as through busyReply, so that a second call does not reach
    // prepareUpdater while a check runs.
    if (shell.updateBusy.load()) {
        engine.resolve(id, 0, kPlainFailure);
        return;
    }
    const bool canAutoUpdate = host.prepareUpdater();
    JoinedJob job;
    job.slot = &shell.updateThread;
    job.running = &shell.updateBusy;
    job.work = [canAutoUpdate] {
        // The job clears the shell's busy flag before it posts the reply; the check's own flag
        // is a local one.
        std::atomic<bool> local{true};
        std::string reply = kPlainFailure;
        // The reply is taken from the callback; if it is not called before the check returns, the
        // plain failure stands.
        runUpdateCheck(local, canAutoUpdate, [&reply](std::string text) { reply = std::move(text); });
        return reply;
    };
    job.fixedFailure = kPlainFailure;
    job.withMessage = false;
    job.busyReply = kPlainFailure;
    startJoinedJob(engine, id, std::move(job), start);
}

}  // namespace ddd::app
