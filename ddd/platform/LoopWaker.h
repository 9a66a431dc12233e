#pragma once

// Wakes a waiting loop from other threads and from the termination signals.

namespace ddd::platform {

class LoopWaker {
  public:
    LoopWaker();
    LoopWaker(const LoopWaker&) = delete;
    LoopWaker& operator=(const LoopWaker&) = delete;
    ~LoopWaker();

    // Any thread, and signal handlers: the next (or the current) wait returns.
    void wake() noexcept;
    // Waits until woken or timeoutMs passed (negative: no limit); clears the wake-up.
    void wait(int timeoutMs) noexcept;

  private:
    int fd_ = -1;
};

// From now on SIGTERM and SIGINT do not end the process: they set a flag that
// terminationRequested() reads and wake the given waker (which must outlive the handlers;
// pass nullptr to detach it).
void catchTerminationSignals(LoopWaker* waker);
bool terminationRequested() noexcept;

}  // namespace ddd::platform
