/*
 * Keeps one process-wide slot of test hooks that the scope objects fill and clear and that the
 * read and write paths call. The atomic flag lets callers skip the mutex while no hook is set; the
 * pointers themselves are touched under the mutex.
 */
#include "ddd/platform/ReadHook.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace ddd::platform::testing {

namespace {

struct ReadHookSlot {
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::shared_ptr<const ReadHook> before;  // under mutex
    std::shared_ptr<const ReadHook> after;   // under mutex
    std::shared_ptr<const ReadHook> write;   // under mutex

    // Whether any hook is set; under mutex.
    void update() { set = before || after || write; }
};

ReadHookSlot& readHookSlot() {
    static ReadHookSlot slot;
    return slot;
}

void call(const std::filesystem::path& path, std::shared_ptr<const ReadHook> ReadHookSlot::*moment) {
    ReadHookSlot& slot = readHookSlot();
    if (!slot.set.load(std::memory_order_acquire)) return;
    std::shared_ptr<const ReadHook> hook;
    {
        std::lock_guard lock(slot.mutex);
        // The copy keeps the function alive after the lock is released, so a hook can run long, or
        // outlast its scope object, without holding up the slot.
        hook = slot.*moment;
    }
    // The second test matters because an empty function is stored behind a non-null pointer.
    if (hook && *hook) (*hook)(path);
}

}  // namespace

ScopedReadHook::ScopedReadHook(ReadHook hook) : ScopedReadHook(std::move(hook), {}) {}

ScopedReadHook::ScopedReadHook(ReadHook before, ReadHook after) {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.before = std::make_shared<const ReadHook>(std::move(before));
    slot.after = std::make_shared<const ReadHook>(std::move(after));
    slot.update();
}

ScopedReadHook::~ScopedReadHook() {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    // Clears the slot rather than restoring an earlier hook, so scopes of this type must not be
    // nested.
    slot.before.reset();
    slot.after.reset();
    slot.update();
}

ScopedWriteHook::ScopedWriteHook(ReadHook hook) {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.write = std::make_shared<const ReadHook>(std::move(hook));
    slot.update();
}

ScopedWriteHook::~ScopedWriteHook() {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.write.reset();
    slot.update();
}

void beforeRead(const std::filesystem::path& path) { call(path, &ReadHookSlot::before); }

void afterRead(const std::filesystem::path& path) { call(path, &ReadHookSlot::after); }

void beforeWrite(const std::filesystem::path& path) { call(path, &ReadHookSlot::write); }

}  // namespace ddd::platform::testing
