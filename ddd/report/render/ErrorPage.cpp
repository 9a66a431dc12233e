/*
 * Builds the page shown in place of the report when a driver card could not be analysed. It
 * appends to one string from head to footer, with the report's style sheet and class names, and
 * translates in the language the thread has at the time of the call, so the caller sets that
 * language first. Text from the model is escaped before it goes in.
 */
#include "ddd/report/render/ErrorPage.h"

#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/render/Html.h"
#include "ddd/report/render/StyleSheet.h"

namespace ddd::report {

std::string renderErrorHtml(const ReportModel& model, const RenderOptions& options) {
    std::string doc;
    doc.reserve(2048);
    // Leaves the head open; the viewport, title and style below complete it.
    writeHtmlHead(doc, options);
    doc += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    htmlEscape(doc, translate("Bericht: Fehler"));
    doc += "</title>\n<style>";
    doc += driverReportCss();
    doc +=
        "</style>\n</head>\n<body>\n<div class=\"page\"><div class=\"rp\"><div class=\"rp-head\">";
    doc += reportMarkSvg();
    doc += "<div><div class=\"rp-wm\">QUORVELIN DDD</div><div class=\"rp-doc\">";
    htmlEscape(doc, translate("Auswertung Fahrerkarte · Prüfung nach"));
    doc += ' ';
    // Names the rule set whatever counting the options ask for.
    htmlEscape(doc, ruleSetTitle(model.ruleSet));
    doc += "</div></div><div class=\"rp-rt\"><span class=\"rp-status\"><span class=\"d\"></span>";
    htmlEscape(doc, translate("Auswertung fehlgeschlagen"));
    doc += "</span>";
    if (options.generatedAt >= 1) {
        doc += "<div class=\"rp-gen\">";
        htmlEscape(doc, translate("Erstellt am"));
        doc += ' ';
        doc += formatDate(options.generatedAt);
        doc += "</div>";
    }
    doc += "</div></div>";
    // A failure may come before the card's holder is known. With one of the two values present
    // both rows are written, and the empty one shows a dash; with neither the block is left out.
    if (!model.driver.empty() || !model.card.empty()) {
        doc += "<div class=\"rp-who\">";
        appendIdentityRow(doc, "Fahrer", model.driver, false);
        appendIdentityRow(doc, "Kartennummer", model.card, true);
        doc += "</div>";
    }
    doc += "<div class=\"rp-err\">";
    htmlEscape(doc, translate("Diese Fahrerkarte konnte nicht ausgewertet werden."));
    // The general sentence above stands alone when the model gives no reason.
    if (!model.error.empty()) {
        doc += "<s>";
        // Translated first and escaped last, so that the lookup sees the plain error text.
        htmlEscape(doc, translateRefusal(model.error));
        doc += "</s>";
    }
    doc += "</div><div class=\"rp-foot\"><span>";
    htmlEscape(doc, versionStamp());
    doc += " \xC2\xB7 ";
    htmlEscape(doc, translate("Auswertung Fahrerkarte"));
    doc += "</span><span class=\"num\">";
    htmlEscape(doc, model.card);
    // Closes the footer, then the rp and page divs opened after the style sheet.
    doc += "</span></div></div></div>\n</body>\n</html>\n";
    return doc;
}

}  // namespace ddd::report
