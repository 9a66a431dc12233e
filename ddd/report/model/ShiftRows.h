#pragma once

// The figures of the shift table besides a shift's own totals: per-activity minutes and their
// night parts, stops, activities, vehicles, distance and the rest that follows the shift.

#include <cstdint>
#include <string>
#include <span>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/model/Shifts.h"

namespace ddd::report {

// One vehicle use as the rows read it.
struct ShiftVehicleUse {
    std::int64_t firstUse = 0;
    std::int64_t lastUse = 0;
    std::uint32_t odometerBegin = 0;
    std::uint32_t odometerEnd = 0;
    std::string registrationNumber;

    friend bool operator==(const ShiftVehicleUse&, const ShiftVehicleUse&) = default;
};

struct ShiftRow {
    std::int64_t drivingNightMinutes = 0;
    std::int64_t workNightMinutes = 0;
    std::int64_t availabilityNightMinutes = 0;
    std::int64_t restNightMinutes = 0;
    std::int64_t unknownNightMinutes = 0;
    std::int64_t drivingMinutes = 0;
    std::int64_t workMinutes = 0;
    std::int64_t availabilityMinutes = 0;
    std::int64_t restMinutes = 0;
    std::int64_t unknownMinutes = 0;
    std::int64_t stops = 0;          // runs of break, rest or unknown pieces
    std::int64_t activityCount = 0;  // the shift's pieces less the joined driving pieces
    std::string vehicles;            // registration numbers joined with ", "
    std::int64_t distance = 0;       // km of the vehicle uses that end in the shift
    std::int64_t restAfterMinutes = 0;
    std::int64_t dailyRestMinutes = 0;
    std::int64_t splitRestMinutes = 0;
    bool low = false;  // the rest after the shift is not assessed as a daily rest

    friend bool operator==(const ShiftRow&, const ShiftRow&) = default;
};

// One row per shift, same order. Reads the company night window (nightWindow()) once per piece.
// Never fails.
std::vector<ShiftRow> buildShiftRows(const std::vector<WorkShift>& shifts,
                                     std::span<const ActivitySpan> allSpans,
                                     const std::vector<ActivitySpan>& timeline,
                                     const std::vector<ShiftVehicleUse>& uses);

}  // namespace ddd::report
