#pragma once

// The state that the dashboard's page bindings, their workers and the reply tasks share. main
// owns one for the whole run. Thread slots, the current files and the current request are
// touched on the UI thread only; flags and counters are atomics.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ddd/app/shell/AnalysisRequest.h"

namespace ddd::vehicle {
struct VehicleModel;
}

namespace ddd::app {

struct ShellState {
    std::string currentFile;
    std::string startupFile;
    std::thread analysisThread;
    std::thread exportAllThread;
    std::thread deadlinesThread;
    std::thread retentionThread;
    std::thread cardThread;
    std::thread searchThread;
    std::thread sortThread;
    std::thread updateThread;
    std::thread archiveVerifyThread;
    std::thread directoryThread;
    std::thread launcherThread;
    std::thread setupThread;
    // The driver view's document work (workbook, CSV tables, letter data and check, letters and
    // forms), which reads and analyses downloads: one at a time, never on the window's thread.
    std::thread documentThread;
    // The sources listings of printed reports, written one after the other.
    std::thread listingThread;
    std::shared_ptr<vehicle::VehicleModel> currentVehicle;
    std::string currentVehicleFile;
    std::atomic<bool> updateBusy{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> searchCancel{false};
    std::atomic<bool> archiveVerifyStop{false};
    std::atomic<bool> directoryCancel{false};
    std::atomic<bool> directoryBusy{false};
    std::atomic<bool> setupCancel{false};
    std::atomic<bool> setupBusy{false};
    std::mutex setupMutex;
    std::set<std::string> setupFolders;  // under setupMutex
    std::atomic<bool> sortCancel{false};
    // Set while a sorting worker (plan, sort, in-place sort, trash run) runs.
    std::atomic<bool> sortRunning{false};
    // The DDD sync's copy: its own slot and busy flag.
    std::thread syncThread;
    std::atomic<bool> syncBusy{false};
    std::shared_ptr<std::atomic<std::int32_t>> busyWorkCount = std::make_shared<std::atomic<std::int32_t>>(0);
    // The private temporary folder of the last current card read (it holds "card.ddd").
    std::string temporaryCardFile;
    std::atomic<std::int64_t> analysisGeneration{0};
    std::atomic<std::int64_t> cancelledGeneration{0};
    bool currentRequestInvalid = false;
    AnalysisRequest currentRequest;
    std::vector<std::string> finderFolders;
    // Folders the page may name for a save (SaveTargets.h).
    mutable std::mutex saveFoldersMutex;
    std::vector<std::string> saveFolders;  // under saveFoldersMutex
    bool finderFoldersKnown = false;
    std::atomic<bool> deadlinesBusy{false};
    std::atomic<bool> retentionBusy{false};
    std::atomic<bool> documentBusy{false};
    // Set while the export-all worker plans and writes files (not while its PDFs print).
    std::atomic<bool> exportAllBusy{false};
    // Set while the archive verification runs (it has no busy flag): a second call meanwhile
    // is answered busy instead of waiting on the UI thread.
    std::atomic<bool> archiveVerifyRunning{false};
    // Set while the download search runs: a second call meanwhile is answered busy.
    std::atomic<bool> searchRunning{false};

    // Removes the temporary card folder and its "card.ddd", never following a link and never
    // removing anything else; errors are ignored. Empties the path.
    void removeTemporaryFiles();
};

// Marks work during which the program must not be shut down from outside: the counter is one
// higher until the last copy of the token is gone.
using BusyWorkToken = std::shared_ptr<void>;
BusyWorkToken beginBusyWork(ShellState& shell);

// The dashboard's shutdown after the loop, in this order: closing; every analysis stale and
// cancelled; the cancel and stop flags; `beforeJoin` (the usage statistics stop there); every
// worker joined; the temporary card download removed.
void shutDownDashboard(ShellState& shell, const std::function<void()>& beforeJoin);

}  // namespace ddd::app
