/*
 * Runs one thread that watches folder trees through inotify and hands changed paths on in batches.
 * watchFolders folds the wanted folders into separate trees and starts a LinuxWatch; its thread
 * arms them in setUp, then loops in run: it waits, reads records, lets WatchMap decode them into
 * pending events, and delivers these when BatchClock says they are due. WatchMap is used by that
 * thread without a lock, while the numbers and flags shared with callers are atomics. After a
 * failure or the loss of the last tree the thread idles until stop joins it.
 */
#include "ddd/finder/FolderWatch.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "ddd/common/Diag.h"
#include "ddd/common/Text.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"

namespace ddd::finder {

namespace {

constexpr const char* kTooMany = "too many changes at once";
constexpr const char* kFolderLost = "a folder can not be watched any more";
constexpr const char* kAllLost = "no folder can be watched any more";
constexpr const char* kFailed = "the watch failed";
constexpr const char* kUnreadable = "a batch of events could not be read";
constexpr const char* kUnhandled = "a batch of events could not be handled";

// The check keeps "/" and "etc" from becoming "//etc", so the path matches the key armBelow stores
// for the same folder.
std::string joinName(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}


}  // namespace

// "/data//" becomes "/data"; the size check keeps "/" whole and lets an empty path through.
std::string foldPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

namespace detail {

// The 200 ms deadline moves with each read that adds events, the 1 s one is set only by the read
// that starts the batch. With reads at 0, 150, 300 and so on up to 900 ms, quiet_ stands at 1100
// and first_ at 1000, so the batch is due at 1000 ms.
void BatchClock::added(Clock::time_point now, bool wasEmpty) {
    quiet_ = now + std::chrono::milliseconds(200);
    if (wasEmpty) first_ = now + std::chrono::seconds(1);
}

int BatchClock::timeoutMs(Clock::time_point now, bool pending) const {
    if (!pending) return -1;
    const Clock::time_point due = std::min(quiet_, first_);
    if (due <= now) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now).count();
    // Rounded up, because 0 tells run to deliver at once: 0.4 ms left gives 1, 199.5 ms gives 200.
    // A full wait of that length reaches the deadline.
    return static_cast<int>(left / 1000000 + 1);
}

void WatchMap::remember(int watch, const std::string& path, bool chosen) {
    pathOf_[watch] = path;
    watchOf_[path] = watch;
    if (chosen) chosen_[path] = Chosen{};
}

std::string WatchMap::pathOf(int watch) const {
    const auto at = pathOf_.find(watch);
    return at == pathOf_.end() ? std::string() : at->second;
}

bool WatchMap::anyChosenLeft() const {
    for (const auto& entry : chosen_) {
        if (entry.second.watched) return true;
    }
    return false;
}

// Speaks up once in the life of the map, since a tree over the limit would raise the same problem
// for each folder refused.
void WatchMap::reportLimit(std::vector<std::string>& problems) {
    if (limitReported_) return;
    limitReported_ = true;
    problems.emplace_back(kFolderLost);
    app::logDiag(
        "folder watch: the limit of inotify watches is reached; raise fs.inotify.max_user_watches");
}

// The tree enters chosen_ only after its own folder is watched, so a refused one does not count in
// anyChosenLeft. The device number is kept for later calls of armBelow.
bool WatchMap::armTree(const std::string& root, std::vector<std::string>& problems) {
    Chosen chosen;
    if (!platform::folderDevice(root, chosen.device)) return false;
    if (!armBelow(root, root, chosen.device, problems)) return false;
    chosen_[root] = chosen;
    return true;
}

// Walks with a stack of its own instead of recursion, so deep trees cost no call stack. A failure
// on the first folder returns false; one further down, perhaps deleted meanwhile, is passed over
// with all below it. Folders already watched may be visited again, as decode does after an
// overflow: their entries are written anew.
bool WatchMap::armBelow(const std::string& folder, const std::string& root, std::uint64_t device,
                        std::vector<std::string>& problems) {
    if (changes_ == nullptr) return false;
    const bool broad = walk::isBroadRoot(std::filesystem::path(root));
    const walk::TrashPlaces trash = walk::trashPlacesOnDisk();
    std::vector<std::string> todo{folder};
    bool first = true;
    while (!todo.empty()) {
        const std::string current = std::move(todo.back());
        todo.pop_back();
        std::error_code ec;
        // The watch is set before the folder is listed. A subfolder created in between then shows
        // up in the listing, as a record, or in both; the other order would leave a gap in which
        // it is missed.
        const int watch = changes_->watchFolder(current, ec);
        if (watch < 0) {
            if (ec == std::errc::no_space_on_device) reportLimit(problems);
            if (first) return false;
            continue;
        }
        first = false;
        const auto old = pathOf_.find(watch);
        // A watch number can come back for a folder known under another path. The old path goes,
        // so that watchOf_ does not keep two paths for one watch.
        if (old != pathOf_.end() && old->second != current) watchOf_.erase(old->second);
        pathOf_[watch] = current;
        watchOf_[current] = watch;
        std::filesystem::directory_iterator it(
            current, std::filesystem::directory_options::skip_permission_denied, ec);
        // A folder that cannot be listed stays watched itself; the error just ends the loop.
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::error_code statusEc;
            // symlink_status does not follow links, so a link to a folder is not entered. That
            // avoids loops and trees that lie elsewhere.
            if (it->symlink_status(statusEc).type() != std::filesystem::file_type::directory) {
                continue;
            }
            const std::string sub = it->path().native();
            if (broad && walk::isPolicySkipped(it->path())) continue;
            const std::string name = it->path().filename().native();
            if (walk::isTrashFolder(trash, current, name)) continue;
            std::uint64_t subDevice = 0;
            // A subfolder whose device cannot be read is left out like one on another device.
            if (!platform::folderDevice(sub, subDevice) || subDevice != device) continue;
            // The home trash reached by another path is still named "Trash".
            platform::FolderIdentity identity;
            if (name == "Trash" && trash.homeFound && platform::folderIdentityOf(sub, identity) &&
                identity == trash.homeIdentity) {
                continue;
            }
            todo.push_back(sub);
        }
    }
    return true;
}

