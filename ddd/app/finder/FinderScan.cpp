/*
 * Runs a window's folder scans and keeps its index up to date between them. finderScanAsync claims
 * the scanning flag on the UI thread, sets up the live index and folder watch and starts the scan
 * thread. That thread can first show the archive's last known state and the likely places, then
 * walks the folders and hands a ScanOutcome to endScan on the UI thread, which swaps the index in
 * and starts what was queued meanwhile. Watch events go through liveEvents and publishLive
 * instead. Threads and tasks hold plain pointers to the runtime, so stopFinder has to run before
 * it is destroyed.
 */
#include "ddd/app/finder/FinderScan.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/finder/FinderQueries.h"
#include "ddd/app/finder/FinderVerify.h"
#include "ddd/app/settings/FolderOnce.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/search/SetupPlaces.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/archive/Replace.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/finder/ArchiveUpkeep.h"
#include "ddd/platform/FileStatus.h"

namespace ddd::app {
namespace {

// The scripts test for the page's function before calling it, so a page that has not defined it
// yet ignores the call.
constexpr const char* kProgressDone = "window.__finderProgress&&__finderProgress(1,1,'')";
constexpr const char* kIndexChanged = "window.__finderIndexChanged&&__finderIndexChanged()";
constexpr const char* kStatsRefresh =
    "(async function(){try{applyStats(await DeruzOvodud.stats());await loadOptions();}catch(e){}})();";
// Nanoseconds. heartbeat returns while the gap is at most this value, so a line is due from
// exactly 30,000,000,000 ns, or 30 s, on.
constexpr std::int64_t kHeartbeatNs = 29999999999;
// The shortest gap, in nanoseconds, between two showings in likelyStep, except for the one after
// its last folder.
constexpr std::int64_t kLikelyShowNs = 500000000;

using Clock = std::chrono::steady_clock;

// The steady clock is used because durations must not jump when the system time is set.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string msSince(std::int64_t startNs) { return std::to_string((nowNs() - startNs) / 1000000); }

void diag(const std::string& text) { logDiag(text.c_str()); }

// The card, vehicle-unit and finder folders of the settings, as stored.
std::vector<std::string> configuredFolders(const AppSettings& settings) {
    // Repeated and nested folders are kept; the lists are simply joined in the order card,
    // vehicle-unit, finder.
    std::vector<std::string> folders = settings.cardRoots;
    folders.insert(folders.end(), settings.vuRoots.begin(), settings.vuRoots.end());
    folders.insert(folders.end(), settings.finderRoots.begin(), settings.finderRoots.end());
    return folders;
}

// The folder's last write in whole seconds, 0 when its status cannot be read.
std::int64_t folderWriteTime(const std::string& path) {
    platform::FileStatus status;
    if (platform::statPath(path, status) != 0) return 0;
    return status.writeSeconds;
}

// What the scan thread hands to the scan end.
struct ScanOutcome {
    engine::Engine* engine = nullptr;
    FinderRuntime* runtime = nullptr;
    // What the walk itself read. endScan shows it when the live index could not deliver
    // `published`.
    std::unique_ptr<finder::DriverIndex> scanIndex;
    std::unique_ptr<finder::DriverIndex> published;
    // The live index's generation of `published`, 0 when there is none.
    std::uint64_t generation = 0;
    bool finished = false;
    std::string resultScript;
    std::vector<std::string> remember;
    ScanEnd onEnd;
};

struct ScanJob {
    engine::Engine* engine = nullptr;
    FinderRuntime* runtime = nullptr;
    // The job owns copies of its folder lists, so the scan thread does not read the runtime's
    // lists, which belong to the UI thread.
    std::vector<std::string> roots;
    std::vector<std::string> flat;
    std::vector<std::string> remember;
    ScanEnd onEnd;
    // Set for the scan of the window's start. Its presence also switches on the two early steps,
    // seedStep and likelyStep.
    FirstIndex firstIndex;
};

// The running totals and clocks of one scan, used on the scan thread only.
struct ScanClock {
    // Must stay declared before lastHeartbeat, which is initialised from it.
    std::int64_t start = nowNs();
    std::int64_t lastHeartbeat = start;
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t tacho = 0;

    void heartbeat(const char* phase, const std::string& detail) {
        const std::int64_t now = nowNs();
        if (now - lastHeartbeat <= kHeartbeatNs) return;
        lastHeartbeat = now;
        diag("finder scan: still " + std::string(phase) + ", " + detail + ", " + msSince(start) + " ms after the start");
    }
};

// Facts summed over the walked folders.
struct ScanSums {
    std::int64_t files = 0, read = 0, fromArchive = 0, unreadable = 0, foldersUnreadable = 0, rootsUnreadable = 0;
    std::int64_t withoutArchive = 0, saveFailed = 0;
    std::int64_t notIn = 0, spelled = 0, changed = 0, unlabelled = 0, unreadableFacts = 0;
    std::int64_t entriesAtStart = 0;
    std::int64_t removed = 0;
    std::string archiveProblem;
    bool entriesKnown = false;
    bool archiveUnreadable = false;
    bool incomplete = false;
    std::vector<std::string> namesNotText;
    std::vector<std::string> foldersNotText;

