/*
 * Handles the end of life of the shared dashboard state: counting work in progress, stopping and
 * joining the workers, and deleting the temporary card file.
 */
#include "ddd/app/shell/ShellState.h"

#include "ddd/app/shell/TempCardFiles.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::app {

void ShellState::removeTemporaryFiles() {
    if (temporaryCardFile.empty()) return;
    removeTempCardFolder(temporaryCardFile);
    temporaryCardFile.clear();
}

// The token holds a null pointer and exists only for its deleter, so testing it as a bool gives
// false. The deleter owns a share of the counter, so a token may outlive the ShellState.
BusyWorkToken beginBusyWork(ShellState& shell) {
    auto counter = shell.busyWorkCount;
    counter->fetch_add(1);
    try {
        return BusyWorkToken(nullptr, [counter](void*) { counter->fetch_sub(1); });
    } catch (...) {
        counter->fetch_sub(1);
        throw;
    }
}

void shutDownDashboard(ShellState& shell, const std::function<void()>& beforeJoin) {
    shell.closing = true;
    // Both values move to a fresh number: from generation 7 both become 8, so work started as 7 is
    // out of date.
    shell.cancelledGeneration = ++shell.analysisGeneration;
    shell.searchCancel = true;
    shell.sortCancel = true;
    shell.directoryCancel = true;
    shell.setupCancel = true;
    shell.archiveVerifyStop = true;
    if (beforeJoin) beforeJoin();
    for (std::thread* slot : {&shell.analysisThread, &shell.searchThread, &shell.sortThread,
                              &shell.archiveVerifyThread, &shell.directoryThread, &shell.launcherThread,
                              &shell.setupThread, &shell.deadlinesThread, &shell.retentionThread,
                              &shell.updateThread, &shell.exportAllThread, &shell.cardThread,
                              &shell.syncThread, &shell.documentThread, &shell.listingThread}) {
        // Slots that were never started are not joinable, and join would throw on them.
        if (slot->joinable()) slot->join();
    }
    shell.removeTemporaryFiles();
}

}  // namespace ddd::app
