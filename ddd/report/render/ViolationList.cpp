/*
 * Turns violations into HTML lines appended to the caller's string, in two layouts that share the
 * rp-vline grid of the style sheet. Both functions choose the colour class first, then write
 * title, time and the pair of value and limit, and an empty list appends nothing. Titles and
 * translated words pass through htmlEscape before they enter the markup.
 */
#include "ddd/report/render/ViolationList.h"

#include "ddd/report/model/CommonCounting.h"
#include "ddd/report/render/FindingLimits.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/RuleTitles.h"
#include "ddd/report/text/SeverityTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/render/Html.h"

namespace ddd::report {

void renderViolationRow(std::string& out, const std::vector<Violation>& violations) {
    for (const Violation& v : violations) {
        // The two highest severities keep the red of the value column; every other severity gets
        // the warn class, which turns it amber.
        const bool grave =
            v.severity == Severity::verySerious || v.severity == Severity::mostSerious;
        out += grave ? "<div class=\"rp-vline lg\"><span class=\"r\">"
                     : "<div class=\"rp-vline lg warn\"><span class=\"r\">";
        htmlEscape(out, ruleTitle(v.rule));
        out += "<s>";
        htmlEscape(out, formatLegalReference(v.instrument, v.article));
        out += " \xC2\xB7 <span class=\"sevt\">";
        htmlEscape(out, severityLabel(v.severity, v.severitySource));
        out += "</span></s></span><span class=\"w num\">";
        htmlEscape(out, rulePeriodLabel(v));
        out += "</span><span class=\"val num\">";
        // The unit decides for both numbers, so value and limit always read alike: a count of 5
        // against 4 prints as bare numbers, anything else as durations.
        const bool count = v.unit == ValueUnit::count;
        out += count ? std::to_string(v.valNumber) : formatDuration(v.valNumber);
        out += " / ";
        htmlEscape(out, translate(limitPrefix(v.direction)));
        out += count ? std::to_string(v.limNumber) : formatDuration(v.limNumber);
        out += "</span></div>";
    }
}

void renderViolationList(std::string& out, const std::vector<CommonFinding>& findings) {
    for (const CommonFinding& f : findings) {
        // Levels up to 3 are warnings, so level 3 is amber and level 4 red; the same flag picks
        // the word below the title.
        const bool warning = f.lvl <= 3;
        out += warning ? "<div class=\"rp-vline warn\"><span class=\"c num\">"
                       : "<div class=\"rp-vline\"><span class=\"c num\">";
        out += std::to_string(f.code);
        out += "</span><span class=\"r\">";
        htmlEscape(out, commonFindingTitle(f.code));
        out += "<s>";
        htmlEscape(out, translate(warning ? "Warnung" : "Kritischer Verstoß"));
        out += "</s></span><span class=\"w num\">";
        htmlEscape(out, formatDateTimeDot(f.when));
        out += "</span><span class=\"val num\">";
        const bool count = isCountFinding(f.code);
        out += count ? std::to_string(f.val) : formatMinutes(f.val);
        out += " / ";
        // A finding that falls short of a minimum passes 1 and all others 0, so the prefix tells
        // the reader which way the limit counts.
        htmlEscape(out, translate(limitPrefix(isMinimumFinding(f.code) ? 1 : 0)));
        out += count ? std::to_string(f.lim) : formatMinutes(f.lim);
        out += "</span></div>";
    }
}

}  // namespace ddd::report
