/*
 * Wakes a polling loop through an eventfd: wake adds to its counter, wait polls it and reads it
 * back to zero. The signal handler sets a flag and wakes the registered waker.
 */
#include "ddd/platform/LoopWaker.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace ddd::platform {
namespace {

std::atomic<LoopWaker*> signalWaker{nullptr};
volatile sig_atomic_t terminationFlag = 0;

void onTerminationSignal(int) {
    // The handler may interrupt code that is about to read errno.
    const int saved = errno;
    terminationFlag = 1;
    if (LoopWaker* waker = signalWaker.load()) waker->wake();
    errno = saved;
}

}  // namespace

LoopWaker::LoopWaker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LoopWaker::~LoopWaker() {
    LoopWaker* self = this;
    // Detaches only this waker; another one registered meanwhile stays in place.
    signalWaker.compare_exchange_strong(self, nullptr);
    if (fd_ >= 0) ::close(fd_);
}

void LoopWaker::wake() noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(fd_, &one, sizeof one);
}

void LoopWaker::wait(int timeoutMs) noexcept {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) > 0) {
        // One read clears the whole counter, so several wakes before a wait end just one wait.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
    }
}

void catchTerminationSignals(LoopWaker* waker) {
    signalWaker.store(waker);
    struct sigaction action{};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool terminationRequested() noexcept { return terminationFlag != 0; }

}  // namespace ddd::platform
