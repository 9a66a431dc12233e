#pragma once

// A smoke run (DDD_BENCH_SMOKE set and not "0", as the test script runs the benchmarks) only
// checks that every benchmark works: the benchmarks that take long at their measuring size run
// at a small one, and those with a fixed count of iterations run once. Read when the benchmarks
// are registered.

#include <cstdlib>
#include <string_view>

namespace ddd::bench {

inline bool smokeRun() {
    const char* value = std::getenv("DDD_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// The measuring size (or count of iterations), or the small one in a smoke run.
inline int smokeOr(int full, int small) { return smokeRun() ? small : full; }

}  // namespace ddd::bench
