#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

// The one way the system spreads work over several threads.

namespace ddd {

namespace detail {

// The number of workers for count items: the hardware concurrency (1 when it reports 0),
// lowered to the limit when the limit is not 0; envLimit (the text of DDD_MAX_THREADS, or
// null) replaces maxThreads when it reads as a decimal number of 1 or more the way atoi reads
// it; never more than count, capped at 1048576. 0 for count 0.
std::uint32_t parallelWorkerCount(std::uint64_t count, std::uint32_t maxThreads, unsigned hardware,
                                  const char* envLimit) noexcept;

// The same with the machine's hardware concurrency and DDD_MAX_THREADS read now.
std::uint32_t parallelWorkerCount(std::uint64_t count, std::uint32_t maxThreads) noexcept;

// Worker t runs items t, t + w, t + 2w, ... until the stop flag is set. The first body to
// throw sets the flag and leaves its exception in error; later ones are dropped.
template <class Body>
void parallelWorker(std::uint32_t t, Body& body, std::atomic<bool>& stop, std::exception_ptr& error,
                    std::uint64_t count, std::uint32_t w) {
    try {
        for (std::uint64_t i = t; i < count && !stop.load(); i += w) {
            body(i);
            if (count - i <= w) break;  // i + w would pass count (and might wrap)
        }
    } catch (...) {
        if (!stop.exchange(true)) error = std::current_exception();
    }
}

// The run behind parallelFor with w workers (w >= 2). spawn takes a thread body and returns
// the std::thread running it; when it throws, no further thread is started and the caller runs
// the remaining workers after its own.
template <class Body, class Spawn>
void runParallelWorkers(std::uint64_t count, Body& body, std::uint32_t w, Spawn&& spawn) {
    std::atomic<bool> stop{false};
    std::exception_ptr error;
    std::vector<std::thread> threads;
    threads.reserve(w - 1);
    std::uint32_t started = 1;
    try {
        for (; started < w; ++started) {
            const std::uint32_t t = started;
            threads.push_back(spawn([t, &body, &stop, &error, count, w] {
                parallelWorker(t, body, stop, error, count, w);
            }));
        }
    } catch (...) {
        // The system refused a thread: the caller runs the workers from here on.
    }
    parallelWorker(0, body, stop, error, count, w);
    for (std::uint32_t t = started; t < w; ++t) parallelWorker(t, body, stop, error, count, w);
    for (auto& thread : threads) thread.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace detail

// Runs body(i) once for every i below count, on the calling thread and on threads started for
// this call and joined before it returns. maxThreads 0 means no limit of the caller's own;
// DDD_MAX_THREADS (when it reads as 1 or more) takes its place. With one worker the items run
// in order on the caller and an exception leaves at once; otherwise worker t takes items t,
// t + w, t + 2w, ..., a failure stops the others before their next item, and the first
// exception is rethrown after every thread has joined. A body writes only what belongs to its
// own item. Returns the number of workers the items were divided among (0 for no items).
// Callers that must stay serial at a limit of 1 whatever the environment says use
// forEachItem.
template <class Body>
std::uint32_t parallelFor(std::uint64_t count, Body&& body, std::uint32_t maxThreads = 0) {
    const std::uint32_t w = detail::parallelWorkerCount(count, maxThreads);
    if (w == 0) return 0;
    if (w == 1) {
        for (std::uint64_t i = 0; i < count; ++i) body(i);
        return 1;
    }
    detail::runParallelWorkers(count, body, w,
                               [](auto&& run) { return std::thread(std::move(run)); });
    return w;
}

// parallelFor, except that a limit of 1 always runs every item on the caller in order, whatever
// DDD_MAX_THREADS says: builders promise that a thread limit of 1 starts no thread.
template <class Body>
void forEachItem(std::uint64_t count, std::uint32_t threadLimit, Body&& body) {
    if (threadLimit == 1) {
        for (std::uint64_t i = 0; i < count; ++i) body(i);
        return;
    }
    parallelFor(count, body, threadLimit);
}

}  // namespace ddd
