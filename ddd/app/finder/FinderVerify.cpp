/*
 * Checks files for the page one at a time, on a worker thread that the first request starts.
 * Requests wait in a queue under verifyMutex; the worker takes the oldest, gets its verdict
 * through the archive's verify section and dispatches the JSON reply, which resolves the page call
 * by its id. A reset answers the waiting calls with null, while the stop drops them unanswered and
 * joins the worker.
 */
#include "ddd/app/finder/FinderVerify.h"

#include <atomic>
#include <exception>
#include <vector>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/VerifyStore.h"
#include "ddd/common/Diag.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/VerifyDownload.h"

namespace ddd::app {
namespace {

constexpr const char* kFailed = "{\"ok\":false}";
using archive::kVerifySchema;

// Atomic because the worker counts while other threads may read the totals.
std::atomic<std::uint64_t> freshChecks{0};
std::atomic<std::uint64_t> archiveAnswers{0};

void finderVerifyWorker(engine::Engine& engine, FinderRuntime& runtime) {
    for (;;) {
        VerifyRequest request;
        {
            std::unique_lock<std::mutex> lock(runtime.verifyMutex);
            runtime.verifyWake.wait(lock, [&] { return runtime.verifyStop || !runtime.verifyQueue.empty(); });
            // Stop is tested before the queue, so requests still waiting do not delay the
            // shutdown.
            if (runtime.verifyStop) return;
            request = std::move(runtime.verifyQueue.front());
            runtime.verifyQueue.pop_front();
        }
        std::string reply;
        try {
            reply = verifyFinderFileJson(request.path, &archive::fileArchive());
        } catch (...) {
            reply = kFailed;
        }
        {
            // The check runs without the lock, so a stop may have come meanwhile; its reply is
            // then dropped.
            const std::lock_guard<std::mutex> lock(runtime.verifyMutex);
            if (runtime.verifyStop) return;
        }
        engine::Engine* e = &engine;
        // An exception leaving the thread function would terminate the process; here a failed
        // dispatch costs only this reply.
        try {
            engine.dispatch([e, id = std::move(request.callId), reply = std::move(reply)] { e->resolve(id, 0, reply); });
        } catch (...) {
        }
    }
}

}  // namespace

std::string verifyFinderFileJson(const std::string& path, archive::FileArchive* store) {
    try {
        const std::filesystem::path file = archive::utf8ToPath(path);
        const std::shared_ptr<archive::Section> section =
            store != nullptr ? store->open("verify", kVerifySchema) : nullptr;
        bool answered = false;
        // Without a store the section is null and the verdict is still requested; answered
        // separates archive hits from fresh checks.
        const std::optional<FileVerification> verification = archive::verdictOfFile(section.get(), file, &answered);
        if (!verification) return kFailed;
        if (answered) {
            archiveAnswers.fetch_add(1);
        } else {
            freshChecks.fetch_add(1);
            if (section && section->dirty()) store->save(*section);
        }
        return sign::verificationJson(*verification);
    } catch (...) {
        return kFailed;
    }
}

void finderVerifyRequest(engine::Engine& engine, FinderRuntime& runtime, const std::string& id,
                         const std::string& path) {
    if (path.empty()) {
        engine.resolve(id, 0, kFailed);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(runtime.verifyMutex);
        if (runtime.verifyStop) return;
        runtime.verifyQueue.push_back(VerifyRequest{id, path});
        // Joinable means the worker was already started. A new one blocks on verifyMutex until
        // this function releases it.
        if (!runtime.verifyThread.joinable()) {
            engine::Engine* e = &engine;
            FinderRuntime* r = &runtime;
            try {
                runtime.verifyThread = runtime.startThread([e, r] { finderVerifyWorker(*e, *r); });
            } catch (...) {
                // No thread for the checks: this call is answered at once, the next one tries
                // again.
                runtime.verifyQueue.pop_back();
                engine.resolve(id, 0, kFailed);
                return;
            }
        }
    }
    runtime.verifyWake.notify_one();
}

void finderVerifyReset(engine::Engine& engine, FinderRuntime& runtime) {
    std::deque<VerifyRequest> taken;
    {
        const std::lock_guard<std::mutex> lock(runtime.verifyMutex);
        // Swapping keeps the resolve calls outside the lock. A request the worker has already
        // taken is not here and still gets its own reply.
        taken.swap(runtime.verifyQueue);
    }
    for (const VerifyRequest& request : taken) engine.resolve(request.callId, 0, "null");
}

std::uint64_t verifiedFresh() { return freshChecks.load(); }
std::uint64_t verifiedFromArchive() { return archiveAnswers.load(); }

void stopFinderVerify(FinderRuntime& runtime) {
    {
        const std::lock_guard<std::mutex> lock(runtime.verifyMutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        runtime.verifyStop = true;
        runtime.verifyQueue.clear();
    }
    runtime.verifyWake.notify_all();
    // Not joinable when no check was ever requested or a previous call joined it, so the counts
    // are logged once at most.
    if (!runtime.verifyThread.joinable()) return;
    runtime.verifyThread.join();
    logDiag(("finder badges: " + std::to_string(verifiedFresh()) + " files checked, " +
             std::to_string(verifiedFromArchive()) + " from the archive")
                .c_str());
}

}  // namespace ddd::app
