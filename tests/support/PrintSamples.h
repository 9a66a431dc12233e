#pragma once

// Report documents for the printer's tests and benchmarks: a driver month of 60 shifts (one
// page), a driver's whole period over some years, and a small vehicle.

#include <string>

namespace ddd::testing {

// March 2024 with two shifts every day but one (60 shifts), marked one-page. The last shift
// carries the vehicle "LAST-ROW 60".
std::string driverMonthHtml();
// Two shifts every working day over the years from 2020, the whole period (many pages).
std::string driverYearsHtml(int years);
// A vehicle unit's week.
std::string vehicleHtml();

}  // namespace ddd::testing
