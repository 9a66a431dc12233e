#pragma once

// Searching time-ordered lists of [start, end) records (activity spans, rest blocks) by time.
// The rule checks ask again and again which records overlap a stretch; walking the whole list
// each time makes a five-year analysis quadratic. IntervalSearch finds the first record that
// can reach into a stretch by binary search on the running maximum of the ends and stops at
// the first record that starts at or after the stretch's end, so it visits the same records in
// the same order as a walk over the whole list. A list not sorted by start is walked whole, so
// the answers never depend on the order of the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"

namespace ddd::report {

// The two marks of a span that the rule timeline reads besides time and activity: the span
// was filled in where no record told the activity, and the span is the still open trailing
// rest of a download's latest day (only assumed to go on).
inline bool isFilledSpan(const ActivitySpan& s) { return s.noData != 0; }
inline bool isAssumedRestSpan(const ActivitySpan& s) { return s.source == 5; }

template <class Record>
class IntervalSearch {
  public:
    explicit IntervalSearch(const std::vector<Record>& records) : records_(&records) {
        for (std::size_t i = 1; i < records.size(); ++i) {
            if (records[i].start < records[i - 1].start) {
                sorted_ = false;
                return;
            }
        }
        maxEnd_.reserve(records.size());
        std::int64_t m = INT64_MIN;
        for (const Record& r : records) maxEnd_.push_back(m = std::max(m, r.end));
    }

    const std::vector<Record>& records() const { return *records_; }

    // Calls visit(record) for every record with end > a and start < b, in list order.
    template <class Visit>
    void forEachOverlap(std::int64_t a, std::int64_t b, Visit&& visit) const {
        const std::vector<Record>& r = *records_;
        for (std::size_t i = firstReaching(a); i < r.size(); ++i) {
            if (sorted_ && r[i].start >= b) break;
            if (r[i].end > a && r[i].start < b) visit(r[i]);
        }
    }

    // Calls visit(record) for every record with a <= start < b, in list order.
    template <class Visit>
    void forEachStartingIn(std::int64_t a, std::int64_t b, Visit&& visit) const {
        const std::vector<Record>& r = *records_;
        for (std::size_t i = firstStartingAtOrAfter(a); i < r.size(); ++i) {
            if (sorted_ && r[i].start >= b) break;
            if (r[i].start >= a && r[i].start < b) visit(r[i]);
        }
    }

    // Every record before the returned index starts before a (0 when the list is unsorted).
    std::size_t firstStartingAtOrAfter(std::int64_t a) const {
        if (!sorted_) return 0;
        const std::vector<Record>& r = *records_;
        return static_cast<std::size_t>(
            std::partition_point(r.begin(), r.end(), [a](const Record& x) { return x.start < a; }) -
            r.begin());
    }

  private:
    // Every record before the returned index ends at or before a.
    std::size_t firstReaching(std::int64_t a) const {
        if (!sorted_) return 0;
        return static_cast<std::size_t>(std::upper_bound(maxEnd_.begin(), maxEnd_.end(), a) -
                                        maxEnd_.begin());
    }

    const std::vector<Record>* records_;
    std::vector<std::int64_t> maxEnd_;  // running maximum of the ends; unused when unsorted
    bool sorted_ = true;
};

using SpanSearch = IntervalSearch<ActivitySpan>;

// True when [a, b) lies inside the data (the first span starts at or before a, b is at or
// before the end of the last span of the list) and the spans overlapping it, in list order,
// leave no hole and hold no unknown activity.
bool isCovered(const SpanSearch& search, std::int64_t a, std::int64_t b);

}  // namespace ddd::report
