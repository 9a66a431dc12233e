#pragma once

#include <string>
#include <string_view>

#include "ddd/vehicle/VehicleModel.h"

namespace ddd::vehicle {

// The vehicle view document for the dashboard page: one JSON object without whitespace with the
// vehicle's header, period, month choice, counters, the five lists and the overspeed control
// data, for the whole period (empty key, or any key that parseMonthKey refuses) or for the month
// of a "YYYY/MM" key. Texts are German and untranslated; times are shown in the display clock, so
// a caller that needs one clock for the whole document holds a tz::ClockHold. Every text is
// written as valid UTF-8. A model that is not ok gives
// {"ok":false,"kind":"vehicle","error":"Die Fahrzeugdatei konnte nicht gelesen werden."}.
// Only allocation failures throw.
std::string vehicleViewJson(const VehicleModel& model, std::string_view monthKey);

}  // namespace ddd::vehicle
