/*
 * Answers the page's requests for the fleet overviews by starting background jobs. Each handler
 * picks the job's thread slot, busy flag and failure texts through jobOf, adds the work and passes
 * it all to startJoinedJob, which replies under the request's id. The CSV handler first asks for a
 * folder and can answer without starting a job.
 */
#include "ddd/app/documents/FleetRequests.h"

#include "ddd/app/documents/FleetOverviews.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/report/text/Languages.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

namespace {

// The sentences of a failed job: alone, and as the prefix of an exception's message.
struct FleetFailure {
    const char* alone;
    const char* prefix;
};

// Shared by both CSV exports, whereas the JSON handler chooses its sentences by job.
constexpr FleetFailure kCsvFailed{sentence::kFleetCsvFailed, sentence::kFleetCsvFailedPrefix};

// The job's slot and flag with everything but the work.
JoinedJob jobOf(ShellState& shell, FleetJob job, FleetFailure failed) {
    // Slot and flag point into the shell, which must outlive the job. JSON and CSV requests of one
    // kind get the same pair and so exclude each other.
    JoinedJob joined;
    const bool deadlines = job == FleetJob::deadlines;
    joined.slot = deadlines ? &shell.deadlinesThread : &shell.retentionThread;
    joined.running = deadlines ? &shell.deadlinesBusy : &shell.retentionBusy;
    joined.failurePrefix = failed.prefix;
    joined.fixedFailure = errorReplyJson(failed.alone);
    return joined;
}

}  // namespace

void fleetJsonHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start,
                      const std::string& id, FleetJob job) {
    const bool deadlines = job == FleetJob::deadlines;
    // Counted before any busy test, so refused requests are in the figures too.
    usage::count(deadlines ? usage::kToolDeadlines : usage::kToolRetention);
    JoinedJob joined = jobOf(shell, job,
                             deadlines ? FleetFailure{sentence::kDeadlinesFailed, sentence::kDeadlinesFailedPrefix}
                                       : FleetFailure{sentence::kRetentionFailed, sentence::kRetentionFailedPrefix});
    // The function itself is stored, not its result; the scan runs when the job does.
    joined.work = deadlines ? deadlinesJson : retentionJson;
    startJoinedJob(engine, id, std::move(joined), start);
}

void fleetCsvHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                     const ThreadStart& start, const std::string& id, FleetJob job) {
    const bool deadlines = job == FleetJob::deadlines;
    usage::count(deadlines ? usage::kExportDeadlinesCsv : usage::kExportRetentionCsv);
    JoinedJob joined = jobOf(shell, job, kCsvFailed);
    // This look only spares the user a pointless dialog. It does not claim the flag, so another
    // job may start while the dialog is open, and startJoinedJob has to decide again.
    if (joined.running->load()) {
        engine.resolve(id, 0, kBusyReply);
        return;
    }
    std::string uiLang;
    std::string folder;
    try {
        uiLang = loadSettings().uiLang;
        folder = chooseFolderTranslated(
            [&host](const std::string& title, const std::string& ok) {
                return host.chooseFolder(title, ok);
            },
            uiLang,
            deadlines ? "Fristen-CSV: Zielordner wählen" : "Aufbewahrung-CSV: Zielordner wählen",
            "Hier speichern");
    } catch (const DialogFailed& failure) {
        // A failed dialog brings its own reply, so this handler must stand before the catch-all,
        // which would replace it with the general failure.
        engine.resolve(id, 0, failure.reply());
        return;
    } catch (...) {
        engine.resolve(id, 0, joined.fixedFailure);
        return;
    }
    if (folder.empty()) {
        engine.resolve(id, 0, "null");
        return;
    }
    std::string path;
    {
        // The scope ends with the block; it is needed only while the file name is translated.
        const report::LanguageScope language(uiLang);
        path = fleetCsvPath(folder, deadlines ? "Fristen" : "Aufbewahrung");
    }
    // Everything is captured by value because this handler's locals are gone when the worker runs.
    // The worker opens its own LanguageScope, since the one above has already ended.
    joined.work = [deadlines, path, uiLang] {
        const report::LanguageScope language(uiLang);
        return deadlines ? exportDeadlinesCsv(path) : exportRetentionCsv(path);
    };
    startJoinedJob(engine, id, std::move(joined), start);
}

}  // namespace ddd::app
