#pragma once

#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/tacho/CardActivity.h"

namespace ddd::report {

// Turns the daily activity records of one card application into spans, in the order they are
// produced (not canonical). Within a day each change closes the span before it; the day's last
// span runs to the next UTC midnight; days without a record are filled with one card-absent
// piece per UTC day (activity 255, or the activity of a card-absent span before the gap); the
// span open after the card's last change ends at its own start. A day whose changes go back in
// time is read as the merge reads it for the rule checks (see detail::resolveDayMinutes), so
// its spans do not overlap; they carry the order-fault flag. Changes of a repeated day that
// start before the running span are kept at the end of the list.
// A pure function of its input; bad data gives fewer spans or unknown activity, never an error.
std::vector<ActivitySpan> decodeDailyActivity(const std::vector<DailyActivityRecord>& records);

}  // namespace ddd::report
