#pragma once

// The tests' waits for a state another thread or process brings about. Tests run side by side on
// loaded two-core machines, where the sanitizer build takes several times as long; a wait ends as
// soon as its condition holds, so a generous overall limit costs nothing while the code is right.

#include <chrono>
#include <functional>
#include <thread>

namespace ddd::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The overall limit of one wait (for a page's state, a process's end, a service's step).
inline constexpr int kPageWaitMs = kSanitizerBuild ? 240000 : 120000;

// Asks done() every few milliseconds until it holds or limitMs has passed; answers done().
inline bool waitUntil(const std::function<bool()>& done, int limitMs = kPageWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ddd::testing
