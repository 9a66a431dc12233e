#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddd/report/ActivitySpan.h"

namespace ddd::report::detail {

// Puts spans into canonical order in place. With more than one chunk the vector is cut into
// `chunks` nearly equal ranges that are sorted independently, then adjacent sorted ranges are
// merged pairwise, pass after pass; each phase is spread over threads by parallelFor with
// `threadLimit` (1 = everything on the calling thread, in order; 0 = no limit). The result is
// the same for every chunk count and thread limit, because equivalent spans are identical.
void sortCanonical(std::vector<ActivitySpan>& spans, std::uint32_t chunks,
                   std::uint32_t threadLimit);

// Sorts chunk i, the range [bounds[i], bounds[i + 1]), in canonical order.
void sortRunCanonical(std::vector<ActivitySpan>& spans, const std::vector<std::uint64_t>& bounds,
                      std::size_t i);

// One list in canonical order of lists that each are in canonical order: the same as their
// concatenation sorted, because equivalent spans are identical, at the cost of a merge.
std::vector<ActivitySpan> mergeCanonical(
    const std::vector<const std::vector<ActivitySpan>*>& lists);

}  // namespace ddd::report::detail
