#pragma once

// The count of common analysis programs: besides the legal findings, infringements are counted
// as integer finding codes with a time, a value and a limit in minutes and a level, on German
// time and with tolerances of about a minute. EU rule set only.

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/model/CommonFinding.h"
#include "ddd/report/model/Shifts.h"

namespace ddd::report {

// The findings of the shifts (time order) and the projection's distinct spans (canonical
// order): driving over 10 h (200801), night shifts over 10 h of working time (201701), driving
// without a sufficient break (200807), work blocks (200809, 200810, 200811), calendar weeks
// (200804, 200805), long shifts and short daily rests (200812, 200818), then the weekly-rest
// findings 200816, 200815, 200814 and 200813. Never fails.
std::vector<CommonFinding> countCommonFindings(const std::vector<WorkShift>& shifts,
                                               const std::vector<ActivitySpan>& spans);

// Code 200814, whose value and limit are counts rather than minutes.
bool isCountFinding(std::int32_t code);
// Codes 200810, 200811, 200816 and 200818, whose limits are minimums.
bool isMinimumFinding(std::int32_t code);

}  // namespace ddd::report
