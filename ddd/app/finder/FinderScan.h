#pragma once

// The finder window's scans: the start of the window, the scan thread that builds a fresh
// index (first showing the archive's last known state and the likely places), the scan end
// with the follow-up scan for what was asked meanwhile, the hand-over of new indexes to the UI
// thread, the live updates from the folder watch and the shutdown.
//
// Every function here that touches the runtime's plain fields runs on the UI thread; the scan
// thread and the watch thread reach the page and the shown index only through dispatched tasks,
// and every such task does nothing once the window is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddd/app/finder/FinderHandover.h"
#include "ddd/app/finder/FinderRuntime.h"

namespace ddd::app {

namespace engine {
class Engine;
}

using ScanEnd = std::function<void(bool finished)>;
using FirstIndex = std::function<void()>;

// {"plate":...,"vin":...,"name":...}
std::string finderPresetJson(const FinderPreset& preset);
// window.__finderWalkProgress&&__finderWalkProgress({"phase":"walk",...})
std::string walkProgressScript(std::uint64_t folders, std::uint64_t files, std::uint64_t tacho);

// Once when the window opens: takes the handed-over folders and preset and starts the first
// scan (or answers the waiting page calls when there is nothing to scan).
void startFinderScans(engine::Engine& engine, FinderRuntime& runtime, const std::vector<std::string>& folders,
                      const FinderPreset& preset, const std::vector<std::string>& flatFolders);
// Starts a scan when none runs: true when its thread started.
bool finderScanAsync(engine::Engine& engine, FinderRuntime& runtime, std::vector<std::string> roots,
                     std::vector<std::string> remember, ScanEnd onEnd, FirstIndex firstIndex);

// Shows a progress script and keeps it for tf_progress; any thread.
void postScanProgress(engine::Engine& engine, FinderRuntime& runtime, std::string script);
// Builds a new index from the live index and hands it to showIndex; scan or watch thread.
void publishLive(engine::Engine& engine, FinderRuntime& runtime, const std::string& why, FirstIndex done);
// Installs the index on the UI thread unless a newer one is shown; any thread.
void showIndex(engine::Engine& engine, FinderRuntime& runtime, std::unique_ptr<finder::DriverIndex> index,
               std::uint64_t generation, bool complete, FirstIndex done);
// Has the page reload its statistics and choice lists. UI thread.
void refreshFinderStats(engine::Engine& engine);
// Marks the first index shown and answers the waiting tf_scanned calls. UI thread.
void answerWaitingStats(engine::Engine& engine, FinderRuntime& runtime);

// A batch of folder changes, on the watch thread.
void liveEvents(engine::Engine& engine, FinderRuntime& runtime, const std::vector<finder::WatchEvent>& batch);
// Walks the remembered folders again after changes may have been lost. UI thread.
void rescanForLostChanges(engine::Engine& engine, FinderRuntime& runtime);

// After the loop: stops the watch, joins the scan and verify threads, logs the check counts.
void stopFinder(FinderRuntime& runtime) noexcept;

// Whether the window still takes page work: the engine runs and the window is not closing.
bool finderWindowOpen(engine::Engine& engine, const FinderRuntime& runtime);

}  // namespace ddd::app
