/*
 * Builds finding records, puts them in order and turns severity and source numbers into texts.
 * Both builders end in buildViolation, which copies the legal texts and leaves the severity
 * unclassified, so a caller that knows the class has to set it afterwards. The text functions take
 * any number and fall back to a default text instead of failing.
 */
#include "ddd/report/rules/Violation.h"

#include <algorithm>

namespace ddd::report {

const char* severityCode(std::int32_t severity) {
    switch (severity) {
        case minor:
            return "MI";
        case serious:
            return "SI";
        case verySerious:
            return "VSI";
        case mostSerious:
            return "MSI";
        default:
            return "UNCLASSIFIED";
    }
}

const char* severitySourceCode(std::int32_t source) {
    switch (source) {
        case EU_2016_403_ANNEX_I:
            return "EU_2016_403_ANNEX_I";
        case OWN:
            return "OWN";
        default:
            return "EU_2006_22_ANNEX_III";
    }
}

const char* severityNameEnglish(std::int32_t severity) {
    switch (severity) {
        case minor:
            return "Minor infringement";
        case serious:
            return "Serious infringement";
        case verySerious:
            return "Very serious infringement";
        case mostSerious:
            return "Most serious infringement";
        default:
            return "Unclassified";
    }
}

std::string severityClassNameGerman(std::int32_t severity) {
    switch (severity) {
        case minor:
            return "Gering";
        case serious:
            return "Schwerwiegend";
        case verySerious:
            return "Sehr schwerwiegend";
        case mostSerious:
            return "Schwerste";
        default:
            return "ohne Schwereklasse";
    }
}

std::string severityNameGerman(std::int32_t severity, std::int32_t source) {
    std::string name = severityClassNameGerman(severity);
    // The range test relies on the four classes being the consecutive values 1 to 4. A value such
    // as 7 has received the default name above, and the suffix would claim a classification that
    // does not exist.
    const bool classified = severity >= minor && severity <= mostSerious;
    if (source == OWN && classified) name += " (eigene Einstufung)";
    return name;
}

Violation makeViolation(const char* rule, std::int64_t valNumber, std::int64_t limNumber,
                        std::int64_t periodBeg, std::int64_t periodEnd) {
    // periodEnd goes in twice, the second time as the instant the finding is dated to. The source
    // is set after the call because buildViolation leaves it at its default.
    Violation v = buildViolation(refs::chArv1WorkingTime, rule, valNumber, limNumber,
                                 LimitDirection::max, periodBeg, periodEnd, periodEnd);
    v.severitySource = OWN;
    return v;
}

Violation buildViolation(const RuleReference& reference, const char* rule, std::int64_t value,
                         std::int64_t limit, std::int32_t direction, std::int64_t periodBeg,
                         std::int64_t periodEnd, std::int64_t when) {
    Violation v;
    v.rule = rule;
    v.family = reference.family;
    v.instrument = reference.instrument;
    v.article = reference.article;
    v.direction = direction;
    v.valNumber = value;
    v.limNumber = limit;
    v.periodBeg = periodBeg;
    v.periodEnd = periodEnd;
    v.when = when;
    return v;
}

void sortViolations(std::vector<Violation>& violations) {
    std::stable_sort(violations.begin(), violations.end(),
                     [](const Violation& a, const Violation& b) {
                         // Findings equal in both keys keep the order in which they were added, so
                         // the same input gives the same list.
                         if (a.when != b.when) return a.when < b.when;
                         return a.rule < b.rule;  // std::string compares bytes as unsigned
                     });
}

}  // namespace ddd::report
