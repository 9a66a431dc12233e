/*
 * Keeps one process-wide record of the testing values and lets scope objects change it for their
 * lifetime. Each constructor pushes the current value on a stack and puts its own in place, and
 * the destructor pops it back, so scopes of one kind must end in reverse order of their start. A
 * mutex guards the record, while two atomics stand outside it.
 */
#include "ddd/walk/Testing.h"

#include <atomic>
#include <mutex>

#include "ddd/walk/PathText.h"

namespace ddd::walk::testing {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const Faults> faults;
    std::vector<std::shared_ptr<const Faults>> faultsStack;
    std::vector<std::string> allowed;
    std::vector<std::pair<std::vector<std::string>, std::uint64_t>> allowedStack;
    std::string override;
    std::vector<std::string> overrideStack;
};

// The local static is built on first use, so scope objects created during static initialisation
// find it ready.
State& state() {
    static State s;
    return s;
}

std::atomic<std::uint64_t> refused{0};
// Whether an override is set, written under the mutex: the folder policy's checks, asked for
// every folder a watch reports, take the mutex only when there is one.
std::atomic<bool> overrideSet{false};

}  // namespace

ScopedFaults::ScopedFaults(Faults faults) {
    auto record = std::make_shared<const Faults>(std::move(faults));
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.faultsStack.push_back(s.faults);
    s.faults = std::move(record);
}

ScopedFaults::~ScopedFaults() {
    State& s = state();
    // Declared before the lock, so it is destroyed after the unlock: if this was the last
    // reference, the hooks' destructors run without the mutex held.
    std::shared_ptr<const Faults> released;
    std::lock_guard lock(s.mutex);
    released = std::move(s.faults);
    s.faults = std::move(s.faultsStack.back());
    s.faultsStack.pop_back();
}

ScopedBroadRootOverride::ScopedBroadRootOverride(const std::filesystem::path& path) {
    std::string key = pathKey(path.native());
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.overrideStack.push_back(s.override);
    s.override = std::move(key);
    overrideSet.store(!s.override.empty());
}

ScopedBroadRootOverride::~ScopedBroadRootOverride() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.override = std::move(s.overrideStack.back());
    s.overrideStack.pop_back();
    overrideSet.store(!s.override.empty());
}

ScopedAllowedFolders::ScopedAllowedFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> keys = pathKeys(folders);
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The refusal count is saved with the list but not reset, so inside the scope it goes on from
    // the earlier value.
    s.allowedStack.emplace_back(std::move(s.allowed), refused.load());
    s.allowed = std::move(keys);
}

ScopedAllowedFolders::~ScopedAllowedFolders() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.allowed = std::move(s.allowedStack.back().first);
    refused.exchange(s.allowedStack.back().second);
    s.allowedStack.pop_back();
}

// Saves nothing: the list stays until the next change or until an enclosing ScopedAllowedFolders
// ends.
void setAllowedFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> keys = pathKeys(folders);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.allowed = std::move(keys);
}

std::uint64_t refusedRootCount() { return refused.load(); }

Snapshot snapshot() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Sharing the pointer keeps the hooks alive for a walk that outlasts the scope that set them.
    return {s.faults, s.allowed};
}

std::string broadRootOverride() {
    if (!overrideSet.load()) return {};
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.override;
}

void countRefusedRoot() { refused.fetch_add(1); }

}  // namespace ddd::walk::testing
