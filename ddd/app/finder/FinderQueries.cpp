#include "ddd/app/finder/FinderQueries.h"

#include <utility>

#include "ddd/app/engine/Engine.h"

namespace ddd::app {
namespace {

void finderQueryWorker(engine::Engine& engine, FinderRuntime& runtime) {
    for (;;) {
        QueryRequest request;
        {
            std::unique_lock<std::mutex> lock(runtime.queryMutex);
            runtime.queryWake.wait(lock, [&] { return runtime.queryStop || !runtime.queryQueue.empty(); });
            if (runtime.queryStop) return;
            request = std::move(runtime.queryQueue.front());
            runtime.queryQueue.pop_front();
        }
        std::string reply;
        int status = 0;
        try {
            reply = finderQueryAnswer(request);
        } catch (...) {
            status = 1;
            reply = "\"the query failed\"";
        }
        request.index.reset();
        engine::Engine* e = &engine;
        try {
            engine.dispatch([e, id = std::move(request.callId), status, reply = std::move(reply)] {
                e->resolve(id, status, reply);
            });
        } catch (...) {
        }
    }
}

}  // namespace

std::string appendScanningFlag(std::string reply) {
    if (reply.size() < 2 || reply.front() != '{' || reply.back() != '}') return reply;
    reply.pop_back();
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
    QueryRequest request{id, params, speed, runtime.scanning.load(), runtime.index};
    {
        const std::lock_guard<std::mutex> lock(runtime.queryMutex);
        if (runtime.queryStop) return;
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
    try {
        engine.resolve(id, 0, finderQueryAnswer(request));
    } catch (...) {
        engine.resolve(id, 1, "\"the query failed\"");
    }
}

void stopFinderQueries(FinderRuntime& runtime) {
    {
        const std::lock_guard<std::mutex> lock(runtime.queryMutex);
        runtime.queryStop = true;
        runtime.queryQueue.clear();
    }
    runtime.queryWake.notify_all();
    if (runtime.queryThread.joinable()) runtime.queryThread.join();
}

}  // namespace ddd::app