std::string WatchMap::rootOf(const std::string& folder) const {
    for (const auto& entry : chosen_) {
        if (entry.second.watched && walk::keyIsSameOrInside(entry.first, folder)) return entry.first;
    }
    return {};
}

// Visits the keys that begin with folder and erases those of the tree. Strangers can lie among
// them: for "/a/b" the order is "/a/b", "/a/b-old", "/a/b/c", since "-" sorts before "/". A
// stranger is therefore stepped over and does not end the loop.
void WatchMap::forgetTree(const std::string& folder, bool unwatch,
                          std::vector<std::string>& problems) {
    auto it = watchOf_.lower_bound(folder);
    while (it != watchOf_.end() && it->first.compare(0, folder.size(), folder) == 0) {
        if (!walk::keyIsSameOrInside(folder, it->first)) {
            ++it;
            continue;
        }
        if (unwatch && changes_ != nullptr) changes_->unwatch(it->second);
        pathOf_.erase(it->second);
        const auto chosen = chosen_.find(it->first);
        if (chosen != chosen_.end()) loseChosen(it->first, problems);
        it = watchOf_.erase(it);
    }
}

// The entry stays with watched off, so a second record about the same loss raises no second
// problem.
void WatchMap::loseChosen(const std::string& folder, std::vector<std::string>& problems) {
    const auto at = chosen_.find(folder);
    if (at == chosen_.end() || !at->second.watched) return;
    at->second.watched = false;
    problems.emplace_back(kFolderLost);
}

