#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"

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

// A run of spans in canonical order, [first, last).
struct SpanRun {
    const ActivitySpan* first = nullptr;
    const ActivitySpan* last = nullptr;
};

// Merges runs that each are in canonical order into out, which has room for all their spans.
void mergeCanonicalInto(const std::vector<SpanRun>& runs, ActivitySpan* out);

// Start times that cut the spans of lists in canonical order into about `parts` ranges of
// similar size: ascending, at most parts - 1 of them. Range p holds the spans whose start is at
// or after cut p - 1 and before cut p; no span is ever split from spans of the same start.
std::vector<std::int64_t> startCuts(const std::vector<const std::vector<ActivitySpan>*>& lists,
                                    std::size_t parts);

// The index of the first span of a list in canonical order whose start is not before t.
std::size_t firstStartingAt(const std::vector<ActivitySpan>& list, std::int64_t t);

// A vector of n default spans whose memory was first written by the workers of parallelFor
// (threadLimit as there): on machines where a page fault is costly, faulting in a large fresh
// buffer from one thread takes longer than filling it.
std::vector<ActivitySpan> spansFaultedInParallel(std::size_t n, std::uint32_t threadLimit);

}  // namespace ddd::report::detail
