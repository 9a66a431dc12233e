#pragma once

// Everything a finder process knows about its window: the index the page queries, the window's
// folder lists, the scan and teardown flags, the live index with its folder watch, the progress
// line last shown, the page calls waiting for the first index and the queue of signature
// checks. main makes one before the finder's bindings and destroys it after stopFinder.
//
// Threads: the UI thread owns the index, the folder lists and every plain field; one scan
// thread at a time, the watch thread and the verify thread reach them only through tasks
// dispatched to the UI thread. `scanning` and `stopping` are atomics; the verify and query
// queues are behind their mutexes. The query thread reads only the index its request holds.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/FolderWatch.h"
#include "ddd/finder/LiveIndex.h"

namespace ddd::app {

class ShellHost;

struct VerifyRequest {
    std::string callId;
    std::string path;
};

// A page query that reads unit downloads: answered on the query thread against the index that
// was shown when it was asked.
struct QueryRequest {
    std::string callId;
    std::string params;
    bool speed = false;     // the speed curve, else the query reply
    bool scanning = false;  // a scan ran when it was asked
    std::shared_ptr<const finder::DriverIndex> index;
    // A report: its HTML is built in this language and handed to the host as the PDF at this
    // path (the host answers the call).
    ShellHost* reportHost = nullptr;
    std::string reportPath;
    std::string reportLanguage;
};

struct FinderRuntime {
    // Replaced whole, never changed in place: a query on the query thread keeps the one it began with.
    std::shared_ptr<finder::DriverIndex> index = std::make_shared<finder::DriverIndex>();
    std::vector<std::string> rememberedRoots;
    std::atomic<bool> stopping{false};
    std::atomic<bool> scanning{false};
    std::thread scanThread;
    std::vector<std::string> flatFolders;
    std::string pendingPresetJson;
    bool preliminaryIndex = false;
    bool indexReady = false;
    std::vector<std::string> waitingStatsCalls;
    // The store of the live index: the process's file archive.
    std::unique_ptr<finder::FactStore> liveStore;
    std::unique_ptr<finder::LiveIndex> liveIndex;
    std::unique_ptr<finder::FolderWatch> folderWatch;
    std::vector<std::string> watchedFolders;
    std::uint64_t shownGeneration = 0;
    bool lostChangesPending = false;
    std::vector<std::string> askedRoots;
    std::vector<std::string> scanRoots;
    bool refreshPending = false;
    std::vector<std::string> queuedFolders;
    std::string lastProgress;
    // The last finished scan's result (what it passed over, whether it is complete), told again
    // to a page that loads after it: the window's first scan may end before its page is there.
    std::string lastScanResult;

    std::mutex verifyMutex;
    std::deque<VerifyRequest> verifyQueue;  // under verifyMutex
    bool verifyStop = false;                // under verifyMutex
    std::condition_variable verifyWake;
    std::thread verifyThread;

    std::mutex queryMutex;
    std::deque<QueryRequest> queryQueue;  // under queryMutex
    bool queryStop = false;               // under queryMutex
    std::condition_variable queryWake;
    std::thread queryThread;

    // How the scan and verify threads are made (tests put in one that fails).
    ThreadStart startThread = startStdThread;
    // Stores the folders of a finished scan as the configured finder folders; empty: nothing
    // is stored. Called on the scan thread.
    std::function<void(const std::vector<std::string>&)> rememberRoots;
};

// A snapshot of the runtime's five folder lists.
struct FinderFolders {
    std::vector<std::string> rememberedRoots;
    std::vector<std::string> askedRoots;
    std::vector<std::string> scanRoots;
    std::vector<std::string> queuedFolders;
    std::vector<std::string> flatFolders;
};

struct QueuedScan {
    bool go = false;
    std::vector<std::string> roots;
    std::vector<std::string> remember;
};

FinderFolders copyFinderFolders(const FinderRuntime& runtime);
// The remembered roots, else the asked roots.
std::vector<std::string> foldersToScan(const FinderFolders& folders);
// The remembered roots, scan roots and queued folders merged with addFolderOnce.
std::vector<std::string> allFinderFolders(const FinderFolders& folders);
// The flat folders no root covers, each once.
std::vector<std::string> uncoveredFlatFolders(const std::vector<std::string>& roots,
                                              const std::vector<std::string>& flatFolders);
// What to scan after a scan ended; force: a refresh or a walk for lost changes is owed.
QueuedScan queuedScanRequest(const FinderFolders& folders, bool force);

}  // namespace ddd::app
