#pragma once

#include <cstdlib>

// Stops the fuzzer with a crash when a property of the code under test does not hold.
inline void fuzzCheck(bool condition) {
    if (!condition) std::abort();
}
