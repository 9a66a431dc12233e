#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ddd/common/Parallel.h"
#include "ddd/finder/Trip.h"

namespace ddd::finder {

// Runs body(chunk, first, last) over contiguous ranges of the trips on several threads and
// returns one result per chunk in trip order, so that joining them in order gives what one pass
// would. Small lists stay on the calling thread.
template <typename Result, typename Body>
std::vector<Result> overTripChunks(const std::vector<Trip>& trips, Body&& body) {
    constexpr std::size_t kChunk = 65536;
    const std::size_t chunks = std::max<std::size_t>(1, (trips.size() + kChunk - 1) / kChunk);
    std::vector<Result> results(chunks);
    parallelFor(chunks, [&](std::uint64_t chunk) {
        const std::size_t first = static_cast<std::size_t>(chunk) * kChunk;
        const std::size_t last = std::min(trips.size(), first + kChunk);
        body(results[static_cast<std::size_t>(chunk)], first, last);
    });
    return results;
}

}  // namespace ddd::finder
