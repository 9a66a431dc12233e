#include "ddd/app/shell/ChildWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "ddd/platform/Process.h"

namespace ddd::app {

struct ChildWatch::Table {
    std::mutex mutex;
    std::condition_variable ended;
    // (pid, exit code once it ended), in the order of the starts.
    std::vector<std::pair<int, std::optional<int>>> children;

    // The entry of the newest child with this id (an id may come back once its child is reaped).
    std::pair<int, std::optional<int>>* find(int pid) {
        const auto it = std::find_if(children.rbegin(), children.rend(),
                                     [pid](const auto& child) { return child.first == pid; });
        return it == children.rend() ? nullptr : &*it;
    }

    // Waits on the lock until done() holds or the time is up; negative timeoutMs: no limit.
    template <typename Done>
    bool waitUntil(std::unique_lock<std::mutex>& lock, int timeoutMs, Done done) {
        if (timeoutMs < 0) {
            ended.wait(lock, done);
            return true;
        }
        return ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }
};

ChildWatch::ChildWatch() : table_(std::make_shared<Table>()) {}

bool ChildWatch::watch(int pid) {
    if (pid <= 0) return false;
    {
        const std::lock_guard lock(table_->mutex);
        table_->children.emplace_back(pid, std::nullopt);
    }
    // The entry exists before the thread does, so an end at once is never lost.
    return platform::reapWhenEnded(pid, [table = table_, pid](int exitCode) {
        {
            const std::lock_guard lock(table->mutex);
            // The newest running entry of the id is this child: the id cannot come back before
            // its child was reaped, which happens only here.
            for (auto it = table->children.rbegin(); it != table->children.rend(); ++it) {
                if (it->first == pid && !it->second) {
                    it->second = exitCode;
                    break;
                }
            }
        }
        table->ended.notify_all();
    });
}

std::vector<int> ChildWatch::started() const {
    const std::lock_guard lock(table_->mutex);
    std::vector<int> pids;
    for (const auto& child : table_->children) pids.push_back(child.first);
    return pids;
}

std::optional<int> ChildWatch::waitForExit(int pid, int timeoutMs) const {
    std::unique_lock lock(table_->mutex);
    if (table_->find(pid) == nullptr) return std::nullopt;
    table_->waitUntil(lock, timeoutMs, [&] { return table_->find(pid)->second.has_value(); });
    return table_->find(pid)->second;
}

bool ChildWatch::waitForAll(int timeoutMs) const {
    std::unique_lock lock(table_->mutex);
    return table_->waitUntil(lock, timeoutMs, [&] {
        return std::all_of(table_->children.begin(), table_->children.end(),
                           [](const auto& child) { return child.second.has_value(); });
    });
}

}  // namespace ddd::app
