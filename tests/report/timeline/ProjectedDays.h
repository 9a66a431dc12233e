#pragma once

// The days an activity projection holds against the days the card's blocks record.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::testing {

// The UTC day numbers on which the spans hold recorded activity: the pieces the decoder fills in
// for days without a record (card absent, no change word) are left out.
inline std::set<std::int64_t> recordedDays(const std::vector<ActivitySpan>& spans) {
    std::set<std::int64_t> days;
    for (const ActivitySpan& s : spans) {
        if (s.changeWord != 0 || s.cardAbsent == 0) days.insert(s.start / 86400);
    }
    return days;
}

// The UTC day numbers of a block's day records that hold at least one change.
inline std::set<std::int64_t> daysOfRecords(const std::optional<CardApplicationData>& app) {
    std::set<std::int64_t> days;
    if (app && app->driverActivityData) {
        for (const DailyActivityRecord& r : app->driverActivityData->days) {
            if (!r.changes.empty()) days.insert(r.dayStart / 86400);
        }
    }
    return days;
}

}  // namespace ddd::testing
