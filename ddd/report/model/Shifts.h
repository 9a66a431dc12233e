#pragma once

// Work shifts: the stretches from the start of a duty period to the start of the rest that ends
// it, cut from a driver's activity in UTC time.

#include <cstdint>
#include <span>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"

namespace ddd::report {

// A time mark taken from the merged card data: a specific condition (type 1 out of scope
// begins, 2 out of scope ends, 3 ferry or train crossing) or a place entry (its entry type).
struct RuleInputMark {
    std::int64_t time = 0;
    std::uint32_t type = 0;

    friend bool operator==(const RuleInputMark&, const RuleInputMark&) = default;
};

struct WorkShift {
    std::int64_t begin = 0;  // first duty second
    std::int64_t end = 0;    // start of the rest that ends the shift (exclusive)
    std::int64_t drivingSeconds = 0;
    std::int64_t workSeconds = 0;
    std::int64_t availabilitySeconds = 0;
    std::int64_t restSeconds = 0;
    std::int64_t unknownSeconds = 0;
    std::int64_t pieceCount = 0;  // timeline pieces overlapping the shift with positive length
    bool crew = false;            // a multi-manning interval overlaps the shift

    friend bool operator==(const WorkShift&, const WorkShift&) = default;
};

// Cuts the activity into work shifts, in time order. timeline: the projection's distinct spans;
// allSpans: every span any file holds (the totals and crew marks come from these, or from the
// timeline when allSpans is empty; a span held twice adds nothing to them); conditions and
// places: one mark per specific condition and per place entry. Never fails.
std::vector<WorkShift> detectShifts(const std::vector<ActivitySpan>& timeline,
                                    std::span<const ActivitySpan> allSpans,
                                    const std::vector<RuleInputMark>& conditions,
                                    const std::vector<RuleInputMark>& places);

namespace detail {

// One stretch of the overlap-free activity of a driver.
struct ShiftPiece {
    std::int64_t from = 0;
    std::int64_t end = 0;
    std::uint32_t activity = 0;
};

// The spans (whole-day fillers dropped, sorted stably by start when they are not) made free of
// overlaps, the earlier span winning. Pieces are ordered by from and by end.
std::vector<ShiftPiece> shiftPieces(std::span<const ActivitySpan> spans);

// Index of the first piece whose end lies after t.
std::size_t firstPieceEndingAfter(const std::vector<ShiftPiece>& pieces, std::int64_t t);

}  // namespace detail
}  // namespace ddd::report
