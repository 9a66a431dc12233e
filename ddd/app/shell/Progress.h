#pragma once

// Progress of long jobs to the page: the one script form of a progress call, the time gate that
// keeps a worker from flooding the UI thread, and the walk progress object that the dashboard
// and the finder show.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ddd/walk/Walk.h"

namespace ddd::app {

namespace engine {
class Engine;
}

// "window.NAME&&window.NAME(ARG)": does nothing when the page has no such function. `argument`
// must be a complete JavaScript value (JSON object, number or string literal).
std::string progressScript(std::string_view name, std::string_view argument);

// Posts the script to the UI thread through dispatch, where it is evaluated in the page. Any
// thread; posts every time it is called.
void postProgress(engine::Engine& engine, std::string_view name, std::string_view argument);

// The time gate of one progress stream, used by the one worker that owns it. A report that is
// not posted is dropped: the page sees the next report that passes.
class ProgressThrottle {
  public:
    ProgressThrottle(std::int64_t repeatMs, std::int64_t quietMs) : repeatMs_(repeatMs), quietMs_(quietMs) {}

    // True when the caller should post now. Nothing during the quiet period after the first
    // report; then the first report at once, a change of phase at once, otherwise at most one
    // post per repeat interval.
    bool shouldPost(std::int64_t nowNs, std::int32_t phase);

  private:
    std::int64_t repeatMs_;
    std::int64_t quietMs_;
    std::int64_t firstReportNs_ = 0;
    std::int64_t lastPostNs_ = 0;
    std::int32_t lastPhase_ = 0;
    bool started_ = false;
    bool posted_ = false;
};

// The clock the throttles are read with, in nanoseconds.
std::int64_t progressClockNs();

// {"phase":P,"folders":N,"files":N,"tacho":N,"read":N,"toRead":N}
std::string walkProgressJson(std::string_view phase, std::uint64_t folders, std::uint64_t files,
                             std::uint64_t tacho, std::uint64_t read, std::uint64_t toRead);

// The walk callback of a job with a cancel flag ("__scanProgress" of the download search): false
// once the flag is set; else posts walkProgressJson("walk", ...) to the page function `name`
// through the throttle (phase 0).
std::function<bool(const walk::Progress&)> walkPostingProgress(engine::Engine& engine, std::string name,
                                                               const std::atomic<bool>& cancel,
                                                               std::shared_ptr<ProgressThrottle> throttle);

// The gate of the archive verification: every 64th entry posts.
class ArchiveProgressGate {
  public:
    bool next() { return ++calls_ % kEvery == 0; }

  private:
    static constexpr std::uint64_t kEvery = 64;
    std::uint64_t calls_ = 0;
};

// The per-entry callback of the archive verification ("__archiveProgress" with the number of
// entries already checked, every 64th entry); false once `stop` is set.
std::function<bool(std::uint64_t checked, const std::filesystem::path& entry)> archiveVerifyProgress(
    engine::Engine& engine, const std::atomic<bool>& stop);

}  // namespace ddd::app
