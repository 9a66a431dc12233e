#pragma once

// The settings-side inputs of a driver analysis: the build options with their timings record,
// the process-wide company night window, and the fixed parameters of the shift detection and the
// common counting.

#include <cstdint>
#include <utility>

#include "ddd/report/rules/NightOptions.h"
#include "ddd/report/rules/RuleSet.h"

namespace ddd::report {

// Whole milliseconds of wall-clock time per build step; 0 for a step that did not run.
struct BuildTimings {
    std::int64_t mergeMs = 0;       // merge of the card files (second builder)
    std::int64_t projectionMs = 0;  // projection (first builder)
    std::int64_t stage1Ms = 0;      // the whole first pair
    std::int64_t shiftsMs = 0;      // shift detection
    std::int64_t detailsMs = 0;     // vehicle list for the rows and the shift rows
    std::int64_t referenceMs = 0;   // common counting (EU only)
    std::int64_t strictMs = 0;      // rule checks with violation details
    std::int64_t forecastsMs = 0;   // forecasts (EU with at least one shift)
    std::int64_t stage2Ms = 0;      // the whole second pair
    std::int64_t totalMs = 0;       // the whole build

    friend bool operator==(const BuildTimings&, const BuildTimings&) = default;
};

struct BuildOptions {
    RuleSet ruleSet = RuleSet::eu;
    // 1: the builders of each pair run one after the other on the calling thread; any other
    // value lets them run on two threads. The model is the same either way.
    std::uint32_t threadLimit = 1;
    BuildTimings* timings = nullptr;  // filled by a successful build when set
    // 0: no limit; otherwise the largest accepted product of (daily rests + 1) and merged spans.
    std::uint64_t sizeLimit = 0;
    NightOptions night;
};

// The fixed values of the common counting (1-8) and the shift detection (9-12).
struct AnalysisParameters {
    double drivingLevel3Excess = 0.1;     // relative excess over 600 driving minutes up to level 3
    double drivingLevel4Excess = 0.2;     // ... up to level 4
    double drivingLevel5Excess = 0.5;     // ... up to level 5; above it level 6
    std::int64_t nightDutyMinutes = 260;  // least night minutes of finding 201701
    std::int64_t nightDutyLevel4Minutes = 660;  // duty minutes from which 201701 has level 4
    std::int64_t nightDutyLevel5Minutes = 780;  // ... level 5
    std::int64_t breakLevel4Excess = 30;        // excess minutes over 270 of 200807 for level 4
    std::int64_t breakLevel5Excess = 90;        // ... level 5
    std::int64_t shiftRestSeconds = 25200;      // a gap longer than 7 h can end a shift
    std::int64_t shiftLongRestSeconds = 32400;  // a rest of 9 h or more is preferred
    std::int64_t shiftWindowSeconds = 54000;    // normal window after the shift start (15 h)
    std::int64_t shiftExtendedWindowSeconds = 61200;  // extended window (17 h)

    friend bool operator==(const AnalysisParameters&, const AnalysisParameters&) = default;
};

AnalysisParameters defaultAnalysisParameters();

// The company night window (start, end) in seconds of the day; it passes midnight when end is
// below start. Process-wide, read and written as one value; 22:00 to 06:00 until first set.
std::pair<std::int64_t, std::int64_t> nightWindow();
// Replaces the window when both values lie in 0..86399; otherwise nothing changes.
void setNightWindow(std::pair<std::int64_t, std::int64_t> window);

}  // namespace ddd::report
