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
        hook = slot.*moment;
    }
    if (hook && *hook) (*hook)(path);
}

}  // namespace

ScopedReadHook::ScopedReadHook(ReadHook hook) : ScopedReadHook(std::move(hook), {}) {}

ScopedReadHook::ScopedReadHook(ReadHook before, ReadHook after) {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.before = std::make_shared<const ReadHook>(std::move(before));
    slot.after = std::make_shared<const ReadHook>(std::move(after));
    slot.set = true;
}

ScopedReadHook::~ScopedReadHook() {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.set = false;
    slot.before.reset();
    slot.after.reset();
}

void beforeRead(const std::filesystem::path& path) { call(path, &ReadHookSlot::before); }

void afterRead(const std::filesystem::path& path) { call(path, &ReadHookSlot::after); }

}  // namespace ddd::platform::testing
