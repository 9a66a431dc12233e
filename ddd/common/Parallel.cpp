#include "ddd/common/Parallel.h"

#include <algorithm>
#include <cstdlib>

namespace ddd::detail {

namespace {

constexpr std::uint64_t kMostWorkers = 1048576;

// The value atoi would give, saturated instead of overflowing: leading white space and a sign
// are allowed, reading stops at the first character that is not a digit, 0 when no number
// begins the text.
std::int64_t readLimit(const char* text) noexcept {
    if (text == nullptr) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = std::min<std::int64_t>(value * 10 + (*text - '0'), INT64_C(1) << 40);
    }
    return negative ? -value : value;
}

}  // namespace

std::uint32_t parallelWorkerCount(std::uint64_t count, std::uint32_t maxThreads, unsigned hardware,
                                  const char* envLimit) noexcept {
    std::uint64_t threads = hardware == 0 ? 1 : hardware;
    std::uint64_t limit = maxThreads;
    const std::int64_t fromEnv = readLimit(envLimit);
    if (fromEnv >= 1) limit = static_cast<std::uint64_t>(fromEnv);
    if (limit != 0) threads = std::min(threads, limit);
    return static_cast<std::uint32_t>(std::min(threads, std::min(count, kMostWorkers)));
}

std::uint32_t parallelWorkerCount(std::uint64_t count, std::uint32_t maxThreads) noexcept {
    return parallelWorkerCount(count, maxThreads, std::thread::hardware_concurrency(),
                               std::getenv("DDD_MAX_THREADS"));
}

}  // namespace ddd::detail
