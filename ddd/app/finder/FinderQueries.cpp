/*
 * Answers page queries on one worker thread that is fed through a mutex-guarded queue and started
 * by the first request. Each request holds its own shared reference to the index shown when it was
 * asked, so the window can swap indexes while an answer is being built. Results go back to the UI
 * thread through engine.dispatch. A request with an empty call id carries just an index to be
 * freed on the worker.
 */
#include "ddd/app/finder/FinderQueries.h"

#include <utility>

#include "ddd/app/engine/Engine.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/report/text/Languages.h"

namespace ddd::app {
namespace {

// Builds the report of the request and hands it to the host on the UI thread; a report that
// cannot be built is answered false, as a PDF that was not written.
void answerReport(engine::Engine& engine, QueryRequest& request) {
    std::string html;
    bool built = true;
    try {
        const report::LanguageScope scope(request.reportLanguage);
        html = request.index->reportHtml(request.params);
    } catch (...) {
        built = false;
    }
    // The index is let go before the dispatch: if this was its last holder, the long freeing
    // happens on this thread and not in the UI task.
    request.index.reset();
    engine::Engine* e = &engine;
    // The texts are moved into the task because the request lives in the worker's loop and may be
    // gone when the task runs.
    engine.dispatch([e, host = request.reportHost, id = std::move(request.callId), html = std::move(html),
                     path = std::move(request.reportPath), built] {
        if (built) {
            host->renderReportPdfAsync(id, html, path, true);
        } else {
            e->resolve(id, 1, "false");
        }
    });
}

// Answers one request from the thread it runs on; the answer reaches the page on the UI thread.
void answerRequest(engine::Engine& engine, QueryRequest& request) {
    if (request.callId.empty()) {
        request.index.reset();  // a retired index: nothing to answer
        return;
    }
    if (request.reportHost != nullptr) {
        answerReport(engine, request);
        return;
    }
    std::string reply;
    int status = 0;
    try {
        reply = finderQueryAnswer(request);
    } catch (...) {
        status = 1;
        // The reply is JSON text in the failure case too, hence the inner quotes.
        reply = "\"the query failed\"";
    }
    request.index.reset();
    engine::Engine* e = &engine;
    engine.dispatch([e, id = std::move(request.callId), status, reply = std::move(reply)] {
        e->resolve(id, status, reply);
    });
}

void finderQueryWorker(engine::Engine& engine, FinderRuntime& runtime) {
    for (;;) {
        QueryRequest request;
        {
            std::unique_lock<std::mutex> lock(runtime.queryMutex);
            // The condition is tested under the lock before sleeping, so a request pushed before
            // this wait is not missed. Stop wins over waiting requests.
            runtime.queryWake.wait(lock, [&] { return runtime.queryStop || !runtime.queryQueue.empty(); });
            if (runtime.queryStop) return;
            request = std::move(runtime.queryQueue.front());
            runtime.queryQueue.pop_front();
        }
        // The lock is released by now, so the UI thread can queue more during a long query. An
        // exception leaving the thread function would end the process, so it stops here.
        try {
            answerRequest(engine, request);
        } catch (...) {
        }
    }
}

// Hands the request to the query thread, started on first use; without a thread it is answered
// here.
void queueQuery(engine::Engine& engine, FinderRuntime& runtime, QueryRequest request) {
    {
        const std::lock_guard<std::mutex> lock(runtime.queryMutex);
        if (runtime.queryStop) return;
        // Not joinable means not started yet, or that the last start failed. A new worker blocks
        // on the mutex held here until the request is in the queue.
        if (!runtime.queryThread.joinable()) {
            engine::Engine* e = &engine;
            FinderRuntime* r = &runtime;
            try {
                runtime.queryThread = runtime.startThread([e, r] { finderQueryWorker(*e, *r); });
            } catch (...) {
                // No thread: this query is answered here, the next one tries again.
                runtime.queryThread = std::thread();
            }
        }
        if (runtime.queryThread.joinable()) {
            runtime.queryQueue.push_back(std::move(request));
            runtime.queryWake.notify_one();
            return;
        }
    }
    // Reached when no thread could be made. The lock is gone, so the query runs on the caller's
    // thread without blocking the queue.
    answerRequest(engine, request);
}

}  // namespace

std::string appendScanningFlag(std::string reply) {
    if (reply.size() < 2 || reply.front() != '{' || reply.back() != '}') return reply;
    reply.pop_back();
    // Looks back over blanks to tell an empty object from a filled one: {"a":1} becomes
    // {"a":1,"scanning":true}, while { } becomes { "scanning":true} without a comma.
    std::size_t at = reply.size();
    while (at > 0 && (reply[at - 1] == ' ' || reply[at - 1] == '\t' || reply[at - 1] == '\r' || reply[at - 1] == '\n'))
        --at;
    reply += (at > 0 && reply[at - 1] == '{') ? "\"scanning\":true}" : ",\"scanning\":true}";
    return reply;
}

std::string finderQueryAnswer(const QueryRequest& request) {
    if (request.speed) return request.index->speedSeriesJson(request.params);
    std::string reply = request.index->queryJson(request.params);
    return request.scanning ? appendScanningFlag(std::move(reply)) : reply;
}

void finderQueryRequest(engine::Engine& engine, FinderRuntime& runtime, const std::string& id,
                        const std::string& params, bool speed) {
    QueryRequest request;
    request.callId = id;
    request.params = params;
    request.speed = speed;
    request.scanning = runtime.scanning.load();
    request.index = runtime.index;
    queueQuery(engine, runtime, std::move(request));
}

void finderReportRequest(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host, const std::string& id,
                         const std::string& params, const std::string& path, const std::string& language) {
    QueryRequest request;
    request.callId = id;
    request.params = params;
    request.index = runtime.index;
    request.reportHost = &host;
    request.reportPath = path;
    request.reportLanguage = language;
    queueQuery(engine, runtime, std::move(request));
}

void retireFinderIndex(engine::Engine& engine, FinderRuntime& runtime,
                       std::shared_ptr<const finder::DriverIndex> index) {
    if (!index || (index->trips.empty() && index->files.empty())) return;
    QueryRequest request;
    request.index = std::move(index);
    queueQuery(engine, runtime, std::move(request));
}

void stopFinderQueries(FinderRuntime& runtime) {
    {
        // The lock must be released before the join, because the worker needs the mutex to wake
        // and see the stop flag.
        const std::lock_guard<std::mutex> lock(runtime.queryMutex);
        runtime.queryStop = true;
        runtime.queryQueue.clear();
    }
    runtime.queryWake.notify_all();
    if (runtime.queryThread.joinable()) runtime.queryThread.join();
}

}  // namespace ddd::app
