#pragma once

// The analysis JSON: the text form of one driver's model that the dashboard page renders and the
// report cache keeps. Its member names and order are what the page reads; the document is one
// compact object (indented only when the options ask for it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/json/JsonWriter.h"
#include "ddd/report/timeline/MergedCardData.h"
#include "ddd/report/json/ModelJsonOptions.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// The whole document. A failed model gives {"ok":false,"error":...}. Never fails but on memory.
std::string writeModelJson(const ReportModel& model, const ModelJsonOptions& options);

// The vehicle uses of a period key: the model's list (or the merged card data's vehicles when it
// is empty) for the whole period, else those of the key's month.
std::vector<VehicleUse> vehicleUsesOfPeriod(const ReportModel& model, std::string_view key);

// The begins of the shifts that start before the display day of the use's first time and overlap
// the use; empty when the first or last time is not a valid card time.
std::vector<std::int64_t> priorDayShiftStarts(const ReportModel& model, const VehicleUse& use);

// The "bussgeld" member of the model (EU rule set with fines shown), else nothing.
void writeFinesJson(JsonWriter& w, const ReportModel& model, const ModelJsonOptions& options);

// The "night" member when the model resolved night-work rules, else nothing. view: add the
// members that give times in UTC seconds.
void writeNightWorkJson(JsonWriter& w, const ReportModel& model, bool view);

}  // namespace ddd::report
