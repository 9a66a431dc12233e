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
    std::shared_ptr<const ReadHook> hook;  // under mutex
};

ReadHookSlot& readHookSlot() {
    static ReadHookSlot slot;
    return slot;
}

}  // namespace

ScopedReadHook::ScopedReadHook(ReadHook hook) {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::make_shared<const ReadHook>(std::move(hook));
    slot.set = true;
}

ScopedReadHook::~ScopedReadHook() {
    ReadHookSlot& slot = readHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.set = false;
    slot.hook.reset();
}

void beforeRead(const std::filesystem::path& path) {
    ReadHookSlot& slot = readHookSlot();
    if (!slot.set.load(std::memory_order_acquire)) return;
    std::shared_ptr<const ReadHook> hook;
    {
        std::lock_guard lock(slot.mutex);
        hook = slot.hook;
    }
    if (hook && *hook) (*hook)(path);
}

}  // namespace ddd::platform::testing
