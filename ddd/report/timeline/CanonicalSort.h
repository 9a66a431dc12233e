#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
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

// A fixed number of spans in memory of its own. Its default spans are constructed by the workers
// of parallelFor, each on its own share of the pages: on machines where a page fault is costly,
// faulting in a large fresh buffer from one thread takes longer than filling it.
class SpanBuffer {
  public:
    using value_type = ActivitySpan;
    using iterator = ActivitySpan*;
    using const_iterator = const ActivitySpan*;

    SpanBuffer() = default;
    // n default spans; threadLimit as for parallelFor (1: all on the calling thread).
    SpanBuffer(std::size_t n, std::uint32_t threadLimit);
    // A copy of the spans.
    SpanBuffer(std::span<const ActivitySpan> spans);
    SpanBuffer(const std::vector<ActivitySpan>& spans)
        : SpanBuffer(std::span<const ActivitySpan>(spans)) {}
    SpanBuffer(const SpanBuffer& other) : SpanBuffer(std::span<const ActivitySpan>(other)) {}
    SpanBuffer& operator=(const SpanBuffer& other);
    // A moved-from buffer is empty.
    SpanBuffer(SpanBuffer&& other) noexcept
        : spans_(std::move(other.spans_)), size_(std::exchange(other.size_, 0)) {}
    SpanBuffer& operator=(SpanBuffer&& other) noexcept {
        spans_ = std::move(other.spans_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    ActivitySpan* data() { return spans_.get(); }
    const ActivitySpan* data() const { return spans_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ActivitySpan* begin() { return data(); }
    ActivitySpan* end() { return data() + size_; }
    const ActivitySpan* begin() const { return data(); }
    const ActivitySpan* end() const { return data() + size_; }
    ActivitySpan& operator[](std::size_t i) { return spans_[i]; }
    const ActivitySpan& operator[](std::size_t i) const { return spans_[i]; }
    operator std::span<const ActivitySpan>() const { return {data(), size_}; }
    // A copy, where a list of spans is asked for.
    operator std::vector<ActivitySpan>() const { return {begin(), end()}; }

    friend bool operator==(const SpanBuffer& a, std::span<const ActivitySpan> b);
    friend bool operator==(const SpanBuffer& a, const SpanBuffer& b) {
        return a == std::span<const ActivitySpan>(b);
    }
    friend bool operator==(const SpanBuffer& a, const std::vector<ActivitySpan>& b) {
        return a == std::span<const ActivitySpan>(b);
    }

  private:
    struct Release {
        void operator()(ActivitySpan* p) const noexcept;
    };
    std::unique_ptr<ActivitySpan[], Release> spans_;
    std::size_t size_ = 0;
};

// SpanBuffer(n, threadLimit).
SpanBuffer spansFaultedInParallel(std::size_t n, std::uint32_t threadLimit);

}  // namespace ddd::report::detail
