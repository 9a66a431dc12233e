#pragma once

// The "evidence" member of a legal finding in the analysis JSON: the rule, instrument and article,
// the excess, and from the finding's detail the activity of its window, the rests around and
// inside it, the allowance already used and, for the 48-hour average, the averaging window.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ddd/report/JsonWriter.h"
#include "ddd/report/RestEvidence.h"
#include "ddd/report/Violation.h"
#include "ddd/report/ViolationDetails.h"
#include "ddd/report/WorkingTime.h"

namespace ddd::report {

// Appends "evidence" to the finding's open object. details: the model's violation details;
// windows: the model's averaging windows of the 48-hour average.
void writeEvidenceJson(JsonWriter& w, const std::vector<ViolationDetail>& details,
                       const std::vector<AverageWindow>& windows, const Violation& violation);
// The same with the details indexed once for all findings of a document.
void writeEvidenceJson(JsonWriter& w, const ViolationDetailIndex& details,
                       const std::vector<AverageWindow>& windows, const Violation& violation);

// One rest as an object, where a value is due.
void writeSpanJson(JsonWriter& w, const RestEvidence& rest);

// Inside an open object: the member `name` with the German zone abbreviation at `begin` and,
// when begin < end, "endZ" with the one at `end`; only while a display clock is set, begin is
// above 0 and the range lies near a summer-time switch. Otherwise nothing.
void writeZoneNameJson(JsonWriter& w, std::string_view name, std::int64_t begin, std::int64_t end);

}  // namespace ddd::report
