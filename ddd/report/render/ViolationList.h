#pragma once

// The lines of the violation block of the driver-card report: one line per legal violation of
// the rule checks, or one per finding of the common counting.

#include <string>
#include <vector>

#include "ddd/report/model/CommonFinding.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// Appends one line per legal violation, in list order: rule title with its legal reference and
// severity, the period, value and limit.
void renderViolationRow(std::string& out, const std::vector<Violation>& violations);

// Appends one line per finding of the common counting, in list order: code, title with the
// warning or critical word, time, value and limit.
void renderViolationList(std::string& out, const std::vector<CommonFinding>& findings);

}  // namespace ddd::report
