#pragma once

// Texts of periods and rule sets, and the month keys a driver's model touches.

#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/rules/RuleSet.h"
#include "ddd/report/text/TimeText.h"

namespace ddd::report {

// The note on how violations are assigned to days, translated.
std::string violationDayNote();
// "01.03. bis 31.03.2024", the date alone for one display day, "" when from >= to.
std::string formatPeriodRange(const DateRange& range);
// formatPeriodRange, or "Tag <date>" (translated) for a single display day.
std::string describePeriod(const DateRange& range);
std::string describeSingleDay(const DateRange& range);
// The whole period of an analysis, as every document and page states it: the days of the
// earliest and the latest activity start, "dd.mm.yyyy – dd.mm.yyyy" (the date alone when both
// are one day), "–" without activities.
std::string wholePeriodText(const ReportModel& model);
// The period text of a period key: the whole model as wholePeriodText, a month as its first and
// last day, followed by a note when the latest shift end lies in another month; a key that names
// no month stands for itself.
std::string lastShiftEndNote(const ReportModel& model, std::string_view periodKey);
// The period head of the driver CSV sets: describePeriod of the range when from < to, else the
// period text of the key with the end of the last shift (lastShiftEndNote), and "" for the
// whole period of a model without shifts.
std::string describePeriodAndLastShift(const ReportModel& model, std::string_view periodKey,
                                       const DateRange& range);

// "VO (EG) 561/2006", "ARV 1 (Schweiz)", "ARV 2 (Schweiz)"; untranslated.
std::string ruleSetLabel(RuleSet ruleSet);
std::string ruleSetShortLabel(RuleSet ruleSet);  // translated label
std::string ruleSetTitle(RuleSet ruleSet);       // translated; the directive too for EU
std::string ruleSetScope(RuleSet ruleSet);       // Swiss scope text, untranslated, or ""
// "VO (EG) 561/2006 und RL 2002/15/EG" for EU, else ruleSetLabel.
std::string ruleSetLongLabel(RuleSet ruleSet);

// Sorted month keys of everything the model holds (the choices of a month view).
std::vector<std::string> listMonthKeys(const ReportModel& model);
// Sorted month keys of the shifts, common findings and legal violations.
std::vector<std::string> shiftMonthKeys(const ReportModel& model);

}  // namespace ddd::report
