#pragma once

// The fines member "bussgeld" of the analysis JSON: the estimate of the legal findings of an EU
// analysis, one row per finding, with the totals for driver and undertaking and the caveat.

#include <cstdint>
#include <vector>

#include "ddd/report/json/JsonWriter.h"
#include "ddd/report/json/ModelJsonOptions.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// Appends "bussgeld" to the open top-level object when the options show fines and the rule set
// is EU (0); otherwise nothing. The options' catalogue is used when it has entries, else the
// built-in one.
void writeFinesJson(JsonWriter& w, const std::vector<Violation>& violations, std::int32_t ruleSet,
                    const ModelJsonOptions& options);

}  // namespace ddd::report
