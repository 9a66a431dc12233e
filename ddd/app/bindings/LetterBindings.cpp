/*
 * Answers the letter dialog's calls: its driver data, the default texts and the check for anything
 * new to instruct. The two calls that analyse the driver's files become document jobs holding a
 * copy of the file list, while the default texts are returned directly. letterPdfChooser adapts
 * the printing calls' target choice to the form the letter requests expect.
 */
#include "ddd/app/bindings/LetterBindings.h"

#include "ddd/app/bindings/DocumentJobs.h"

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/bindings/LetterRequests.h"
#include "ddd/app/bindings/PrintBindings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Text.h"

namespace ddd::app {
namespace {

// Serves for no driver, a busy worker and failures alike, so a check that could not be made does
// not claim that nothing is new.
constexpr const char* kSomethingNew = "{\"nothingNew\":false}";

}  // namespace

void letterInfoHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id) {
    constexpr const char* kNoInfo = "{\"ok\":false}";
    if (shell.currentFile.empty()) return engine.resolve(id, 0, kNoInfo);
    DocumentJob job;
    job.failure = kNoInfo;
    job.work = [files = currentAnalysisFiles(shell)] { return letterInfoFromFile(files); };
    startDocumentJob(engine, shell, start, id, std::move(job));
}

std::string letterDefaultsReply(const std::string& params) {
    std::string language = stringArg(params, 0);
    if (language.empty()) language = "de";
    return letterDefaultTextsJson(language);
}

void letterCheckHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start,
                        const std::string& id, const std::string& params) {
    if (shell.currentFile.empty()) {
        engine.resolve(id, 0, kSomethingNew);
        return;
    }
    DocumentJob job;
    job.busyReply = kSomethingNew;
    job.failure = kSomethingNew;
    try {
        // The month key is worked out while the lambda is being built, not when the job runs, so a
        // bad argument throws here and reaches the catch below.
        job.work = [files = currentAnalysisFiles(shell), monthKey = requestMonthKey(stringArg(params, 0))] {
            const InstructionState state = checkInstructions(files, monthKey, loadSettings());
            // Usage is counted only when the check ends without a letter: no violations, or all of
            // them instructed already.
            if (state.need == LetterNeed::noViolations || state.need == LetterNeed::allInstructed)
                usage::count(usage::kLetterInstruction);
            return instructionStateJson(state);
        };
    } catch (...) {
        engine.resolve(id, 0, kSomethingNew);
        return;
    }
    startDocumentJob(engine, shell, start, id, std::move(job));
}

ChooseLetterPdfTarget letterPdfChooser(ShellHost& host) {
    // The chooser keeps a pointer to the host, which must outlive it.
    return [h = &host](const std::string& baseName) {
        const PdfTarget target = choosePdfTarget(*h, baseName);
        // A cancelled dialog becomes an empty path, whatever path the target carried.
        return LetterPdfTarget{target.cancelled ? std::string() : target.path, target.automatic, target.error};
    };
}

}  // namespace ddd::app
