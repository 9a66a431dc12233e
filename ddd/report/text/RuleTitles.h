#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "ddd/report/rules/Violation.h"

// Titles of the rule ids of legal findings and the labels of the periods they are about, in the
// report language.
namespace ddd::report {

// The title of a rule id ("eu.561.daily_driving" -> "Tägliche Lenkzeit überschritten"), chosen
// by the first matching part of the id; an id without a title is looked up as it is.
std::string ruleTitle(std::string_view ruleId);

// The label of the period of a finding, by the kind of period its rule assesses (a shift, a week,
// a double week, 24 hours from a rest's start or a plain period). A finding without a period
// (periodBeg of 0 or less) shows its time `when`. A period end before its begin counts as the
// begin.
std::string rulePeriodLabel(const Violation& violation);

// First and last day of a period as dd.mm.yyyy in the display clock; the first day without its
// year when both share it. A period of 36 hours or more spans (length + 12 h) / 24 h days.
std::pair<std::string, std::string> formatRulePeriodDays(std::int64_t begin, std::int64_t end);

// "dd.mm.yyyy, hh:mm" in the display clock.
std::string formatRulePeriodTimes(std::int64_t utc);

// The settings word of a rule set: "ch_arv1" for 1, "ch_arv2" for 2, "eu" for any other value.
std::string_view ruleSetKey(std::int32_t ruleSet);

}  // namespace ddd::report
