#pragma once

// The legal findings of the rule checks: one record per finding, with the rule it breaks, the
// legal reference of the rule's family, the measured value against the limit, the assessed
// period, the instant it is dated to and its severity class with the basis of that class.

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/rules/RuleReferences.h"

namespace ddd::report {

// Severity class of a finding. Values outside 0..4 read as unclassified everywhere.
enum Severity : std::int32_t {
    unclassified = 0,
    minor = 1,        // MI
    serious = 2,      // SI
    verySerious = 3,  // VSI
    mostSerious = 4,  // MSI
};

// Where a severity class comes from.
enum SeveritySource : std::int32_t {
    EU_2006_22_ANNEX_III = 0,  // the Regulation 561/2006 findings
    EU_2016_403_ANNEX_I = 1,   // the serious working-time and night-work findings
    OWN = 2,                   // the system's own class (Swiss findings, minor working time)
};

enum LimitDirection : std::int32_t { max = 0, min = 1 };
enum ValueUnit : std::int32_t { seconds = 0, count = 1 };

struct Violation {
    std::string rule;    // dotted id, e.g. "eu.561.daily_driving.extended"
    std::string family;  // the three legal texts, copied from one RuleReference
    std::string instrument;
    std::string article;
    std::int32_t severity = unclassified;
    std::int32_t direction = LimitDirection::max;
    std::int32_t unit = ValueUnit::seconds;
    std::int64_t valNumber = 0;
    std::int64_t limNumber = 0;
    std::int64_t periodBeg = 0;  // below 1: the finding has no period
    std::int64_t periodEnd = 0;
    std::int64_t when = 0;  // the instant the finding is dated to
    std::int32_t severitySource = EU_2006_22_ANNEX_III;

    friend bool operator==(const Violation&, const Violation&) = default;
};

// "MI", "SI", "VSI", "MSI"; "UNCLASSIFIED" for 0 and any other value.
const char* severityCode(std::int32_t severity);
// "EU_2016_403_ANNEX_I", "OWN"; "EU_2006_22_ANNEX_III" for 0 and any other value.
const char* severitySourceCode(std::int32_t source);
// "Minor infringement" ... ; "Unclassified" for 0 and any other value.
const char* severityNameEnglish(std::int32_t severity);
// German source text of the class ("Gering" ... "Schwerste", else "ohne Schwereklasse");
// callers translate it into the report language.
std::string severityClassNameGerman(std::int32_t severity);
// The German class name, with " (eigene Einstufung)" for a classified finding of source OWN.
std::string severityNameGerman(std::int32_t severity, std::int32_t source);

// The record builder of the Swiss ARV 1 working-time check: the "ch.arv1.working_time"
// reference, severity 0, direction max, unit seconds, when = periodEnd, source OWN.
Violation makeViolation(const char* rule, std::int64_t valNumber, std::int64_t limNumber,
                        std::int64_t periodBeg, std::int64_t periodEnd);

// The record builder of the working-time checks: the reference's three texts, severity 0,
// unit seconds, source EU_2006_22_ANNEX_III; callers set severity and source afterwards.
Violation buildViolation(const RuleReference& reference, const char* rule, std::int64_t value,
                         std::int64_t limit, std::int32_t direction, std::int64_t periodBeg,
                         std::int64_t periodEnd, std::int64_t when);

// The order every rule set returns: stably by when ascending, then rule in byte order.
void sortViolations(std::vector<Violation>& violations);

}  // namespace ddd::report
