#pragma once

// The texts that documents show for the severity class of legal findings: the class label in the
// report language and the note that says where the classes come from when that is not obvious.

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// The translated class name ("Sehr schwerwiegend", ...; "ohne Schwereklasse" for 0 and values
// out of range), with " (eigene Einstufung)" translated for every class other than 0 of source OWN.
std::string severityLabel(std::int32_t severity, std::int32_t source);

// Empty, or one translated note: the Swiss note for a Swiss rule set with findings; for the EU
// rule set the working-time note when a finding of Directive 2002/15/EC or of a night-work family
// is among them.
std::vector<std::string> severityClassNote(const std::vector<Violation>& violations,
                                           std::int32_t ruleSet);

}  // namespace ddd::report
