#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report::detail {

// The day key of a record's day: rounded to the nearest multiple of 86400, a remainder of
// exactly half a day rounding up.
std::int64_t dayKey(std::int64_t day);

// The card key: the issuing nation as one byte, a zero byte, the card number text.
std::string cardKeyOf(std::uint8_t nation, const std::string& cardText);
// The card-generation key: the card key, a zero byte, 1 for first- or 2 for second-generation data.
std::string cardGenerationKeyOf(const std::string& cardKey, bool firstGeneration);

// Picks one record per day from the day sources (downloads by ascending latest day and
// fingerprint, first generation before second within a download): the most complete copy, then
// the one of the newest download, then first-generation data, then the greatest card key. Also
// lists the days whose copies differ, with all their versions, and the days only ever held as a
// download's still-running latest day.
MergedDays chooseDayRecords(const std::vector<DaySource>& sources);

}  // namespace ddd::report::detail
