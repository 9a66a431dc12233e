/*
 * Appends a German source text to an HTML string in the first one or two of the given languages,
 * the second on its own line below the first. Language codes and translations both pass through
 * the same escaping, which covers the double quote because the code lands inside an attribute
 * value. An empty language list appends nothing, and entries after the second are ignored.
 */
#include "ddd/report/Bilingual.h"

#include "ddd/common/Text.h"
#include "ddd/report/Languages.h"
#include "ddd/report/Translate.h"

namespace ddd::report {

namespace {

std::string translateIn(std::string_view language, std::string_view german) {
    // The scope has to be a named object: it must still be alive while translate runs, and it ends
    // when the function returns.
    const LanguageScope scope(language);
    return translate(german);
}

void appendHtmlText(std::string& out, std::string_view text) {
    for (const char c : ddd::validUtf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
}

}  // namespace

void appendBilingualHtml(std::string& out, const std::vector<std::string>& languages,
                         std::string_view german) {
    if (languages.empty()) return;
    out += "<span lang=\"";
    appendHtmlText(out, languages[0]);
    out += "\">";
    appendHtmlText(out, translateIn(languages[0], german));
    out += "</span>";
    if (languages.size() < 2) return;
    out += "<br><span class=\"t2\" lang=\"";
    appendHtmlText(out, languages[1]);
    out += "\">";
    appendHtmlText(out, translateIn(languages[1], german));
    out += "</span>";
}

}  // namespace ddd::report
