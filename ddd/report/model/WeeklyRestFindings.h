#pragma once

#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/model/CommonFinding.h"
#include "ddd/report/model/Shifts.h"

namespace ddd::report {

// The weekly-rest step of the common counting: decides which rests between shifts are weekly
// rests (German local weeks) and appends, in this order, the findings 200816 (two weeks in a
// row without a regular weekly rest), 200815 (more than six days between rests of 24 hours),
// 200814 (more than three short daily rests between weekly rests) and 200813 (shifts of more
// than 21 hours with availability). Does nothing without shifts.
void countWeeklyRestFindings(const std::vector<WorkShift>& shifts,
                             const std::vector<ActivitySpan>& timeline,
                             std::vector<CommonFinding>& findings);

}  // namespace ddd::report
