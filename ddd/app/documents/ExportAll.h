#pragma once

// The page call tachoExportAll: two folder dialogs, then the export worker on its own thread,
// whose batch answers the call from the UI thread once every PDF is printed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/documents/ExportAllBatch.h"
#include "ddd/app/settings/SettingsRecord.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// The outlet of the window: gone once the engine's loop has ended; progress and the answer
// through the engine; PDFs through the host, replacing files of an earlier run; closing when the
// flag (the shell's, set at shutdown) is.
BatchOutlet windowOutlet(engine::Engine& engine, ShellHost& host, const std::string& id,
                         const std::atomic<bool>* closing = nullptr);

// The instruction letters of a batch: each driver's letter language as the letter dialog
// would propose it for the card, the company's language first; sender and own texts from the
// settings, dated `letterTime`; marked when a letter language falls back to a standard text.
LetterPageMaker instructionLetterPages(const AppSettings& settings, std::int64_t letterTime);

// The export worker: scans the drivers below `source` with the settings, hands the batch to the
// UI thread and then makes one driver after the other (its analysis and files below `target`),
// never more than a few ahead of the printing; a failure before the hand-over is answered as
// {"ok":false,"error":...} unless the window is gone. Returns when every driver is handed over,
// the batch ended or the outlet says the program closes. `letterPage` makes the letters; without
// one, instructionLetterPages of the settings read after planning and the batch time.
// `toUiThread` runs a task on the UI thread (the engine's dispatch). `runHold` goes to the batch
// and is released when the batch ends (or at once when the worker fails). Before its scan the
// worker owns the target folder (app/shell/FolderRun.h): a target another run owns, in this
// process or another, is answered busy, naming that run, before anything is read or written.
using UiDispatch = std::function<void(std::function<void()>)>;
void runExportWorker(const UiDispatch& toUiThread, BatchOutlet outlet, const std::string& source,
                     const std::string& target, BusyWorkToken token,
                     const LetterPageMaker& letterPage, std::shared_ptr<void> runHold = {});

// Busy while a previous export still plans or prints (before any dialog); null when a dialog is cancelled;
// otherwise the worker starts and its batch answers. A worker that cannot start answers
// sentence::kExportNotStarted as its error.
void exportAllHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                      const ThreadStart& start, const std::string& id);

}  // namespace ddd::app
