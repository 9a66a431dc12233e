#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddd/common/Parallel.h"

namespace ddd::finder::detail {

// The files read per round of a scan.
inline constexpr std::size_t kReadRound = 256;

// Works through the listed files in rounds: read(k, file) on several threads (k is the slot of
// the file in its round, below kReadRound), then take(k, file) for each file of the round in
// list order on the calling thread, where progress and cancel are answered. A round starts only
// while more() is true.
template <typename Read, typename Take, typename More>
void readInRounds(const std::vector<std::size_t>& files, Read&& read, Take&& take, More&& more) {
    for (std::size_t first = 0; first < files.size() && more(); first += kReadRound) {
        const std::size_t round = std::min(kReadRound, files.size() - first);
        parallelFor(round, [&](std::uint64_t k) { read(static_cast<std::size_t>(k), files[first + k]); });
        for (std::size_t k = 0; k < round; ++k) take(k, files[first + k]);
    }
}

}  // namespace ddd::finder::detail
