/*
 * Fits document work into the general joined-job scheme: the job's parts are moved over, and one
 * busy flag in the shell serves both the start and the running check.
 */
#include "ddd/app/bindings/DocumentJobs.h"

#include "ddd/app/shell/ShellState.h"

namespace ddd::app {

bool documentJobRunning(const ShellState& shell) { return shell.documentBusy.load(); }

void startDocumentJob(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                      DocumentJob job) {
    JoinedJob joined;
    // Both pointers lead into the shell, which must outlive the worker.
    joined.slot = &shell.documentThread;
    joined.running = &shell.documentBusy;
    joined.work = std::move(job.work);
    joined.beforeResolve = std::move(job.beforeResolve);
    joined.withMessage = false;
    joined.fixedFailure = std::move(job.failure);
    joined.busyReply = std::move(job.busyReply);
    startJoinedJob(engine, id, std::move(joined), start);
}

}  // namespace ddd::app
