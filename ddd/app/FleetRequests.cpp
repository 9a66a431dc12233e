/*
 * Runs the fleet overviews and their CSV exports on worker threads kept in the shell state. A
 * request claims its job's busy flag with an atomic exchange and then calls startWorker, which
 * gives the flag back after the reply or when the start fails. startWorker relies on that claim,
 * since two callers at once would work on the same thread object.
 */
#include "ddd/app/FleetRequests.h"

#include <exception>

#include "ddd/app/FleetOverviews.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"

namespace ddd::app {

namespace {

constexpr const char* kBusy = "{\"ok\":false,\"busy\":true}";

// Holds references into the shell state, so it must not outlive it.
struct JobSlot {
    std::atomic<bool>& busy;
    std::thread& thread;
};

JobSlot slotOf(ShellState& shell, FleetJob job) {
    if (job == FleetJob::deadlines) return {shell.deadlinesBusy, shell.deadlinesThread};
    return {shell.retentionBusy, shell.retentionThread};
}

// Joins the job's previous worker and starts `work` on the slot; on failure clears the flag
// and resolves with `failed`.
void startWorker(JobSlot slot, const FleetResolve& resolve, std::function<std::string()> work,
                 const char* failed) {
    try {
        // A finished worker stays joinable until it is joined, and assigning to a joinable
        // std::thread ends the program.
        if (slot.thread.joinable()) slot.thread.join();
        // The worker outlives the slot, which is local to this call, so it takes the address of
        // the flag itself.
        std::atomic<bool>* busy = &slot.busy;
        slot.thread = std::thread([busy, resolve, work = std::move(work)] {
            resolve(work());
            busy->exchange(false);
        });
    } catch (...) {
        slot.busy.exchange(false);
        resolve(failed);
    }
}

}  // namespace

void requestFleetJson(ShellState& shell, FleetJob job, const FleetResolve& resolve) {
    const bool deadlines = job == FleetJob::deadlines;
    usage::count(deadlines ? usage::kToolDeadlines : usage::kToolRetention);
    const JobSlot slot = slotOf(shell, job);
    if (slot.busy.exchange(true)) {
        resolve(kBusy);
        return;
    }
    startWorker(slot, resolve, deadlines ? fristenJsonReply : retentionJsonReply,
                deadlines ? "{\"ok\":false,\"error\":\"Fristen-Berechnung fehlgeschlagen.\"}"
                          : "{\"ok\":false,\"error\":\"Aufbewahrungs-Berechnung fehlgeschlagen.\"}");
}

void requestFleetCsv(ShellState& shell, FleetJob job, const FleetFolderDialog& chooseFolder,
                     const FleetResolve& resolve) {
    const bool deadlines = job == FleetJob::deadlines;
    usage::count(deadlines ? usage::kExportDeadlinesCsv : usage::kExportRetentionCsv);
    const JobSlot slot = slotOf(shell, job);
    // Only a look, not a claim: the flag stays free while the dialog is open, so another request
    // of this job can start meanwhile. That is why it is claimed with an exchange afterwards.
    if (slot.busy.load()) {
        resolve(kBusy);
        return;
    }
    const std::string folder =
        chooseFolder(deadlines ? "Fristen-CSV: Zielordner wählen"
                               : "Aufbewahrung-CSV: Zielordner wählen",
                     "Hier speichern");
    if (folder.empty()) {
        resolve("null");
        return;
    }
    const std::string uiLang = loadSettings().uiLang;
    if (slot.busy.exchange(true)) {
        resolve(kBusy);
        return;
    }
    startWorker(
        slot, resolve,
        [deadlines, folder, uiLang] {
            return deadlines ? fristenCsvReply(folder, uiLang) : retentionCsvReply(folder, uiLang);
        },
        "{\"ok\":false,\"error\":\"CSV-Export fehlgeschlagen.\"}");
}

}  // namespace ddd::app
