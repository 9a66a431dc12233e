/*
 * Runs long work on worker threads and brings the resulting text back to the UI thread as the
 * answer to a page call. A worker made by startJoinedJob builds its text with replyOf and queues
 * it with postReply, while an atomic flag shared with the UI thread tells whether the slot is
 * free. startHandOver only fills the slot and leaves joining and answering to the body it is
 * given.
 */
#include "ddd/app/shell/AsyncJobs.h"

#include <exception>
#include <utility>

#include "ddd/app/engine/Engine.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/Json.h"

namespace ddd::app {

std::thread startStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

std::string failureReply(const std::string& prefix, const std::string& message) {
    return "{\"ok\":false,\"error\":" + jsonString(prefix + message) + "}";
}

std::string replyOf(const std::function<std::string()>& work, const std::string& prefix,
                    const std::string& fixedFailure, bool withMessage) noexcept {
    try {
        // Building the failure text can itself throw, for example when memory runs out; the outer
        // try then falls through to the fixed failure.
        try {
            return work();
        } catch (const std::exception& e) {
            if (withMessage) return failureReply(prefix, exceptionSentence(e));
        }
    } catch (...) {
    }
    try {
        return fixedFailure;
    } catch (...) {
        return {};
    }
}

void postReply(engine::Engine& engine, const std::string& id, std::string reply,
               std::function<void(std::string&)> beforeResolve) noexcept {
    engine::Engine* e = &engine;
    try {
        engine.dispatch([e, id, reply = std::move(reply), before = std::move(beforeResolve)]() mutable {
            if (before) before(reply);
            e->resolve(id, 0, reply);
        });
    } catch (...) {
        // Out of memory while queueing: nothing is left that could answer.
    }
}

bool startJoinedJob(engine::Engine& engine, const std::string& id, JoinedJob job, const ThreadStart& start) {
    if (job.running->exchange(true)) {
        engine.resolve(id, 0, job.busyReply);
        return false;
    }
    // The flag was clear, so the previous worker has handed its reply over: the join waits only
    // for its last steps.
    if (job.slot->joinable()) job.slot->join();
    // Reset after the join and before the start, so an old cancel request cannot stop the new job
    // and a later one is not wiped out.
    if (job.cancel != nullptr) job.cancel->store(false);
    engine::Engine* e = &engine;
    std::atomic<bool>* running = job.running;
    const std::string fixed = job.fixedFailure;
    try {
        *job.slot = start([e, id, job]() mutable {
            std::string reply = replyOf(job.work, job.failurePrefix, job.fixedFailure, job.withMessage);
            if (job.clearBeforeReply) job.running->store(false);
            postReply(*e, id, std::move(reply), std::move(job.beforeResolve));
            if (!job.clearBeforeReply) job.running->store(false);
        });
    } catch (...) {
        // The exchange above already set the flag; left set, it would make every later call answer
        // busy.
        running->store(false);
        engine.resolve(id, 0, fixed);
        return false;
    }
    return true;
}

void joinPrevious(const PreviousWorker& previous) noexcept {
    try {
        if (previous && previous->joinable()) previous->join();
    } catch (...) {
    }
}

// The body has to join the previous worker: destroying the last holder of a still joinable thread
// terminates the program.
bool startHandOver(std::thread& slot, const ThreadStart& start, std::function<void(PreviousWorker)> body) noexcept {
    PreviousWorker previous;
    try {
        previous = std::make_shared<std::thread>(std::move(slot));
    } catch (...) {
        return false;
    }
    try {
        // The move above left the slot empty, which this assignment needs: assigning over a
        // joinable thread terminates.
        slot = start([previous, body = std::move(body)] { body(previous); });
        return true;
    } catch (...) {
        slot = std::move(*previous);
        return false;
    }
}

}  // namespace ddd::app
