/*
 * Sorts and merges span lists into canonical order, cuts such lists at common start times, and
 * provides span storage that several threads can fill. sortCanonical sorts chunks separately and
 * joins neighbours in passes of doubling width; mergeCanonical instead hands finished lists as
 * runs to a heap merge. A time from startCuts becomes an index into a list through
 * firstStartingAt. The merges and that search rely on sorted input and do not check it.
 */
#include "ddd/report/timeline/CanonicalSort.h"

#include <algorithm>
#include <memory>
#include <new>

#include "ddd/common/Parallel.h"

namespace ddd::report::detail {

void sortRunCanonical(std::vector<ActivitySpan>& spans, const std::vector<std::uint64_t>& bounds,
                      std::size_t i) {
    // Chunks share no element, so different i can be sorted at the same time.
    auto first = spans.begin() + static_cast<std::ptrdiff_t>(bounds[i]);
    auto last = spans.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]);
    std::sort(first, last, CanonicalLess{});
}

void sortCanonical(std::vector<ActivitySpan>& spans, std::uint32_t chunks,
                   std::uint32_t threadLimit) {
    // Zero chunks ends here too, which keeps the division by k below away from zero.
    if (chunks <= 1) {
        std::sort(spans.begin(), spans.end(), CanonicalLess{});
        return;
    }
    const std::uint64_t n = spans.size();
    const std::uint64_t k = chunks;
    std::vector<std::uint64_t> bounds(k + 1);
    // Ten spans in four chunks give 0, 2, 5, 7, 10; with fewer spans than chunks some ranges are
    // empty.
    for (std::uint64_t i = 0; i <= k; ++i) bounds[i] = i * n / k;

    forEachItem(k, threadLimit, [&](std::uint64_t i) {
        sortRunCanonical(spans, bounds, static_cast<std::size_t>(i));
    });

    for (std::uint64_t w = 1; w < k; w *= 2) {
        // Five chunks take three passes: w = 1 merges 0 with 1 and 2 with 3, w = 2 joins those
        // pairs, w = 4 adds chunk 4.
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

void mergeCanonicalInto(const std::vector<SpanRun>& runs, ActivitySpan* out) {
    // The heap keeps the run with the least next span on top.
    const auto later = [](const SpanRun& x, const SpanRun& y) {
        // The arguments are swapped because the standard heap puts the greatest element on top.
        return canonicalLess(*y.first, *x.first);
    };
    std::vector<SpanRun> heap;
    heap.reserve(runs.size());
    for (const SpanRun& r : runs) {
        // The comparison reads *first, so an empty run must not enter the heap.
        if (r.first != r.last) heap.push_back(r);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (heap.size() > 1) {
        // pop_heap moves the least run to the back, where it can be advanced without upsetting the
        // heap.
        std::pop_heap(heap.begin(), heap.end(), later);
        SpanRun& least = heap.back();
        *out++ = *least.first;
        if (++least.first == least.last) {
            heap.pop_back();
        } else {
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    if (!heap.empty()) std::copy(heap.front().first, heap.front().last, out);
}

std::vector<ActivitySpan> mergeCanonical(
    const std::vector<const std::vector<ActivitySpan>*>& lists) {
    std::vector<SpanRun> runs;
    std::size_t total = 0;
    for (const std::vector<ActivitySpan>* list : lists) {
        total += list->size();
        runs.push_back({list->data(), list->data() + list->size()});
    }
    std::vector<ActivitySpan> out(total);
    mergeCanonicalInto(runs, out.data());
    return out;
}

std::vector<std::int64_t> startCuts(const std::vector<const std::vector<ActivitySpan>*>& lists,
                                    std::size_t parts) {
    if (parts <= 1) return {};
    std::size_t total = 0;
    for (const auto* list : lists) total += list->size();
    // About 32 samples per range are enough to even the ranges out.
    const std::size_t step = std::max<std::size_t>(1, total / (parts * 32));
    std::vector<std::int64_t> samples;
    samples.reserve(total / step + lists.size());
    for (const auto* list : lists) {
        // Starting at index 0 gives even a short non-empty list one sample.
        for (std::size_t i = 0; i < list->size(); i += step) samples.push_back((*list)[i].start);
    }
    std::sort(samples.begin(), samples.end());
    std::vector<std::int64_t> cuts;
    for (std::size_t p = 1; p < parts && !samples.empty(); ++p) {
        const std::int64_t t = samples[p * samples.size() / parts];
        // Samples 5, 5, 5, 9 in four parts propose 5, 5, 9; the repeated 5 is dropped, as it would
        // make an empty range.
        if (cuts.empty() || cuts.back() < t) cuts.push_back(t);
    }
    return cuts;
}

std::size_t firstStartingAt(const std::vector<ActivitySpan>& list, std::int64_t t) {
    // Binary search on the start; yields the list's size when every span starts before t.
    const auto it = std::partition_point(list.begin(), list.end(),
                                         [t](const ActivitySpan& s) { return s.start < t; });
    return static_cast<std::size_t>(it - list.begin());
}

namespace {

// Storage for n spans, not yet constructed.
ActivitySpan* rawSpans(std::size_t n) {
    return n == 0 ? nullptr : static_cast<ActivitySpan*>(::operator new(n * sizeof(ActivitySpan)));
}

}  // namespace

void SpanBuffer::Release::operator()(ActivitySpan* p) const noexcept {
    // Spans need no destruction; the storage came from rawSpans.
    ::operator delete(static_cast<void*>(p));
}

SpanBuffer::SpanBuffer(std::size_t n, std::uint32_t threadLimit) : spans_(rawSpans(n)), size_(n) {
    constexpr std::size_t kPiece = 64 * 4096;  // bytes each worker constructs at a time
    constexpr std::size_t kPerPiece = kPiece / sizeof(ActivitySpan);
    ActivitySpan* first = spans_.get();
    // With spans of 32 bytes a piece holds 8192, so fewer than 32768 spans are constructed on the
    // calling thread.
    if (threadLimit == 1 || n < 4 * kPerPiece) {
        std::uninitialized_value_construct_n(first, n);
        return;
    }
    const std::size_t pieces = (n + kPerPiece - 1) / kPerPiece;
    ddd::parallelFor(
        pieces,
        [&](std::uint64_t i) {
            const std::size_t from = static_cast<std::size_t>(i) * kPerPiece;
            std::uninitialized_value_construct_n(first + from, std::min(kPerPiece, n - from));
        },
        threadLimit);
}

SpanBuffer::SpanBuffer(std::span<const ActivitySpan> spans)
    : spans_(rawSpans(spans.size())), size_(spans.size()) {
    // The storage holds no objects yet, so the spans are constructed in place rather than
    // assigned.
    std::uninitialized_copy(spans.begin(), spans.end(), spans_.get());
}

SpanBuffer& SpanBuffer::operator=(const SpanBuffer& other) {
    // The copy is complete before the old spans are released, so a failed allocation leaves this
    // buffer unchanged.
    if (this != &other) *this = SpanBuffer(other);
    return *this;
}

bool operator==(const SpanBuffer& a, std::span<const ActivitySpan> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

SpanBuffer spansFaultedInParallel(std::size_t n, std::uint32_t threadLimit) {
    return SpanBuffer(n, threadLimit);
}

}  // namespace ddd::report::detail
