/*
 * Classifies a finding by fixed numeric values; a direction or code not listed here gets the
 * maximum, non-count reading.
 */
#include "ddd/report/FindingLimits.h"

namespace ddd::report {

std::string_view limitPrefix(std::int32_t direction) { return direction == 1 ? "mind. " : "max. "; }

bool isCountFinding(std::int32_t code) { return code == 200814; }

bool isMinimumFinding(std::int32_t code) {
    return code == 200810 || code == 200811 || code == 200816 || code == 200818;
}

}  // namespace ddd::report
