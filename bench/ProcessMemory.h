#pragma once

// The resident memory of this process as the system counts it (/proc/self/status), and its peak
// set back to the present, for benchmarks that measure what one step needs.

#include <malloc.h>

#include <fstream>
#include <string>

namespace ddd::bench {

// A "kB" field of /proc/self/status ("VmRSS:", "VmHWM:"); 0 when it is not there.
inline long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return 0;
}

// Hands freed memory back to the system, then sets the peak ("VmHWM:") back to the present.
inline void resetPeakMemory() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace ddd::bench
