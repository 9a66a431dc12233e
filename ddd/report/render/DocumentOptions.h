#pragma once

// The options that shape the HTML documents of one analysis: which period they show, in which
// language, with which creation time and which optional parts. The caller fills them; the
// documents only read them.

#include <cstdint>
#include <string>

namespace ddd::report {

// Options of the driver-card documents (the report, its error page and its sections).
struct RenderOptions {
    // Empty, "all" or "__all__" for the whole model, else a month key "2026/03". Any non-empty
    // key also marks the document for one-page printing.
    std::string periodKey;
    // An explicit range [rangeFrom, rangeTo) of UTC seconds; in force when rangeFrom < rangeTo,
    // and then the period key only decides the one-page marking.
    std::int64_t rangeFrom = 0;
    std::int64_t rangeTo = 0;
    std::string language = "de";   // report language of the document
    std::int64_t generatedAt = 0;  // creation time shown in the head; 0 or less shows none
    bool showCoverageGaps = true;  // write the section of periods that cannot be assessed
    // Legal counting (the findings of the rule checks); false lists the common counting, for the
    // EU rule set only.
    bool strictCounting = true;
    bool internalUseNote = false;    // write the note for internal review
    bool localizedHtmlLang = false;  // html lang from the report language, else "de"
};

// True when the options' explicit range decides the period.
inline bool rangeInForce(const RenderOptions& options) {
    return options.rangeFrom < options.rangeTo;
}

// Options of the vehicle-unit document (the vehicle workbook takes the same record).
struct VehicleReportOptions {
    std::string
        periodKey;  // a month key restricts the document to that month; else the whole model
    std::string language = "de";
    std::int64_t generatedAt = 0;  // below 1: no creation line
};

}  // namespace ddd::report