// Only paths change, the watch numbers stay: moving "/a/b" to "/a/b2" turns "/a/b/x" into "/a/b2"
// plus "/x". The entries are taken out first and put back afterwards, because a new key such as
// "/a/b2" begins with "/a/b" too and would fall into the range being walked.
void WatchMap::moveTree(const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, int>> moved;
    auto it = watchOf_.lower_bound(from);
    while (it != watchOf_.end() && it->first.compare(0, from.size(), from) == 0) {
        if (!walk::keyIsSameOrInside(from, it->first)) {
            ++it;
            continue;
        }
        moved.emplace_back(to + it->first.substr(from.size()), it->second);
        it = watchOf_.erase(it);
    }
    for (auto& [path, watch] : moved) {
        pathOf_[watch] = path;
        watchOf_[std::move(path)] = watch;
    }
}

// Records are applied in order, so each path is built from the map as the earlier records left it.
// movedFrom_ keeps the old path of a moved folder until the other half of the rename turns up in
// the same call. If the halves fall into two reads, the first call forgets the tree and the second
// arms it as a new folder.
void WatchMap::decode(const std::vector<platform::ChangeRecord>& records,
                      std::vector<WatchEvent>& events, std::vector<std::string>& problems) {
    using namespace platform;
    for (const ChangeRecord& record : records) {
        // Records were lost, so folders may have appeared unseen. The trees still watched are
        // walked again to arm them, and the problem text tells the receiver that its events have a
        // gap.
        if ((record.flags & changeOverflow) != 0) {
            problems.emplace_back(kTooMany);
            for (const auto& [root, chosen] : chosen_) {
                if (chosen.watched) armBelow(root, root, chosen.device, problems);
            }
            continue;
        }
        const auto known = pathOf_.find(record.watch);
        // Records can still arrive for a watch that forgetTree has dropped; they lead to no path.
        if (known == pathOf_.end()) continue;
        // A copy, since the branches below may erase or rewrite the entry it comes from.
        const std::string folder = known->second;
        if ((record.flags & changeIgnored) != 0) {
            pathOf_.erase(known);
            watchOf_.erase(folder);
            loseChosen(folder, problems);
            continue;
        }
        if (record.name.empty()) {
            // The parent of a chosen folder need not be watched, so no record may tell the new
            // name, and the whole tree is given up. For a folder inside a tree the parent's two
            // move records do this work.
            if ((record.flags & changeMovedSelf) != 0 && chosen_.count(folder) != 0) {
                forgetTree(folder, true, problems);
            }
            continue;
        }
        // A name that is no valid UTF-8 cannot be handed on.
        if (validUtf8(record.name) != record.name) continue;
        const std::string path = joinName(folder, record.name);
        const bool isFolder = (record.flags & changeIsFolder) != 0;
        if ((record.flags & (changeCreated | changeMovedTo)) != 0) {
            // Files put into a new folder before its watch existed raise no records. The event for
            // the folder itself makes up for that: looksFromEvents can answer it with a recursive
            // look, and arming is done before the batch goes out.
            events.push_back(WatchEvent{path, 3, false, false});
            if (!isFolder) continue;
            const auto from = movedFrom_.find(record.cookie);
            // An inotify watch follows the folder itself, so a rename inside the trees needs new
            // paths but no new watches.
            if ((record.flags & changeMovedTo) != 0 && record.cookie != 0 && from != movedFrom_.end()) {
                moveTree(from->second, path);
                movedFrom_.erase(from);
            } else {
                const std::string root = rootOf(path);
                if (!root.empty()) armBelow(path, root, chosen_[root].device, problems);
            }
        } else if ((record.flags & (changeDeleted | changeMovedFrom)) != 0) {
            events.push_back(WatchEvent{path, 3, true, false});
            if (!isFolder) continue;
            if ((record.flags & changeMovedFrom) != 0 && record.cookie != 0) {
                movedFrom_[record.cookie] = path;
            } else {
                // The watches ended with the deleted folders, so only the map is cleaned up and
                // nothing is unwatched.
                forgetTree(path, false, problems);
            }
        } else if ((record.flags & (changeModified | changeClosedWrite | changeAttributes)) != 0) {
            events.push_back(WatchEvent{path, 3, false, true});
        }
    }
    // Folders moved out of the watched trees take their watches with them.
    for (const auto& entry : movedFrom_) forgetTree(entry.second, true, problems);
    movedFrom_.clear();
}

}  // namespace detail

