/*
 * Turns counts reported by worker threads into script calls that run in the page. A worker calls
 * one of the two callbacks built here; the callback first looks at its stop flag, then asks a gate
 * whether this report is due, and only then builds the script and queues it on the engine. The
 * throttle gates walks by time, and a plain call counter gates the archive check. Both callbacks
 * return false to tell the caller to stop.
 */
#include "ddd/app/shell/Progress.h"

#include <chrono>

#include "ddd/app/engine/Engine.h"
#include "ddd/common/Json.h"

namespace ddd::app {

namespace {

constexpr std::int64_t kNsPerMs = 1000000;

}  // namespace

std::string progressScript(std::string_view name, std::string_view argument) {
    std::string script;
    // The fixed pieces add up to 18 characters (7 + 9 + 1 + 1), so 20 covers them and the text is
    // built in one allocation.
    script.reserve(2 * name.size() + argument.size() + 20);
    script.append("window.").append(name).append("&&window.").append(name).append("(");
    script.append(argument).append(")");
    return script;
}

// The script is built before dispatch because both views may be gone by the time the queued task
// runs. Only a pointer to the engine goes along, so the engine must outlive the task.
void postProgress(engine::Engine& engine, std::string_view name, std::string_view argument) {
    engine::Engine* e = &engine;
    engine.dispatch([e, script = progressScript(name, argument)] { e->eval(script); });
}

// With quietMs 500 and repeatMs 100, reports at 0 and 400 ms are dropped, the one at 500 ms posts,
// 550 ms is dropped and 600 ms posts. With quietMs 0 the very first report posts.
bool ProgressThrottle::shouldPost(std::int64_t nowNs, std::int32_t phase) {
    if (!started_) {
        started_ = true;
        firstReportNs_ = nowNs;
    }
    if (nowNs - firstReportNs_ < quietMs_ * kNsPerMs) {
        lastPhase_ = phase;
        return false;
    }
    if (!posted_ || phase != lastPhase_) {
        posted_ = true;
        lastPhase_ = phase;
        lastPostNs_ = nowNs;
        return true;
    }
    if (nowNs - lastPostNs_ >= repeatMs_ * kNsPerMs) {
        lastPostNs_ = nowNs;
        return true;
    }
    return false;
}

std::int64_t progressClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string walkProgressJson(std::string_view phase, std::uint64_t folders, std::uint64_t files,
                             std::uint64_t tacho, std::uint64_t read, std::uint64_t toRead) {
    std::string out = "{\"phase\":" + jsonString(phase);
    out += ",\"folders\":" + std::to_string(folders);
    out += ",\"files\":" + std::to_string(files);
    out += ",\"tacho\":" + std::to_string(tacho);
    out += ",\"read\":" + std::to_string(read);
    out += ",\"toRead\":" + std::to_string(toRead);
    out += '}';
    return out;
}

std::function<bool(const walk::Progress&)> walkPostingProgress(engine::Engine& engine, std::string name,
                                                               const std::atomic<bool>& cancel,
                                                               std::shared_ptr<ProgressThrottle> throttle) {
    engine::Engine* e = &engine;
    const std::atomic<bool>* stop = &cancel;
    // The throttle is shared because std::function may be copied, and the copies must keep one
    // timing state. The cancel flag is held by address and must outlive the callback.
    return [e, name = std::move(name), stop, throttle](const walk::Progress& p) {
        if (stop->load()) return false;
        if (throttle->shouldPost(progressClockNs(), 0)) {
            postProgress(*e, name, walkProgressJson("walk", p.folders, p.files, p.tachoFiles, 0, 0));
        }
        return true;
    };
}

std::function<bool(std::uint64_t, const std::filesystem::path&)> archiveVerifyProgress(engine::Engine& engine,
                                                                                    const std::atomic<bool>& stop) {
    engine::Engine* e = &engine;
    const std::atomic<bool>* flag = &stop;
    auto gate = std::make_shared<ArchiveProgressGate>();
    return [e, flag, gate](std::uint64_t checked, const std::filesystem::path&) {
        if (flag->load()) return false;
        if (gate->next()) postProgress(*e, "__archiveProgress", std::to_string(checked));
        return true;
    };
}

}  // namespace ddd::app
