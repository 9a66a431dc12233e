#include "ddd/app/ShellState.h"

#include <filesystem>
#include <system_error>

#include "ddd/vehicle/VehicleModel.h"

namespace ddd::app {

void ShellState::removeTemporaryFiles() {
    if (temporaryCardFile.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(temporaryCardFile);
    // Only a real folder is entered; a link in its place is left alone. remove() takes away a
    // link named card.ddd itself, never its target, and the folder only when it is then empty.
    if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) {
        fs::remove(folder / "card.ddd", ec);
        fs::remove(folder, ec);
    }
    temporaryCardFile.clear();
}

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
                              &shell.updateThread, &shell.exportAllThread, &shell.cardThread}) {
        if (slot->joinable()) slot->join();
    }
    shell.removeTemporaryFiles();
}

}  // namespace ddd::app