namespace {

class LinuxWatch final : public FolderWatch {
  public:
    LinuxWatch(WatchEventsCallback onEvents, WatchProblemCallback onProblem)
        : onEvents_(std::move(onEvents)), onProblem_(std::move(onProblem)) {}
    ~LinuxWatch() override { stop(); }

    // Opens the notifier and starts the thread, which arms the folders before it watches: the
    // caller (the window's thread) does not wait for the visit of every folder.
    bool begin(std::vector<std::string> folders) {
        std::error_code ec;
        if (!changes_.open(ec)) return false;
        folders_ = std::move(folders);
        // Set before the thread starts; set afterwards, it could overwrite the false that setUp
        // writes.
        settingUp_.store(true);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            settingUp_.store(false);
            return false;
        }
        return true;
    }

    // The flag ends setUp between two trees, the signal wakes a waiting thread. count_ is cleared
    // after the join, as setUp could otherwise still write it. Not to be called from a callback:
    // that runs on the watch thread, which cannot join itself.
    void stop() override {
        stopAsked_.store(true);
        if (thread_.joinable()) {
            changes_.signalStop();
            thread_.join();
        }
        count_.store(0);
        settingUp_.store(false);
    }
    std::uint64_t resumeId() const override { return 0; }
    std::uint64_t folderCount() const override { return count_.load(); }
    bool settingUp() const override { return settingUp_.load(); }

  private:
    void report(const std::string& text) {
        if (!onProblem_) return;
        // An exception leaving the thread's function would end the program, so whatever a callback
        // throws stops here.
        try {
            onProblem_(text);
        } catch (...) {
        }
    }

    void deliver(std::vector<WatchEvent>& pending) {
        // The batch is taken out first, so pending is empty even if the receiver throws, and the
        // same events are not handed on twice.
        std::vector<WatchEvent> batch = std::move(pending);
        pending.clear();
        if (!onEvents_) return;
        try {
            onEvents_(batch);
        } catch (...) {
            report(kUnhandled);
        }
    }

