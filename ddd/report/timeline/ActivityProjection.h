#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/timeline/CanonicalSort.h"
#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report {

// What the projection takes from one card file.
struct FileProjection {
    // The file's decoded spans, in decoding order: its days first, then the repeated days.
    std::vector<ActivitySpan> spans;
    // The spans of the records of a day that an earlier record of the file already holds.
    std::vector<ActivitySpan> repeats;
};

// All card files of one driver projected onto one activity timeline. The activity comes from
// the first-generation data, plus the days that only the second-generation data holds; the
// vehicles, events, faults and specific conditions come from both generations' records, places
// and controls from the first-generation data alone.
struct Projection {
    // The distinct activity of all files: canonical order, repeated days removed, at most one
    // span per start second (the longest, so a zero-length span of two changes at one minute
    // gives way to the span that starts there).
    std::vector<ActivitySpan> spans;
    // Every span decoded from any file, the repeated days' too, each value once (a span two files
    // both hold is one span of the driver's), canonical order.
    detail::SpanBuffer allSpans;
    // Vehicle uses (one per registration number), places, events (events and faults together),
    // controls and specific conditions of all files; every other member stays empty.
    MergedCardData cardData;
};

// Decodes one file's activity into the slot and sets aside the spans of its repeated days (a
// later record of a day already held, decoded on its own). The activity is the first-generation
// block's days together with the days that only the second-generation block holds (a day in both
// comes from the first generation). A null file or a file without activity data in either block
// leaves the slot untouched.
void projectCardFile(const DriverCardFile* file, FileProjection& slot);

// The latest vehicle record per registration number (nation not considered) of the files'
// records of both generations, ordered by registration number bytes.
std::vector<VehicleUse> collectVehiclesByPlate(const std::vector<const DriverCardFile*>& files);

// The projection folded a group of files at a time, so that each group may be let go once added:
// the result is that of buildReportProjection over all the files added, however they were split
// into groups and in whatever order.
class ProjectionFold {
  public:
    ProjectionFold();
    ~ProjectionFold();
    ProjectionFold(const ProjectionFold&) = delete;
    ProjectionFold& operator=(const ProjectionFold&) = delete;

    // Null entries are skipped; threadLimit as for buildReportProjection.
    void add(const std::vector<const DriverCardFile*>& files, std::uint32_t threadLimit);
    Projection finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Projects the card files (null entries allowed) onto one timeline, a few files at a time, so
// that what it holds grows with the period the files cover rather than with their count.
// threadLimit 1 runs on the calling thread in order, 0 means no limit; the result is the same
// for every limit.
Projection buildReportProjection(const std::vector<const DriverCardFile*>& files,
                                 std::uint32_t threadLimit);

}  // namespace ddd::report
