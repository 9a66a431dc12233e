/*
 * Supplies the letter calls that need no printing: driver information, default texts and the check
 * whether an instruction is still due. It also adapts the shell's PDF target dialog to the form
 * the letter handlers expect. The check runs as a job on the shell's letter thread, the rest on
 * the calling thread.
 */
#include "ddd/app/LetterBindings.h"

#include "ddd/app/CallArgs.h"
#include "ddd/app/ExportRequests.h"
#include "ddd/app/DriverAnalysis.h"
#include "ddd/app/Letters.h"
#include "ddd/app/LetterRequests.h"
#include "ddd/app/PrintBindings.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/ShellHost.h"
#include "ddd/app/ShellState.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Text.h"

namespace ddd::app {
namespace {

constexpr const char* kNothingNew = "{\"nothingNew\":true}";
constexpr const char* kSomethingNew = "{\"nothingNew\":false}";

}  // namespace

std::string letterInfoReply(const ShellState& shell) {
    try {
        if (shell.currentFile.empty()) return "{\"ok\":false}";
        return letterInfoFromFile(currentAnalysisFiles(shell));
    } catch (...) {
        return "{\"ok\":false}";
    }
}

std::string letterDefaultsReply(const std::string& params) {
    std::string language = stringArg(params, 0);
    if (language.empty()) language = "de";
    return letterDefaultTextsJson(language);
}

// Any doubt is answered with "something new": no open file, a busy slot, or a failure. The page
// hears "nothing new" only after a check that has succeeded.
void letterCheckHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start,
                        const std::string& id, const std::string& params) {
    if (shell.currentFile.empty()) {
        engine.resolve(id, 0, kSomethingNew);
        return;
    }
    JoinedJob job;
    job.slot = &shell.letterThread;
    job.running = &shell.letterBusy;
    job.busyReply = kSomethingNew;
    job.fixedFailure = kSomethingNew;
    job.withMessage = false;
    try {
        // The file list and the month are taken here, on the calling thread, so the job does not
        // read the shell state while it may change.
        job.work = [files = currentAnalysisFiles(shell), monthKey = requestMonthKey(stringArg(params, 0))] {
            if (!instructionCheck(files, monthKey, loadSettings())) return std::string(kSomethingNew);
            // Counted here only when nothing is new; letterPdfHandler counts the same event
            // itself.
            usage::count(usage::kLetterInstruction);
            return std::string(kNothingNew);
        };
    } catch (...) {
        engine.resolve(id, 0, kSomethingNew);
        return;
    }
    startJoinedJob(engine, id, std::move(job), start);
}

ChooseLetterPdfTarget letterPdfChooser(ShellHost& host) {
    return [h = &host](const std::string& baseName) {
        const PdfTarget target = choosePdfTarget(*h, baseName);
        // A cancelled dialog becomes an empty path, which the letter handlers answer with null
        // unless an error is set.
        return LetterPdfTarget{target.cancelled ? std::string() : target.path, target.automatic, target.error};
    };
}

}  // namespace ddd::app
