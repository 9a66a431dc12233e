/*
 * Holds the HTML pieces that the report and the error page share. Each function appends to the
 * caller's string, and labels are translated in the thread's report language and escaped.
 */
#include "ddd/report/render/Html.h"

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

// The head element stays open, so the caller adds its title and styles and closes it.
void writeHtmlHead(std::string& document, const RenderOptions& options) {
    std::string lang = "de";
    if (options.localizedHtmlLang) {
        // A language that matches no table keeps "de".
        if (auto table = matchTableLanguage(options.language)) lang = std::move(*table);
    }
    document += "<!doctype html>\n<html lang=\"";
    htmlEscape(document, lang);
    document += "\">\n<head>\n<meta charset=\"utf-8\">\n";
}

void appendIdentityRow(std::string& document, std::string_view germanLabel, std::string_view value,
                       bool numeric) {
    document += "<div class=\"rp-f\"><div class=\"l\">";
    htmlEscape(document, translate(germanLabel));
    document += numeric ? "</div><div class=\"v num\">" : "</div><div class=\"v\">";
    if (value.empty()) {
        // The dash, U+2013 in UTF-8, keeps the row from looking cut off when a value is missing.
        document += "\xE2\x80\x93";
    } else {
        htmlEscape(document, value);
    }
    document += "</div></div>";
}

void appendSummaryTile(std::string& document, std::string_view value, std::string_view germanLabel,
                       bool alert) {
    document += alert ? "<div class=\"rp-s\"><div class=\"n num cr\">"
                      : "<div class=\"rp-s\"><div class=\"n num\">";
    // Not escaped, so text from a card must not be passed as the value.
    document += value;
    document += "</div><div class=\"k\">";
    htmlEscape(document, translate(germanLabel));
    document += "</div></div>";
}

// The disc has its centre at 420, 621 and a radius of 320, so it spans x 100 to 740 and y 301 to
// 941. The viewBox runs from 89 to 1174 and from 294 to 949; a shape beyond that needs a larger
// box.
std::string_view reportMarkSvg() {
    // A tachograph disc with its needle beside three activity bars.
    return "<svg class=\"rp-mk\" viewBox=\"89 294 1085 655\" aria-hidden=\"true\">"
           "<path fill=\"#0f7a56\" d=\"M100 621a320 320 0 1 0 640 0a320 320 0 1 0-640 0z\"/>"
           "<path fill=\"#fff\" d=\"M190 621a230 230 0 1 0 460 0a230 230 0 1 0-460 0z\"/>"
           "<path fill=\"#0c1512\" d=\"M402 596l170-150l-124 196z\"/>"
           "<path fill=\"#0c1512\" d=\"M380 621a40 40 0 1 0 80 0a40 40 0 1 0-80 0z\"/>"
           "<path fill=\"#0f7a56\" d=\"M820 430h310a40 40 0 0 1 0 80h-310a40 40 0 0 1 0-80z\"/>"
           "<path fill=\"#5c6b66\" d=\"M820 581h200a40 40 0 0 1 0 80h-200a40 40 0 0 1 0-80z\"/>"
           "<path fill=\"#93a29c\" d=\"M820 732h270a40 40 0 0 1 0 80h-270a40 40 0 0 1 0-80z\"/>"
           "</svg>";
}

}  // namespace ddd::report
