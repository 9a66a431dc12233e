#pragma once

// Member-by-member comparison of two report models for tests, down to the nested lists of the
// merged card data and the violation details. The model itself has no equality of its own.

#include <string>
#include <vector>

#include "ddd/report/model/ReportModel.h"

namespace ddd::testing {

// The names of the members in which a and b differ ("shifts", "mergedCardData.merged.days"),
// in member order; empty when every member is equal. Fails to compile when a member is added
// to the model or its merged card data without being compared here.
std::vector<std::string> modelDifferences(const report::ReportModel& a,
                                          const report::ReportModel& b);

}  // namespace ddd::testing
