/*
 * Runs the download search, the directory and the first-run folder search as joined jobs, and
 * clears the archive. Each handler fills a JoinedJob with pointers to its own thread slot, running
 * flag and cancel flag in ShellState and passes it to startJoinedJob, so the engine and the shell
 * state must outlive the work. Progress callbacks post to the page, and those of the directory and
 * setup jobs return false to stop. What later calls need goes back into ShellState: the finder
 * folders, and the setup folders a later call may name.
 */
#include "ddd/app/bindings/SearchJobs.h"

#include <memory>
#include <mutex>

#include "ddd/app/files/ArchiveActions.h"
#include "ddd/app/search/DriverSearch.h"
#include "ddd/app/finder/FinderLaunch.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/search/SetupPlaces.h"
#include "ddd/app/search/SetupScan.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

constexpr const char* kSearchFailure = "{\"ok\":false}";

// Every phase other than read and save is reported as "walk".
const char* phaseName(std::uint8_t phase) {
    return phase == DirectoryProgress::read ? "read" : phase == DirectoryProgress::save ? "save" : "walk";
}

}  // namespace

void searchHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id) {
    JoinedJob job;
    job.slot = &shell.searchThread;
    job.running = &shell.searchRunning;
    job.cancel = &shell.searchCancel;
    job.work = [progress = walkPostingProgress(engine, "__scanProgress", shell.searchCancel,
                                               std::make_shared<ProgressThrottle>(200, 0))] {
        return driverSearchJson(progress);
    };
    job.failurePrefix = sentence::kSearchFailedPrefix;
    job.fixedFailure = errorReplyJson(sentence::kSearchFailed);
    startJoinedJob(engine, id, std::move(job), start);
}

void directoryHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                      const std::string& params) {
    // A call with "setup" as its argument is left out of the usage count.
    if (stringArg(params, 0) != "setup") usage::count(usage::kToolDriversVehicles);
    // Shared by the work, which fills it, and beforeResolve, which copies it into the shell state.
    // The optional keeps "not determined" apart from a list that is empty.
    auto folders = std::make_shared<std::optional<std::vector<std::string>>>();
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    JoinedJob job;
    job.slot = &shell.directoryThread;
    job.running = &shell.directoryBusy;
    job.cancel = &shell.directoryCancel;
    job.work = [e, s, folders] {
        DirectoryOptions options;
        options.roots = configuredScanRoots(ScanRootsMode::allFolders, {});
        options.threads = 8;
        options.chunk = 256;
        try {
            *folders = finderFoldersOf(*options.roots);
        } catch (...) {
            // A failure here costs only the finder folders: the directory is still built, and
            // beforeResolve leaves the earlier finder folders in place.
            folders->reset();
        }
        auto throttle = std::make_shared<ProgressThrottle>(200, 0);
        return directoryJson(
            [e, s, throttle](const DirectoryProgress& progress) {
                // Checked ahead of the throttle, so a cancel takes effect even on a callback that
                // would post nothing.
                if (s->directoryCancel.load()) return false;
                if (throttle->shouldPost(progressClockNs(), progress.phase))
                    postProgress(*e, "__directoryProgress", directoryProgressJson(progress));
                return true;
            },
            options);
    };
    job.beforeResolve = [s, folders](std::string&) {
        if (!*folders) return;
        s->finderFolders = **folders;
        s->finderFoldersKnown = true;
    };
    job.failurePrefix = "";
    job.fixedFailure = errorReplyJson(sentence::kErrorUnknown);
    startJoinedJob(engine, id, std::move(job), start);
}

std::vector<SetupPlace> defaultSetupPlaces() {
    const AppSettings settings = loadSettings();
    SetupSources sources;
    sources.cardRoots = settings.cardRoots;
    sources.vuRoots = settings.vuRoots;
    sources.syncRoots = settings.syncRoots;
    // Finder folders that count as too large are left out; the card, vehicle and sync roots are
    // taken over unfiltered.
    for (const std::string& folder : settings.finderRoots)
        if (!isTooLargeFolder(folder)) sources.finderRoots.push_back(folder);
    setupPlacesFor(sources, knownUserFolderSlots());
    return setupPlaceList(sources);
}

void setupHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                  const std::string& params) {
    const std::string folder = stringArg(params, 0);
    // A named folder must already be in setupFolders, which the scans below fill with the paths
    // they find, compared as the exact string. An unknown one is answered at once and starts no
    // job. The lock is needed because a running scan inserts into the same set.
    if (!folder.empty()) {
        const std::lock_guard<std::mutex> lock(shell.setupMutex);
        if (shell.setupFolders.count(folder) == 0) {
            engine.resolve(id, 0, kSearchFailure);
            return;
        }
    }
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    JoinedJob job;
    job.slot = &shell.setupThread;
    job.running = &shell.setupBusy;
    job.cancel = &shell.setupCancel;
    job.work = [e, s, folder] {
        // An empty argument scans the default places, a named folder only itself.
        const std::vector<SetupPlace> places =
            folder.empty() ? defaultSetupPlaces() : std::vector<SetupPlace>{SetupPlace{folder, "", false, false}};
        const auto offer = [s](const std::vector<SetupRow>& rows) {
            const std::lock_guard<std::mutex> lock(s->setupMutex);
            for (const SetupRow& row : rows) s->setupFolders.insert(row.path);
        };
        const std::vector<SetupRow> rows = setupScan(
            places,
            [e, s, offer](const std::vector<SetupRow>& found, const SetupProgress& progress) {
                // Registered before the rows are posted, so a page that names one of these folders
                // straight away finds it accepted.
                offer(found);
                // The finished state is not posted, because the reply of the call carries it.
                if (!progress.done) postProgress(*e, "__setupFolders", setupRowsJson(found, progress));
                // Closing the shell stops the scan just as a cancel does.
                return !s->setupCancel.load() && !s->closing.load();
            },
            std::chrono::milliseconds(200));
        offer(rows);
        SetupProgress last;
        last.done = true;
        // Lets the page tell a list cut short from a complete one; the reply has "ok":true in both
        // cases.
        last.cancelled = s->setupCancel.load() || s->closing.load();
        std::string reply = setupRowsJson(rows, last);
        // Position 1 is just behind the opening brace: {"a":1} becomes {"ok":true,"a":1}. The JSON
        // must therefore be an object with at least one member.
        reply.insert(1, "\"ok\":true,");
        return reply;
    };
    job.failurePrefix = "";
    job.fixedFailure = kSearchFailure;
    startJoinedJob(engine, id, std::move(job), start);
}

std::string directoryProgressJson(const DirectoryProgress& progress) {
    std::string json = walkProgressJson(phaseName(progress.phase), progress.foldersWalked, progress.filesSeen,
                                        progress.filesFound, progress.filesDone, progress.filesTotal);
    // Takes off the closing brace so that two members can follow: ..."toRead":9} becomes
    // ..."toRead":9,"drivers":3,"vehicles":2}.
    json.pop_back();
    json += ",\"drivers\":" + std::to_string(progress.drivers) + ",\"vehicles\":" + std::to_string(progress.vehicles) +
            "}";
    return json;
}

std::string archiveClearReply(ShellState& shell) {
    if (shell.archiveVerifyThread.joinable()) {
        // The stop flag must be raised before the join, which would otherwise wait for the whole
        // check. Joining first keeps the check from reading the archive while it is being cleared;
        // the caller blocks until the thread ends.
        shell.archiveVerifyStop.exchange(true);
        shell.archiveVerifyThread.join();
    }
    // A clearing that left something behind says so instead of answering success.
    return clearArchive();
}

}  // namespace ddd::app
