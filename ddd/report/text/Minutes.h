#pragma once

#include <cstdint>
#include <string>

namespace ddd::report {

// A count of minutes as hours and minutes, "%02lld:%02lld": hours have at least two digits and
// no upper bound (1500 gives "25:00", 6000 "100:00"); a negative count is taken as 0 ("00:00").
std::string formatMinutes(std::int64_t minutes);

}  // namespace ddd::report
