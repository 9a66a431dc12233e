#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/vehicle/VehicleModel.h"

// Month keys ("2024/03") and the month view of a vehicle model. Two clocks meet here: the UTC
// days of the model (odometer and speed days) belong to the month of their UTC date, while
// instants (drives, sessions, log entries) are compared with the month's bounds in the display
// clock. A caller that must not mix two clocks in one document holds a tz::ClockHold.
namespace ddd::vehicle {

// The bounds [begin, end) of a key of exactly four digits, "/" and two digits, with a year from
// 1970 and a month 1-12: midnight of the first day of the month and of the next month in the
// display clock. False (outputs untouched) for any other text.
bool parseMonthKey(std::string_view key, std::int64_t& begin, std::int64_t& end);
// The key of the UTC calendar month of the time.
std::string monthKey(std::int64_t utc);
// The key of the calendar month of the time in the display clock.
std::string displayMonthKey(std::int64_t utc);
// The months that the model has data in, ascending, without repeats.
std::vector<std::string> monthKeys(const VehicleModel& model);
// "03.2024" for "2024/03"; the same rearrangement of any 7-byte text; "" for other lengths.
std::string monthLabel(std::string_view key);
// The model restricted to the month of the key, with `monthKey` set; a plain copy of the model
// when it is not ok or the key is not accepted. Card-less gaps are kept whole so that the drives'
// gap indexes stay valid; the header and the overspeed control data stay the model's.
VehicleModel monthOf(const VehicleModel& model, std::string_view key);

}  // namespace ddd::vehicle
