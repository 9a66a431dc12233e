#pragma once

// The protocol of the dashboard's long jobs. A handler runs on the UI thread, starts a worker in
// its kind's thread slot and returns without an answer; the worker hands a reply task to the UI
// thread through the engine's dispatch, and that task answers the call with resolve. Every call
// is answered exactly once, also when its worker cannot be started.
//
// Two slot rules:
// - join: the previous worker of the slot has ended before the next one starts. A previous
//   worker that still runs makes the new call answer {"ok":false,"busy":true} at once, so the
//   UI thread never waits for a long job.
// - hand over: the previous thread moves into the new worker, which joins it first; the UI
//   thread never waits, and the slot always holds the newest worker.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ddd::app {

namespace engine {
class Engine;
}

// How a worker thread is made; throws std::system_error (or anything else) when it cannot be.
// Tests put in one that fails.
using ThreadStart = std::function<std::thread(std::function<void()>)>;
std::thread startStdThread(std::function<void()> body);

inline constexpr const char* kBusyReply = "{\"ok\":false,\"busy\":true}";
inline constexpr const char* kSupersededReply = "{\"ok\":false,\"superseded\":true}";

// {"ok":false,"error":<prefix + message>}, the message a sentence of the page table.
std::string failureReply(const std::string& prefix, const std::string& message);

// Runs `work` and answers its text; a standard exception becomes failureReply(prefix, its sentence)
// (with `withMessage`), anything else `fixedFailure`. Never throws.
std::string replyOf(const std::function<std::string()>& work, const std::string& prefix,
                    const std::string& fixedFailure, bool withMessage = true) noexcept;

// Hands the reply task to the UI thread: `beforeResolve` (may be empty) runs there first and may
// change the reply (a superseded ticket), then the call is resolved with status 0.
void postReply(engine::Engine& engine, const std::string& id, std::string reply,
               std::function<void(std::string&)> beforeResolve = {}) noexcept;

// A job of a kind with the join rule.
struct JoinedJob {
    std::thread* slot = nullptr;
    // Set while the kind's worker runs; the kind's busy flag where it has one.
    std::atomic<bool>* running = nullptr;
    // Cleared before the worker starts, when the kind has one.
    std::atomic<bool>* cancel = nullptr;
    // The worker's work, run on its thread; its text is the reply.
    std::function<std::string()> work;
    // Runs on the UI thread before the reply resolves the call (may be empty).
    std::function<void(std::string&)> beforeResolve;
    std::string failurePrefix;  // of a standard exception's message
    bool withMessage = true;    // false: every failure answers fixedFailure
    std::string fixedFailure;   // any other exception, and a worker that cannot start
    std::string busyReply = kBusyReply;
    // The flag is cleared before the reply is handed to the UI thread (else right after).
    bool clearBeforeReply = true;
};

// Starts the job on the UI thread. Answers at once with the busy reply when the kind's worker
// still runs, with the fixed failure (and the flag released) when the thread cannot be made.
// Returns true when the worker was started.
bool startJoinedJob(engine::Engine& engine, const std::string& id, JoinedJob job, const ThreadStart& start);

// The previous worker of a hand-over slot, moved into a shared holder for the new worker.
using PreviousWorker = std::shared_ptr<std::thread>;
// Joins the previous worker when it is joinable; any thread but its own.
void joinPrevious(const PreviousWorker& previous) noexcept;

// Starts `body(previous)` in the slot by the hand-over rule. When the thread cannot be made, the
// previous thread goes back into the slot and false is answered.
bool startHandOver(std::thread& slot, const ThreadStart& start, std::function<void(PreviousWorker)> body) noexcept;

}  // namespace ddd::app
