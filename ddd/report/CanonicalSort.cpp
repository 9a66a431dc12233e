/*
 * Sorts activity spans into canonical order and merges lists that are already in that order. The
 * chunked sort works bottom-up: it cuts the vector at shared bounds, sorts the ranges
 * independently, then merges neighbours in passes of doubling width. Within a phase the items
 * touch disjoint ranges, so they may run in parallel, but a phase must be finished before the next
 * one reads its ranges. The list merge runs on the calling thread with a heap and leaves its
 * inputs unchanged.
 */
#include "ddd/report/CanonicalSort.h"

#include <algorithm>

#include "ddd/common/Parallel.h"

namespace ddd::report::detail {

namespace {

// Runs body(i) for i < count: on the caller in order when the limit is 1, else through
// parallelFor (which itself runs on the caller when it chooses one worker).
template <typename Body>
void forEachItem(std::uint64_t count, std::uint32_t threadLimit, Body&& body) {
    if (threadLimit == 1) {
        for (std::uint64_t i = 0; i < count; ++i) body(i);
        return;
    }
    ddd::parallelFor(count, body, threadLimit);
}

}  // namespace

// Chunks share no elements, so different values of i may run at the same time. bounds needs an
// entry at i + 1.
void sortRunCanonical(std::vector<ActivitySpan>& spans, const std::vector<std::uint64_t>& bounds,
                      std::size_t i) {
    auto first = spans.begin() + static_cast<std::ptrdiff_t>(bounds[i]);
    auto last = spans.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]);
    std::sort(first, last, CanonicalLess{});
}

void sortCanonical(std::vector<ActivitySpan>& spans, std::uint32_t chunks,
                   std::uint32_t threadLimit) {
    if (chunks <= 1) {
        std::sort(spans.begin(), spans.end(), CanonicalLess{});
        return;
    }
    const std::uint64_t n = spans.size();
    const std::uint64_t k = chunks;
    std::vector<std::uint64_t> bounds(k + 1);
    // Multiplying before dividing spreads the remainder: 10 spans in 4 chunks give the bounds 0,
    // 2, 5, 7, 10. With more chunks than spans some ranges are empty, which sorting and merging
    // accept.
    for (std::uint64_t i = 0; i <= k; ++i) bounds[i] = i * n / k;

    forEachItem(k, threadLimit, [&](std::uint64_t i) {
        sortRunCanonical(spans, bounds, static_cast<std::size_t>(i));
    });

    for (std::uint64_t w = 1; w < k; w *= 2) {
        // Counts the pairs whose second run exists. For k = 5 the passes do 2, 1 and 1 merges:
        // runs 0+1 and 2+3, then 0-1 with 2-3, and finally 0-3 with run 4, which had waited.
        const std::uint64_t merges = (k + w - 1) / (2 * w);
        forEachItem(merges, threadLimit, [&](std::uint64_t j) {
            const std::uint64_t lo = 2 * w * j;
            const std::uint64_t mid = lo + w;
            if (mid >= k) return;  // a trailing run without a partner waits for a later pass
            const std::uint64_t hi = std::min(lo + 2 * w, k);
            auto base = spans.begin();
            std::inplace_merge(base + static_cast<std::ptrdiff_t>(bounds[lo]),
                               base + static_cast<std::ptrdiff_t>(bounds[mid]),
                               base + static_cast<std::ptrdiff_t>(bounds[hi]), CanonicalLess{});
        });
    }
}

std::vector<ActivitySpan> mergeCanonical(
    const std::vector<const std::vector<ActivitySpan>*>& lists) {
    // The unread rest of one list; the heap keeps the one with the least next span on top.
    struct Rest {
        const ActivitySpan* next;
        const ActivitySpan* end;
    };
    // The standard heap puts the greatest element on top, so the comparison is reversed to bring
    // the least span there. It dereferences next, which is why empty lists never enter the heap.
    const auto later = [](const Rest& x, const Rest& y) { return canonicalLess(*y.next, *x.next); };
    std::size_t total = 0;
    std::vector<Rest> heap;
    for (const std::vector<ActivitySpan>* list : lists) {
        total += list->size();
        if (!list->empty()) heap.push_back({list->data(), list->data() + list->size()});
    }
    std::vector<ActivitySpan> out;
    out.reserve(total);
    std::make_heap(heap.begin(), heap.end(), later);
    while (heap.size() > 1) {
        std::pop_heap(heap.begin(), heap.end(), later);
        // pop_heap has moved the least entry to the back, where it is advanced in place and then
        // either dropped when used up or pushed back in.
        Rest& least = heap.back();
        out.push_back(*least.next);
        if (++least.next == least.end) {
            heap.pop_back();
        } else {
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    // One remaining list needs no more comparisons, so its rest is copied in one go.
    if (!heap.empty()) out.insert(out.end(), heap.front().next, heap.front().end);
    return out;
}

}  // namespace ddd::report::detail