    // Adds the facts of one finished folder. Counts are summed, while flags such as `incomplete`
    // stay set once a folder has raised them.
    void add(const finder::ScanFacts& f) {
        files += f.filesFound;
        read += f.filesRead;
        fromArchive += f.filesFromArchive;
        unreadable += f.filesUnreadable;
        foldersUnreadable += f.foldersUnreadable;
        if (f.lastRootUnreadable) ++rootsUnreadable;
        if (f.readWithoutArchive) ++withoutArchive;
        if (f.archiveSaveFailed) ++saveFailed;
        notIn += f.notInArchive;
        spelled += f.spelledOtherwise;
        changed += f.changedSince;
        unlabelled += f.withoutLabel;
        unreadableFacts += f.unreadableFacts;
        // Taken from the first folder alone: by the second one the archive may already hold
        // entries stored by this scan, and the log line tells the count as the scan began.
        if (!entriesKnown) {
            entriesKnown = true;
            entriesAtStart = f.archiveEntriesAtStart;
        }
        if (f.archiveUnreadable) archiveUnreadable = true;
        if (archiveProblem.empty()) archiveProblem = f.archiveProblem;
        removed += f.archiveRemoved;
        if (!f.walkComplete) incomplete = true;
        // A download passed over for its name is missing from what the window finds.
        if (!f.namesNotText.empty() || !f.foldersNotText.empty()) incomplete = true;
        namesNotText.insert(namesNotText.end(), f.namesNotText.begin(), f.namesNotText.end());
        foldersNotText.insert(foldersNotText.end(), f.foldersNotText.begin(), f.foldersNotText.end());
    }
};

// Shows what the archive already knows about the job's folders, so the window has something to
// search before the walk. Recording starts before the archive is read and adoptScan comes after
// it, since the folder watch may send events to the same live index in between.
void seedStep(ScanJob& job, ScanClock& clock, archive::FileArchive& store) {
    FinderRuntime& runtime = *job.runtime;
    runtime.liveIndex->startRecording();
    auto seed = std::make_unique<finder::DriverIndex>();
    std::int32_t entries = 0;
    const std::int32_t seeded = seed->seedFromArchive(store, job.roots, job.flat, &entries);
    const std::uint64_t generation = runtime.liveIndex->adoptScan(seed->files, false);
    diag("finder seed: " + std::to_string(seeded) + " files, " + std::to_string(seed->trips.size()) +
        " trips from the archive, " + msSince(clock.start) + " ms; the archive holds " + std::to_string(entries) +
        " entries, " + std::to_string(job.roots.size()) + " folders asked for, " + std::to_string(job.flat.size()) +
        " without subfolders");
    // With nothing in the archive no index is shown and firstIndex is not called; the page is
    // served by a later step or by the scan's end.
    if (seeded <= 0) return;
    // With generation 0 the seed is not shown as it stands; publishLive builds an index from the
    // live index's present state instead.
    if (generation != 0) {
        showIndex(*job.engine, runtime, std::move(seed), generation, false, job.firstIndex);
    } else {
        publishLive(*job.engine, runtime, "the last known state", job.firstIndex);
    }
}

// Looks at folders where downloads are likely before the full walk, one at a time, and shows the
// index in between as files turn up. The candidates are just hints: finder::likelyLooks picks the
// folders from them, the flat folders and the known file paths.
void likelyStep(ScanJob& job, ScanClock& clock) {
    FinderRuntime& runtime = *job.runtime;
    const std::int64_t likelyStart = nowNs();
    const AppSettings settings = loadSettings();
    std::vector<std::string> candidates = configuredFolders(settings);
    candidates.insert(candidates.end(), settings.syncRoots.begin(), settings.syncRoots.end());
    for (std::string& folder : knownUserFolders()) candidates.push_back(std::move(folder));
    const std::vector<finder::FolderLook> looks = finder::likelyLooks(
        *runtime.liveIndex, job.flat, candidates, runtime.liveIndex->filePaths(), folderWriteTime);
    diag("finder likely: " + std::to_string(looks.size()) + " folders to look at first, " + msSince(clock.start) +
        " ms after the start");
    ProgressThrottle throttle(200, 0);
    // Starts one second in the past, more than the half second of kLikelyShowNs, so the first
    // change is shown without delay.
    std::int64_t lastShow = likelyStart - 1000000000;
    std::uint64_t looked = 0;
    std::uint64_t shown = 0;
    bool changed = false;
    for (std::size_t i = 0; i < looks.size() && !runtime.stopping.load(); ++i) {
        walk::Progress seen;
        const walk::ProgressCallback progress = [&](const walk::Progress& p) {
            seen = p;
            // `seen` outlives this callback, so the pointer to the folder's name is not kept.
            seen.folder = nullptr;
            clock.heartbeat("looking at the likely places",
                            std::to_string(clock.folders + p.folders) + " folders and " +
                                std::to_string(clock.files + p.files) + " files so far");
            if (throttle.shouldPost(progressClockNs(), 0))
                postScanProgress(*job.engine, runtime,
                                 walkProgressScript(clock.folders + p.folders, clock.files + p.files,
                                                    clock.tacho + p.tachoFiles));
            return true;
        };
        if (runtime.liveIndex->look({looks[i]}, &runtime.stopping, progress)) changed = true;
        // A look that reported no folder still counts as one, so three such looks raise the total
        // by 3.
        clock.folders += seen.folders == 0 ? 1 : seen.folders;
        clock.files += seen.files;
        clock.tacho += seen.tachoFiles;
        ++looked;
        const std::int64_t now = nowNs();
        // Changes are gathered between showings. If one is shown at 0 ms, another at 200 ms waits,
        // and the next look ending at 600 ms shows both it and anything found since. The last
        // folder does not wait.
        if (changed && (i + 1 == looks.size() || now - lastShow >= kLikelyShowNs)) {
            publishLive(*job.engine, runtime, "the likely places", job.firstIndex);
            ++shown;
            changed = false;
            // The clock is read again because publishing takes time, which must not count towards
            // the gap.
            lastShow = nowNs();
        }
    }
    const bool saved = runtime.liveIndex->saveArchive();
    diag("finder likely: " + std::to_string(looked) + " folders looked at, " + std::to_string(shown) +
        " times shown, " + msSince(likelyStart) + " ms" +
        (saved ? std::string() : ", the archive could not be saved (system code " +
                                     std::to_string(archive::lastSaveError()) + ")"));
}

void endScan(std::shared_ptr<ScanOutcome> outcome);

// Writes what the scan stored in the archive (also after a cancel or a failure: nothing read is
// lost) and lets the sections go. It runs after the index was handed to the window, so the
// index does not wait for the disk; a next scan and the window's close wait for this thread.
void saveAfterShowing() noexcept {
    // This is the scan thread's last step and the function is noexcept, so an exception that got
    // out would end the process.
    try {
        archive::FileArchive& store = archive::fileArchive();
        const std::int64_t start = nowNs();
        const bool saved = finder::saveScanSections(store);
        diag("finder archive: written after the index, " + msSince(start) + " ms" +
             (saved ? std::string() : ", could not be saved (system code " +
                                          std::to_string(archive::lastSaveError()) + ")"));
        for (const char* name : {"finder", "corpus", "sort"}) store.evict(name);
    } catch (...) {
        diag("finder archive: could not be written after the index");
    }
}

// The whole life of a scan thread: the early steps when firstIndex is set, the walk, the log and
// the hand-over to the live index, the dispatch of endScan, and last the writing of the archive. A
// stop or an exception just clears `finished`. The dispatch is tried in those cases too, because
// endScan is what clears the scanning flag and calls onEnd.
void scanThreadBody(ScanJob job) {
    FinderRuntime& runtime = *job.runtime;
    engine::Engine& engine = *job.engine;
    ScanClock clock;
    auto outcome = std::make_shared<ScanOutcome>();
    outcome->engine = job.engine;
    outcome->runtime = job.runtime;
    outcome->scanIndex = std::make_unique<finder::DriverIndex>();
    finder::DriverIndex& scanIndex = *outcome->scanIndex;
    bool finished = true;
    ScanSums sums;
    std::int64_t walkNs = 0;
    try {
        archive::FileArchive& store = archive::fileArchive();
        if (job.firstIndex && !runtime.stopping.load()) seedStep(job, clock, store);
        if (job.firstIndex && !runtime.stopping.load()) likelyStep(job, clock);

        // Begins anew for the full walk, ahead of the first folder; it is ended below by adoptScan
        // for a finished scan or by stopRecording for one that is not kept.
        runtime.liveIndex->startRecording();
        const AppSettings settings = loadSettings();
        finder::FinderWalkOptions rootOptions;
        rootOptions.otherRoots = configuredFolders(settings);
        rootOptions.maintainArchive = true;
        // The sections are written once the index is on its way to the window (saveAfterShowing).
        rootOptions.saveSections = false;
        walk::Progress folderProgress;
        ProgressThrottle throttle(200, 0);
        rootOptions.walkProgress = [&](const walk::Progress& p) {
            // Returning false cancels the walk; the loop below learns of it from
            // scanFacts.walkCancelled.
            if (runtime.stopping.load()) return false;
            folderProgress = p;
            folderProgress.folder = nullptr;
            clock.heartbeat("walking", std::to_string(clock.folders + p.folders) + " folders and " +
                                           std::to_string(clock.files + p.files) + " files so far");
            if (throttle.shouldPost(progressClockNs(), 0))
                postScanProgress(engine, runtime,
                                 walkProgressScript(clock.folders + p.folders, clock.files + p.files,
                                                    clock.tacho + p.tachoFiles));
            return true;
        };
        // The copy brings the progress callback along, so flat folders report and stop in the same
        // way as roots.
        finder::FinderWalkOptions flatOptions = rootOptions;
        flatOptions.recursive = false;

        std::int64_t folderStart = 0;
        bool firstReport = true;
        std::int32_t lastPercent = -1;
        const finder::ReadProgress readProgress = [&](std::int32_t done, std::int32_t all) {
            // A folder's first read report marks the end of its walk, so the time since
            // folderStart goes to walkNs once per folder.
            if (firstReport) {
                firstReport = false;
                walkNs += nowNs() - folderStart;
            }
            if (runtime.stopping.load()) return false;
            clock.heartbeat("reading", std::to_string(done) + " of " + std::to_string(all) + " steps done");
            // The product is formed in 64 bits: 30,000,000 steps times 100 is 3,000,000,000,
            // beyond a 32-bit integer. With nothing to read the result is 100.
            const std::int32_t percent =
                all <= 0 ? 100 : static_cast<std::int32_t>(static_cast<std::int64_t>(done) * 100 / all);
            // Posts when the whole percent changes. Of 1000 steps, 1 to 9 are all 0 percent and
            // cause one post; step 10 causes the next.
            if (percent != lastPercent) {
                lastPercent = percent;
                postScanProgress(engine, runtime,
                                 "window.__finderProgress&&__finderProgress(" + std::to_string(done) + "," +
                                     std::to_string(all) + ",'')");
            }
            return true;
        };

        const std::size_t walkCount = job.roots.size() + job.flat.size();
        diag("finder scan: the walk of " + std::to_string(walkCount) + " folders begins, " + msSince(clock.start) +
            " ms after the start");
        for (std::size_t i = 0; i < walkCount; ++i) {
            if (runtime.stopping.load()) {
                finished = false;
                break;
            }
            // One index runs over both lists, roots first. With 2 roots and 3 flat folders, i = 3
            // is flat[1].
            const bool isRoot = i < job.roots.size();
            const std::string& folder = isRoot ? job.roots[i] : job.flat[i - job.roots.size()];
            folderStart = nowNs();
            firstReport = true;
            // Reset for each folder because its totals are added to the clock below; leftovers
            // would be counted twice for a folder that reports nothing.
            folderProgress = walk::Progress{};
            scanIndex.scanFolder(folder, readProgress, &store, isRoot ? rootOptions : flatOptions);
            clock.folders += folderProgress.folders;
            clock.files += folderProgress.files;
            clock.tacho += folderProgress.tachoFiles;
            // Leaves before sums.add, so the logged sums cover completed folders.
            if (scanIndex.scanFacts.walkCancelled) {
                finished = false;
                break;
            }
            sums.add(scanIndex.scanFacts);
        }
    } catch (...) {
        // A scan that cannot go on keeps nothing; the window stays as it was.
        finished = false;
    }

    try {
        diag("finder scan: " + std::to_string(job.roots.size()) + " folders, " + std::to_string(job.flat.size()) +
            " without subfolders, " + std::to_string(sums.files) + " files, " + std::to_string(sums.read) + " read, " +
            std::to_string(sums.fromArchive) + " from archive, " + std::to_string(sums.unreadable) + " unreadable, " +
            std::to_string(sums.foldersUnreadable) + " folders unreadable, " +
            (sums.incomplete ? "incomplete" : "complete") + (finished ? "" : ", not kept") +
            (sums.withoutArchive != 0 ? ", " + std::to_string(sums.withoutArchive) + " read without the archive"
                                      : std::string()) +
            (sums.saveFailed != 0 ? ", the archive could not be saved (system code " +
                                        std::to_string(archive::lastSaveError()) + ")"
                                  : std::string()) +
            ", walk " + std::to_string(walkNs / 1000000) + " ms, " + msSince(clock.start) + " ms in all");
        diag("finder archive: " + std::to_string(sums.entriesAtStart) + " entries as the scan began" +
            (sums.archiveUnreadable ? " (its file was there but could not be used: " + sums.archiveProblem +
                                          "; rebuilt from this scan)"
                                    : std::string()) +
            ", not taken from it: " + std::to_string(sums.notIn) + " not in it (" + std::to_string(sums.spelled) +
            " of them spelled otherwise there), " + std::to_string(sums.changed) + " changed since, " +
            std::to_string(sums.unlabelled) + " without a label, " + std::to_string(sums.unreadableFacts) +
            " with facts that could not be read; " + std::to_string(sums.removed) + " entries of deleted files removed");
        outcome->resultScript = "window.__finderScanResult&&__finderScanResult({\"foldersUnreadable\":" +
                                std::to_string(sums.foldersUnreadable) + ",\"rootsUnreadable\":" +
                                std::to_string(sums.rootsUnreadable) +
                                ",\"incomplete\":" + (sums.incomplete ? "true" : "false") +
                                ",\"namesNotText\":" + jsonStringArray(sums.namesNotText) +
                                ",\"foldersNotText\":" + jsonStringArray(sums.foldersNotText) + "})";
        if (finished) {
            // The live index takes over the walked files first, so that the index published next
            // contains them.
            runtime.liveIndex->adoptScan(scanIndex.files, true);
            bool complete = false;
            try {
                outcome->published = runtime.liveIndex->publish(outcome->generation, complete);
            } catch (...) {
                // Not a failure of the scan: without `published`, endScan shows the walk's own
                // index.
                outcome->published.reset();
            }
            if (!outcome->published) outcome->generation = 0;
        } else {
            runtime.liveIndex->stopRecording();
        }
        // Runs on this thread and for a finished scan only. An exception from it ends in the catch
        // below, and the scan then counts as not finished.
        if (finished && !job.remember.empty() && runtime.rememberRoots) runtime.rememberRoots(job.remember);
    } catch (...) {
        finished = false;
    }
    outcome->finished = finished;
    outcome->remember = std::move(job.remember);
    outcome->onEnd = std::move(job.onEnd);
    try {
        engine.dispatch([outcome] { endScan(outcome); });
    } catch (...) {
    }
    saveAfterShowing();
}

void runQueuedScan(engine::Engine& engine, FinderRuntime& runtime);

// The UI-thread end of a scan: picks the index to show, tells the page, calls onEnd and starts
// what was asked for meanwhile.
void endScan(std::shared_ptr<ScanOutcome> outcome) {
    engine::Engine& engine = *outcome->engine;
    FinderRuntime& runtime = *outcome->runtime;
    // Has to be cleared before runQueuedScan below, which starts nothing while the flag is set.
    runtime.scanning.exchange(false);
    runtime.scanRoots.clear();
    runtime.lastProgress.clear();
    if (!finderWindowOpen(engine, runtime)) {
        diag("finder scan: the window is gone, its result is dropped");
        return;
    }
    if (outcome->finished) {
        if (outcome->published) {
            // A change from the folder watch may have been shown while this task waited. If the
            // scan brought generation 7 and the window already shows 8, the newer index stays.
            if (runtime.shownGeneration < outcome->generation) {
                runtime.shownGeneration = outcome->generation;
                auto published = std::make_shared<finder::DriverIndex>(std::move(*outcome->published));
                // The new index is in place before the old one is retired, so runtime.index is not
                // null in between.
                retireFinderIndex(engine, runtime, std::exchange(runtime.index, std::move(published)));
            }
        } else {
            auto scanned = std::make_shared<finder::DriverIndex>(std::move(*outcome->scanIndex));
            retireFinderIndex(engine, runtime, std::exchange(runtime.index, std::move(scanned)));
        }
        runtime.preliminaryIndex = false;
        // A walk for lost changes remembers nothing, and must not wipe the roots of an earlier
        // scan.
        if (!outcome->remember.empty()) runtime.rememberedRoots = outcome->remember;
        runtime.lastScanResult = outcome->resultScript;
        engine.eval(outcome->resultScript);
    } else if (runtime.preliminaryIndex) {
        // The shown index was a preliminary one that no finished walk confirmed, so the window
        // goes back to an empty index. If a later scan fails over a complete index, that index
        // stays.
        retireFinderIndex(engine, runtime, std::exchange(runtime.index, std::make_shared<finder::DriverIndex>()));
        // Otherwise the next watch event would publish the discarded files again.
        if (runtime.liveIndex) runtime.liveIndex->clearFiles();
        runtime.preliminaryIndex = false;
    }
    // The scan thread may still hold the outcome while it writes the archive; the resets free the
    // indexes without waiting for that.
    outcome->published.reset();
    outcome->scanIndex.reset();
    engine.eval(kProgressDone);
    engine.eval(std::string("window.__finderScanEnded&&__finderScanEnded(") +
                (outcome->finished ? "true" : "false") + ")");
    if (outcome->onEnd) outcome->onEnd(outcome->finished);
    runQueuedScan(engine, runtime);
}

void runQueuedScan(engine::Engine& engine, FinderRuntime& runtime) {
    const bool refresh = runtime.refreshPending;
    const bool lost = runtime.lostChangesPending;
    const std::size_t chosen = runtime.queuedFolders.size();
    if (chosen == 0 && !refresh && !lost) return;
    // A scan may have been started by onEnd. The requests stay pending then, and that scan's end
    // comes back here.
    if (runtime.scanning.load()) return;
    const auto consume = [&runtime] {
        runtime.refreshPending = false;
        runtime.lostChangesPending = false;
        runtime.queuedFolders.clear();
    };
    if (runtime.stopping.load()) {
        consume();
        diag("finder scan: the window closes, what was asked meanwhile is not searched");
        return;
    }
    // The snapshot has to be taken before consume(), which clears the queued folders.
    QueuedScan request = queuedScanRequest(copyFinderFolders(runtime), refresh || lost);
    consume();
    // Builds the log text from what applies, such as "a refresh, 2 chosen folder(s), lost
    // changes".
    std::string reason = refresh ? "a refresh" : "";
    if (chosen != 0) reason += (refresh ? ", " : "") + std::to_string(chosen) + " chosen folder(s)";
    if (lost) reason += std::string(chosen != 0 || refresh ? ", " : "") + "lost changes";
    if (!request.go) {
        diag("finder scan: nothing to search for what was asked while the last scan ran (" + reason + ")");
        return;
    }
    diag("finder scan: the next scan starts, for what was asked while the last one ran (" + reason + ")");
    engine::Engine* e = &engine;
    // The empty last argument skips seedStep and likelyStep: this scan follows one that already
    // ran.
    if (!finderScanAsync(engine, runtime, std::move(request.roots), std::move(request.remember),
                         [e](bool) { refreshFinderStats(*e); }, {}))
        diag("finder scan: the next scan could not start");
}

// Brings a rescan from the scan or watch thread to the UI thread. The window is tested when the
// task runs, because it may have closed since the task was posted.
void dispatchRescan(engine::Engine& engine, FinderRuntime& runtime) {
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    try {
        engine.dispatch([e, r] {
            if (finderWindowOpen(*e, *r)) rescanForLostChanges(*e, *r);
        });
    } catch (...) {
    }
}

}  // namespace

bool finderWindowOpen(engine::Engine& engine, const FinderRuntime& runtime) {
    return engine.running() && !runtime.stopping.load();
}

std::string finderPresetJson(const FinderPreset& preset) {
    return "{\"plate\":" + jsonString(preset.plate) + ",\"vin\":" + jsonString(preset.vin) +
           ",\"name\":" + jsonString(preset.name) + "}";
}

std::string walkProgressScript(std::uint64_t folders, std::uint64_t files, std::uint64_t tacho) {
    return "window.__finderWalkProgress&&__finderWalkProgress(" + walkProgressJson("walk", folders, files, tacho, 0, 0) +
           ")";
}

void startFinderScans(engine::Engine& engine, FinderRuntime& runtime, const std::vector<std::string>& folders,
                      const FinderPreset& preset, const std::vector<std::string>& flatFolders) {
    // Stored before the folders are looked at, so the preset is kept even when there is nothing to
    // scan.
    if (!isEmptyPreset(preset)) runtime.pendingPresetJson = finderPresetJson(preset);
    std::vector<std::string> roots = runtime.rememberedRoots;
    bool added = false;
    for (const std::string& folder : folders)
        if (!folder.empty() && addFolderOnce(roots, folder)) added = true;
    for (const std::string& folder : flatFolders) {
        if (folder.empty()) continue;
        if (std::find(runtime.flatFolders.begin(), runtime.flatFolders.end(), folder) == runtime.flatFolders.end())
            runtime.flatFolders.push_back(folder);
    }
    const std::size_t uncovered = uncoveredFlatFolders(roots, runtime.flatFolders).size();
    // Until a scan has finished, rememberedRoots can be empty; foldersToScan then falls back on
    // these, so a follow-up scan still covers what was asked for.
    runtime.askedRoots = roots;
    diag("finder start: " + std::to_string(roots.size()) + " folders to scan, " + std::to_string(uncovered) +
        " without subfolders, " + (isEmptyPreset(preset) ? "no preset" : "a preset"));
    // Remembered roots alone do not start a scan. The waiting page calls are answered from the
    // present index, or they would stay open.
    if (!added && uncovered == 0) {
        diag("finder start: no folder was handed over, nothing to scan");
        answerWaitingStats(engine, runtime);
        return;
    }
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    // Used both for the first index and for the scan's end. Running it twice is harmless to the
    // waiting calls, as answerWaitingStats empties their list the first time.
    const auto shown = [e, r] {
        refreshFinderStats(*e);
        answerWaitingStats(*e, *r);
    };
    if (!finderScanAsync(engine, runtime, roots, roots, [shown](bool) { shown(); }, shown)) {
        diag("finder start: the scan of the start could not start");
        answerWaitingStats(engine, runtime);
    }
}

// Starts the one scan that can run at a time. False means that a scan already runs or that no
// thread could be made; onEnd is not called in either case, so the caller has to deal with it.
bool finderScanAsync(engine::Engine& engine, FinderRuntime& runtime, std::vector<std::string> roots,
                     std::vector<std::string> remember, ScanEnd onEnd, FirstIndex firstIndex) {
    bool idle = false;
    // Tests and claims the flag in one step; from here on, each way out without a running thread
    // has to clear it again.
    if (!runtime.scanning.compare_exchange_strong(idle, true)) return false;
    std::vector<std::string> flat = uncoveredFlatFolders(roots, runtime.flatFolders);
    runtime.scanRoots = roots;
    runtime.lastProgress = walkProgressScript(0, 0, 0);
    engine.eval(runtime.lastProgress);
    if (!runtime.liveIndex) {
        // The live index works on this store by reference, so the store is made first. The runtime
        // also declares it first, which destroys it last.
        runtime.liveStore = std::make_unique<finder::ArchiveFacts>(archive::fileArchive());
        runtime.liveIndex = std::make_unique<finder::LiveIndex>(*runtime.liveStore);
    }
    runtime.liveIndex->setFolders(finder::FolderLists{roots, flat, configuredFolders(loadSettings())});
    std::vector<std::string> watchList = roots;
    watchList.insert(watchList.end(), flat.begin(), flat.end());
    // The lists must match in order too: [/a, /b] after [/b, /a] sets up a new watch.
    const bool keepWatch = runtime.folderWatch && watchList == runtime.watchedFolders;
    if (!keepWatch) {
        if (runtime.folderWatch) {
            runtime.folderWatch->stop();
            runtime.folderWatch.reset();
        }
        engine::Engine* e = &engine;
        FinderRuntime* r = &runtime;
        runtime.folderWatch = finder::watchFolders(
            watchList, [e, r](const std::vector<finder::WatchEvent>& batch) { liveEvents(*e, *r, batch); },
            [e, r](const std::string& problem) {
                diag("finder watch: " + problem + ", the folders are walked again");
                dispatchRescan(*e, *r);
            });
        runtime.watchedFolders = watchList;
        diag("finder watch: " + (runtime.folderWatch ? std::to_string(watchList.size()) +
                                                          " folders to watch, set up on the watch thread"
                                                    : std::string("no folder watched")));
    }
    // The previous thread may still be writing the archive although its endScan has run. It must
    // be joined before the assignment below, since assigning over a joinable std::thread ends the
    // process.
    if (runtime.scanThread.joinable()) runtime.scanThread.join();
    ScanJob job{&engine, &runtime, std::move(roots), std::move(flat), std::move(remember), std::move(onEnd),
                std::move(firstIndex)};
    try {
        runtime.scanThread = runtime.startThread([job = std::move(job)]() mutable { scanThreadBody(std::move(job)); });
    } catch (...) {
        // Undoes the claim, without which no later scan could start. The live index and the watch
        // stay for the next try.
        runtime.scanning.exchange(false);
        runtime.scanRoots.clear();
        runtime.lastProgress.clear();
        diag("finder scan: the scan could not start (no thread)");
        engine.eval(kProgressDone);
        return false;
    }
    return true;
}

void postScanProgress(engine::Engine& engine, FinderRuntime& runtime, std::string script) {
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    try {
        engine.dispatch([e, r, script = std::move(script)]() mutable {
            if (!finderWindowOpen(*e, *r)) return;
            // Set in the UI task and not when posting, so it matches the line the page was last
            // given.
            r->lastProgress = script;
            e->eval(script);
        });
    } catch (...) {
    }
}

// Builds an index from the live index on the calling thread and passes it on to be shown. When
// none can be built, a new walk of the folders is requested instead.
void publishLive(engine::Engine& engine, FinderRuntime& runtime, const std::string& why, FirstIndex done) {
    const std::int64_t start = nowNs();
    std::unique_ptr<finder::DriverIndex> index;
    std::uint64_t generation = 0;
    bool complete = false;
    try {
        index = runtime.liveIndex->publish(generation, complete);
    } catch (...) {
        index.reset();
    }
    if (!index) {
        diag("finder live: " + why + ", the archive could not be read, the folders are walked again");
        dispatchRescan(engine, runtime);
        return;
    }
    diag("finder live: " + why + ", " + std::to_string(index->totals().files) + " files, " +
        std::to_string(index->trips.size()) + " trips, built in " + msSince(start) + " ms");
    showIndex(engine, runtime, std::move(index), generation, complete, std::move(done));
}

void showIndex(engine::Engine& engine, FinderRuntime& runtime, std::unique_ptr<finder::DriverIndex> index,
               std::uint64_t generation, bool complete, FirstIndex done) {
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    std::shared_ptr<finder::DriverIndex> held(std::move(index));
    try {
        engine.dispatch([e, r, held, generation, complete, done = std::move(done)] {
            if (!finderWindowOpen(*e, *r)) return;
            // The scan and watch threads both post indexes, so they can arrive out of order. One
            // that is not newer than the shown index is dropped here and freed with the task.
            if (r->shownGeneration >= generation) return;
            r->shownGeneration = generation;
            retireFinderIndex(*e, *r, std::exchange(r->index, held));
            // Marks an index that is not complete, which endScan discards if the scan behind it
            // fails.
            r->preliminaryIndex = !complete;
            // The callback of the start refreshes the page's figures itself and also answers the
            // waiting calls, so it replaces the plain refresh.
            if (done) {
                done();
            } else {
                refreshFinderStats(*e);
            }
            e->eval(kIndexChanged);
        });
    } catch (...) {
    }
}

void refreshFinderStats(engine::Engine& engine) { engine.eval(kStatsRefresh); }

void answerWaitingStats(engine::Engine& engine, FinderRuntime& runtime) {
    runtime.indexReady = true;
    if (runtime.waitingStatsCalls.empty()) return;
    const std::string stats = runtime.index->statsJson();
    // The list is moved out and cleared before the first answer, so the loop does not run over a
    // list that answering could change. The calls share one text built beforehand.
    std::vector<std::string> calls = std::move(runtime.waitingStatsCalls);
    runtime.waitingStatsCalls.clear();
    for (const std::string& id : calls) engine.resolve(id, 0, stats);
}

// Turns a batch of watch events into looks at the folders concerned, and publishes a new index
// when a look changed something. It can run while a scan is going on.
void liveEvents(engine::Engine& engine, FinderRuntime& runtime, const std::vector<finder::WatchEvent>& batch) {
    if (runtime.stopping.load() || !runtime.liveIndex) return;
    const std::int64_t start = nowNs();
    std::size_t looks = 0;
    bool changed = false;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    try {
        const std::vector<finder::FolderLook> list = finder::looksFromEvents(*runtime.liveIndex, batch);
        looks = list.size();
        before = runtime.liveIndex->fileCount();
        changed = !list.empty() && runtime.liveIndex->look(list, &runtime.stopping, {});
        after = runtime.liveIndex->fileCount();
    } catch (...) {
        diag("finder live: a batch of events could not be handled, the folders are walked again");
        dispatchRescan(engine, runtime);
        return;
    }
    if (looks == 0) return;
    diag("finder live: " + std::to_string(batch.size()) + " events, " + std::to_string(looks) + " folders looked at, " +
        (changed ? "the index changes, " : "nothing new, ") + "files " + std::to_string(before) + " -> " +
        std::to_string(after) + ", " + msSince(start) + " ms");
    // Shown before saving, so the window does not wait for the disk.
    if (changed && !runtime.stopping.load()) publishLive(engine, runtime, "a change", {});
    if (!runtime.liveIndex->saveArchive())
        diag("finder live: the archive could not be saved (system code " + std::to_string(archive::lastSaveError()) +
            ")");
    // A running scan still works with this section and evicts it itself in saveAfterShowing.
    if (!runtime.scanning.load()) archive::fileArchive().evict("finder");
}

void rescanForLostChanges(engine::Engine& engine, FinderRuntime& runtime) {
    if (runtime.stopping.load()) return;
    if (runtime.scanning.load()) {
        // Kept for runQueuedScan, which endScan calls when the running scan is over.
        runtime.lostChangesPending = true;
        return;
    }
    if (runtime.rememberedRoots.empty() && runtime.flatFolders.empty()) {
        diag("finder watch: no scan has ended yet, nothing to walk again");
        return;
    }
    engine::Engine* e = &engine;
    // Nothing is passed to remember, as these roots were remembered by the scan that first
    // finished them.
    if (!finderScanAsync(engine, runtime, runtime.rememberedRoots, {}, [e](bool) { refreshFinderStats(*e); }, {}))
        diag("finder watch: the folders could not be walked again");
}

void stopFinder(FinderRuntime& runtime) noexcept {
    try {
        // Set before the joins: the walk and read callbacks test it and cancel, which keeps the
        // wait for the scan thread short.
        runtime.stopping.exchange(true);
        // The watch goes first, so its callbacks no longer use the live index or post work while
        // the other threads are being ended.
        if (runtime.folderWatch) {
            runtime.folderWatch->stop();
            runtime.folderWatch.reset();
        }
        if (runtime.scanThread.joinable()) runtime.scanThread.join();
        stopFinderVerify(runtime);
        stopFinderQueries(runtime);
    } catch (...) {
    }
}

}  // namespace ddd::app