    // Idles until the stop, draining whatever still arrives.
    void idle() {
        for (;;) {
            std::error_code ec;
            const auto wake = changes_.wait(-1, ec);
            if (wake == platform::FolderChanges::Wake::stop) return;
            if (wake == platform::FolderChanges::Wake::failed) {
                // The pause keeps a wait that fails at once from using up a whole core.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // Records left unread would make the next wait return at once, so they are read and
            // dropped.
            std::vector<platform::ChangeRecord> dropped;
            changes_.read(dropped, ec);
        }
    }

    // Arms the chosen trees; false when the stop came first or none could be armed. Reaching
    // the system's limit here is logged, not reported: the scan that starts with the watch reads
    // every folder anyway, so a second walk would find nothing new.
    bool setUp() {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> problems;
        std::uint64_t armed = 0;
        for (const std::string& folder : folders_) {
            if (stopAsked_.load()) break;
            if (map_.armTree(folder, problems)) ++armed;
        }
        // Stored before settingUp_ goes false, so a caller who sees the set-up ended reads the
        // final number.
        count_.store(armed);
        settingUp_.store(false);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        app::logDiag(("folder watch: " + std::to_string(armed) + " of " + std::to_string(folders_.size()) +
                      " folders watched, " + std::to_string(map_.watchCount()) + " watches, set up in " +
                      std::to_string(ms.count()) + " ms")
                         .c_str());
        return armed != 0 && !stopAsked_.load();
    }

    void run() {
        using Clock = detail::BatchClock::Clock;
        if (!setUp()) {
            idle();
            return;
        }
        std::vector<WatchEvent> pending;
        detail::BatchClock batchClock;
        for (;;) {
            // While events are pending the loop goes on, so the changes that came with the loss of
            // the last tree are delivered before kAllLost.
            if (!map_.anyChosenLeft() && pending.empty()) {
                report(kAllLost);
                idle();
                return;
            }
            const int timeout = batchClock.timeoutMs(Clock::now(), !pending.empty());
            // Checked before waiting: under a steady stream of records the wait might not time
            // out, and the 1 s limit would not hold.
            if (timeout == 0) {
                deliver(pending);
                continue;
            }
            std::error_code ec;
            const auto wake = changes_.wait(timeout, ec);
            if (wake == platform::FolderChanges::Wake::stop) return;
            if (wake == platform::FolderChanges::Wake::failed) {
                report(kFailed);
                idle();
                return;
            }
            if (wake == platform::FolderChanges::Wake::timeout) {
                if (!pending.empty()) deliver(pending);
                continue;
            }
            std::vector<platform::ChangeRecord> records;
            if (!changes_.read(records, ec)) {
                report(kFailed);
                idle();
                return;
            }
            const bool wasEmpty = pending.empty();
            const std::size_t before = pending.size();
            std::vector<std::string> problems;
            try {
                map_.decode(records, pending, problems);
            } catch (const std::exception&) {
                problems.emplace_back(kUnreadable);
            }
            for (const std::string& problem : problems) report(problem);
            // Events count here, not records: a read that yields none does not push the deadline
            // back. Events decoded before an exception stay pending and set the clock as well.
            if (pending.size() > before) batchClock.added(Clock::now(), wasEmpty);
        }
    }

    WatchEventsCallback onEvents_;
    WatchProblemCallback onProblem_;
    platform::FolderChanges changes_;
    detail::WatchMap map_{&changes_};  // the watch thread's alone once it runs
    std::vector<std::string> folders_;
    std::atomic<std::uint64_t> count_{0};
    std::atomic<bool> settingUp_{false};
    std::atomic<bool> stopAsked_{false};
    std::thread thread_;
};


}  // namespace

std::unique_ptr<FolderWatch> watchFolders(const std::vector<std::string>& folders,
                                          WatchEventsCallback onEvents,
                                          WatchProblemCallback onProblem) {
    std::vector<std::string> chosen;
    for (const std::string& folder : folders) {
        if (folder.empty() || folder[0] != '/') continue;
        // On a network file system inotify does not report what other machines change, so only
        // local folders are taken.
        if (platform::fileSystemKind(folder) != platform::FileSystemKind::local) continue;
        const std::string key = foldPath(folder);
        // A tree's watch stays on its own device, so a folder on another one (a drive mounted
        // below) is a tree of its own.
        const auto folds = [](const std::string& outer, const std::string& inner) {
            // If either device cannot be read, the nested folder counts as part of the outer one.
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            return walk::keyIsSameOrInside(outer, inner) &&
                   (outer == inner || !platform::folderDevice(outer, a) || !platform::folderDevice(inner, b) || a == b);
        };
        // The order of the input does not matter. With "/data/a" chosen, a later "/data" on the
        // same device replaces it; the other way round, "/data/a" is covered and dropped.
        bool covered = false;
        for (const std::string& other : chosen) covered = covered || folds(other, key);
        if (covered) continue;
        std::erase_if(chosen, [&](const std::string& other) { return folds(key, other); });
        chosen.push_back(key);
    }
    if (chosen.empty()) return nullptr;
    auto watch = std::make_unique<LinuxWatch>(std::move(onEvents), std::move(onProblem));
    if (!watch->begin(std::move(chosen))) return nullptr;
    return watch;
}

}  // namespace ddd::finder
