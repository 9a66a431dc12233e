#pragma once

// The night-work member "night" of the analysis JSON: the company's night-work settings as they
// apply to the driver, every resolved night-work rule, the German night-worker status per year
// and the working days whose night-work average cannot be judged yet.

#include <vector>

#include "ddd/report/json/JsonWriter.h"
#include "ddd/report/rules/NightRules.h"

namespace ddd::report {

// One resolved rule as an object, where a value is due. view: add the "...Utc" members.
void writeNightRuleJson(JsonWriter& w, const NightRuleSelection& rule, bool view);

}  // namespace ddd::report
