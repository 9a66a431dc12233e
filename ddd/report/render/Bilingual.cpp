/*
 * Writes a German text as one translated, escaped span, plus a second span after a line break when
 * a second language is given.
 */
#include "ddd/report/render/Bilingual.h"

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/render/Html.h"

namespace ddd::report {

void appendBilingualHtml(std::string& out, const std::vector<std::string>& languages,
                         std::string_view german) {
    if (languages.empty()) return;
    out += "<span lang=\"";
    htmlEscape(out, languages[0]);
    out += "\">";
    // translateIn takes the language as an argument, so the thread's report language plays no
    // part.
    htmlEscape(out, translateIn(languages[0], german));
    out += "</span>";
    // A letter in one language ends here, without a line break.
    if (languages.size() < 2) return;
    out += "<br><span class=\"t2\" lang=\"";
    htmlEscape(out, languages[1]);
    out += "\">";
    htmlEscape(out, translateIn(languages[1], german));
    out += "</span>";
}

}  // namespace ddd::report
