#pragma once

#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/tacho/CardActivity.h"

namespace ddd::report {

// Turns the daily activity records of one card application into spans, in the order they are
// produced (not canonical). Within a day each change closes the span before it; the day's last
// span runs to the next UTC midnight; days without a record are filled with one card-absent
// piece per UTC day (activity 255, or the activity of a card-absent span before the gap); the
// span open after the card's last change ends at its own start. Repeated days and changes out
// of minute order are kept, and later recognised as repeated starts by the projection.
// A pure function of its input; bad data gives fewer spans or unknown activity, never an error.
std::vector<ActivitySpan> decodeDailyActivity(const std::vector<DailyActivityRecord>& records);

}  // namespace ddd::report
