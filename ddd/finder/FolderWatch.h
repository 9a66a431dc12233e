#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ddd/platform/FolderChanges.h"

// Watching the finder's folders for changes: one watch thread hands batches of changed paths on.
namespace ddd::finder {

// One reported change. The watch does not know whether the path is a file or a folder (kind 3).
struct WatchEvent {
    std::string path;
    std::uint8_t kind = 3;
    bool removed = false;   // removed, or the old name of a rename
    bool modified = false;  // contents, size or attributes changed
};

class FolderWatch {
  public:
    virtual ~FolderWatch() = default;
    // Ends the watch thread and releases the folders; pending events are dropped. Idempotent.
    virtual void stop() = 0;
    // A position from which a later run could ask what changed meanwhile; always 0 here.
    virtual std::uint64_t resumeId() const = 0;
    // The number of chosen folders watched (0 while the watch is set up and after stop).
    virtual std::uint64_t folderCount() const = 0;
    // True while the watch thread still arms the folders.
    virtual bool settingUp() const = 0;
};

using WatchEventsCallback = std::function<void(const std::vector<WatchEvent>&)>;
using WatchProblemCallback = std::function<void(const std::string&)>;

// Watches the trees of the folders on local file systems (nested ones on the same device folded
// into their ancestor); null when the watch cannot start. The folders are armed on the watch
// thread, so this returns at once; the callbacks run on that thread.
std::unique_ptr<FolderWatch> watchFolders(const std::vector<std::string>& folders,
                                          WatchEventsCallback onEvents,
                                          WatchProblemCallback onProblem);

// The comparison key of a watched folder: trailing "/" cut ("/" stays).
std::string foldPath(std::string path);

namespace detail {

// When a batch is due: 200 ms after the last read that added events, at the latest 1 s after
// the read that started the batch.
class BatchClock {
  public:
    using Clock = std::chrono::steady_clock;
    // A read added events at now; wasEmpty tells that none were pending before it.
    void added(Clock::time_point now, bool wasEmpty);
    // Milliseconds to wait with pending events (-1: none pending, wait without limit).
    int timeoutMs(Clock::time_point now, bool pending) const;

  private:
    Clock::time_point quiet_{};
    Clock::time_point first_{};
};

// The watch's knowledge of its inotify watches: which folder each stands for, how moves carry
// them along, and which chosen trees are still watched. It turns change records into events
// and problem texts; arming new folders goes through the given notifier (none in tests).
class WatchMap {
  public:
    explicit WatchMap(platform::FolderChanges* changes) : changes_(changes) {}

    // Arms a chosen tree: false when its own folder cannot be watched.
    bool armTree(const std::string& root, std::vector<std::string>& problems);
    // Records a watch (for tests that feed records without a notifier).
    void remember(int watch, const std::string& path, bool chosen);

    // Decodes the records of one read into events and problems.
    void decode(const std::vector<platform::ChangeRecord>& records, std::vector<WatchEvent>& events,
                std::vector<std::string>& problems);

    std::uint64_t chosenCount() const { return chosen_.size(); }
    bool anyChosenLeft() const;
    std::size_t watchCount() const { return pathOf_.size(); }
    // The folder a watch stands for; empty when unknown.
    std::string pathOf(int watch) const;

  private:
    // Watches the folder and the folders below it that the walk would enter; false when the
    // folder itself cannot be watched.
    bool armBelow(const std::string& folder, const std::string& root, std::uint64_t device,
                  std::vector<std::string>& problems);
    void forgetTree(const std::string& folder, bool unwatch, std::vector<std::string>& problems);
    void loseChosen(const std::string& folder, std::vector<std::string>& problems);
    void moveTree(const std::string& from, const std::string& to);
    std::string rootOf(const std::string& folder) const;
    void reportLimit(std::vector<std::string>& problems);

    platform::FolderChanges* changes_;
    std::unordered_map<int, std::string> pathOf_;
    std::map<std::string, int> watchOf_;          // ordered, so a tree is one range
    struct Chosen {
        bool watched = true;
        std::uint64_t device = 0;
    };
    std::map<std::string, Chosen> chosen_;
    std::unordered_map<std::uint32_t, std::string> movedFrom_;  // cookie -> old folder path
    bool limitReported_ = false;
};

}  // namespace detail

}  // namespace ddd::finder
