#pragma once

// The one-page HTML report of a driver-card analysis: title block with rule set and verdict,
// identity, five summary figures, the work shifts with totals, the violations with their notes,
// the periods that cannot be assessed, the card's events and faults, and a footer.

#include <cstdint>
#include <string>
#include <string_view>

#include "ddd/report/render/DocumentOptions.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/rules/RuleSet.h"
#include "ddd/report/text/PeriodTexts.h"

namespace ddd::report {

// The whole document for the options' period, in the options' language (the thread's language is
// set back afterwards, also on an exception). A failed model gives the error page. The caller
// holds the display clock (tz::ClockHold) for the call.
std::string renderDriverCardHtml(const ReportModel& model, const RenderOptions& options);

// The period text of the options' period key (text/PeriodTexts.h).
std::string lastShiftEndNote(const ReportModel& model, const RenderOptions& options);

// The title of a driver document: "Auswertung Fahrerkarte · Prüfung nach <rule set>" in legal
// mode, else the title of the common counting; translated.
std::string driverReportTitle(RuleSet ruleSet, bool legalMode);

}  // namespace ddd::report
