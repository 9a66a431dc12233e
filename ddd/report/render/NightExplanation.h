#pragma once

// The explanation of the night-work rules a driver's findings rest on: which rule applied in
// which part of the period, its night time and limit, what the company stated about the driver,
// what an agreement changed and which averages cannot be assessed yet. Plain-text lines in the
// report language; the HTML report and the violations sheet show them.

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/rules/NightRules.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// The lines for the model (or a period view of it); empty without a company country or without
// resolved rules. The period spoken of is the span of the model's activities.
std::vector<std::string> describeNightWork(const ReportModel& model);

// "ab 01.04.2025: ", "bis 31.03.2025: ", "01.04. bis 30.06.2025: " or "": when the record
// applies, relative to the period of the describeNightWork() call running on this thread.
std::string validityPrefix(const NightRuleSelection& record);

// Appends the lines of a German night-worker record.
void describeGermanNightWork(std::vector<std::string>& lines, const ReportModel& model,
                             const NightRuleSelection& record);

// Appends the line on what an agreement changed, if anything.
void describeNightAgreement(std::vector<std::string>& lines, const NightRuleSelection& record);

// The text with "{0}" .. "{n-1}" filled in one pass over the text, so that a placeholder inside an
// inserted value is never filled.
std::string fillTemplate(std::string text, const std::vector<std::string>& values);

// "first, second".
std::string joinWithComma(const char* first, const char* second);

// "22:00 bis 06:00" of two minutes of the day (hours taken modulo 24).
std::string formatClockRange(std::uint32_t startMinute, std::uint32_t endMinute);

}  // namespace ddd::report
