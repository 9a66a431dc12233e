#pragma once

// The driver view's document work: the workbook, the CSV tables, the letter's data and check,
// letters and forms. Each reads and analyses the downloads of the driver on screen, which can take
// long for a large group or a slow network share, so it runs on the document worker and never on
// the window's thread; one runs at a time, and a call meanwhile is answered busy. Dialogs and the
// PDF printer stay on the window's thread: a worker hands those steps over and waits for them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ddd/app/engine/Engine.h"
#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

struct ShellState;

struct DocumentJob {
    // Runs on the worker; its text answers the call.
    std::function<std::string()> work;
    // Runs on the window's thread before the answer (may be empty): settings the result changes.
    std::function<void(std::string&)> beforeResolve;
    // The answer to an exception of the work and to a worker that cannot start.
    std::string failure;
    std::string busyReply = kBusyReply;
};

// True while a document job runs: a handler answers busy before it shows a dialog.
bool documentJobRunning(const ShellState& shell);

// Starts the job on the document worker by the join rule (busy while one runs).
void startDocumentJob(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                      DocumentJob job);

// Runs `step` on the window's thread and waits on the calling worker for the value the step hands
// to its callback. Empty when the window closes first (the step may then never run or never
// answer). `step` must answer every path, exceptions included.
template <class T>
std::optional<T> awaitWindowStep(engine::Engine& engine, const std::atomic<bool>& closing,
                                 std::function<void(std::function<void(T)> answer)> step) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<T> value;
    };
    auto outcome = std::make_shared<Outcome>();
    engine.dispatch([outcome, step = std::move(step)] {
        step([outcome](T value) {
            {
                std::lock_guard lock(outcome->mutex);
                outcome->value = std::move(value);
            }
            outcome->arrived.notify_all();
        });
    });
    std::unique_lock lock(outcome->mutex);
    // The window's close is a flag, not a notification: look at it now and then.
    while (!outcome->value) {
        if (closing.load()) return std::nullopt;
        outcome->arrived.wait_for(lock, std::chrono::milliseconds(100));
    }
    return std::move(outcome->value);
}

}  // namespace ddd::app
