#pragma once

#include <vector>

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report {

// Merges all parsed downloads of one driver, in any order (null entries are skipped), into one
// history: the identity of the newest download (its second-generation identification when
// present), one record per day, the days whose copies differ, the activity spans of the merged
// days and the card's lists without repetitions. Only reads the card files; the result holds no
// reference into them. Never fails for any card content.
MergedCardData mergeCardFiles(const std::vector<const DriverCardFile*>& files);

// The merge's choice of each day's record alone, `mergeCardFiles(files).merged`, without the
// identity, the lists or the spans, for a reader that needs only the days.
MergedDays mergeCardDays(const std::vector<const DriverCardFile*>& files);

}  // namespace ddd::report
