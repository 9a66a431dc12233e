/*
 * Appends one language page of the letter to a document string, from the optional translation
 * notice and letterhead through the violation table to the footer. renderLetterPage sets a
 * LanguageScope before anything else, and the helpers translate into whatever language is current,
 * so they have to be called while that scope lives. The body texts come from the built-in set,
 * overridden by the user's own. The helpers append to the same string and leave their tags
 * balanced, so the order of the calls is the order on paper.
 */
#include <cstdio>

#include "ddd/report/letters/InstructionLetter.h"
#include "ddd/report/letters/LetterText.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/render/FindingLimits.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/RuleTitles.h"
#include "ddd/report/text/SeverityTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

constexpr std::string_view kLetterKind = "Fahrerbelehrung";
constexpr std::string_view kNotice =
    "Maßgeblich ist die Fassung auf {0}. Die Fassung auf {1} ist eine Übersetzung, damit Sie das "
    "Schreiben sicher verstehen. Fragen Sie bitte nach, bevor Sie unterschreiben, wenn etwas unklar "
    "ist.";

// Translation comes before escaping: the German wording has to reach translate() unescaped.
void text(std::string& out, std::string_view german) { htmlEscape(out, translate(german)); }

// Has a scope of its own because renderLetterPage needs the notice twice, once in the page's
// language and once in the binding one. For a Polish page of a German letter, {0} is the name of
// German and {1} that of Polish in both versions.
std::string noticeIn(std::string_view language, std::string_view binding, std::string_view page) {
    const LanguageScope scope(language);
    return fillIndexed(translate(kNotice),
                       {translate(languageDisplayName(binding)), translate(languageDisplayName(page))});
}

// Yields "reference: title", or whichever of the two exists. A title equal to the rule code counts
// as missing, so the bare code is shown only when there is no reference either.
std::string ruleText(const Violation& v) {
    std::string reference;
    // Only this exact spelling gets the translated short form; every other instrument goes through
    // formatLegalReference, also when just the article is known.
    if (v.instrument == "Regulation (EC) No 561/2006") {
        reference = translate("VO (EG) Nr. 561/2006");
        if (!v.article.empty()) reference = formatActCitation(reference, formatArticle(v.article));
    } else if (!v.instrument.empty() || !v.article.empty()) {
        reference = formatLegalReference(v.instrument, v.article);
    }
    const std::string title = ruleTitle(v.rule);
    if (title == v.rule) return reference.empty() ? v.rule : reference;
    return reference.empty() ? title : reference + ": " + title;
}

std::string amountText(const Violation& v, std::int64_t amount) {
    return v.unit == ValueUnit::count ? std::to_string(amount) : formatDuration(amount);
}

// The distance by which the value misses its limit, never negative. Against a minimum of 660 a
// value of 600 gives 60; against a maximum of 540 a value of 600 gives 60 and one of 500 gives 0.
std::int64_t deviationOf(const Violation& v) {
    if (v.direction == LimitDirection::min) return v.limNumber > v.valNumber ? v.limNumber - v.valNumber : 0;
    return v.valNumber > v.limNumber ? v.valNumber - v.limNumber : 0;
}

void appendRow(std::string& out, const Violation& v) {
    out += "<tr><td>";
    htmlEscape(out, ruleText(v));
    out += "</td><td class=\"num\">";
    // A period start of 0 or less counts as not set, and the violation's own time is dated
    // instead.
    htmlEscape(out, formatDate(v.periodBeg > 0 ? v.periodBeg : v.when));
    out += "</td><td class=\"r num\">";
    out += amountText(v, v.valNumber);
    out += "</td><td class=\"r num\">";
    text(out, limitPrefix(v.direction));
    out += amountText(v, v.limNumber);
    out += "</td><td class=\"r num\">";
    out += amountText(v, deviationOf(v));
    out += "</td><td>";
    htmlEscape(out, severityLabel(v.severity, v.severitySource));
    out += "</td></tr>";
}

// The six headings match the six cells of appendRow in order, so a column has to be added or moved
// in both. An empty list still gives the heading row.
void appendTable(std::string& out, const std::vector<Violation>& violations) {
    out += "<table class=\"vtab\"><thead><tr><th>";
    text(out, "Vorschrift");
    out += "</th><th>";
    text(out, "Zeitraum ab");
    out += "</th><th class=\"r\">";
    text(out, "Festgestellt");
    out += "</th><th class=\"r\">";
    text(out, "Zulässig");
    out += "</th><th class=\"r\">";
    text(out, "Abweichung");
    out += "</th><th>";
    text(out, "Einstufung");
    out += "</th></tr></thead><tbody>";
    for (const Violation& v : violations) appendRow(out, v);
    out += "</tbody></table>";
}

// The country is written in every case, while the name, card and period each bring their own
// separator, so leaving one out leaves no stray break or dot.
void appendAddressee(std::string& out, const ReportModel& model, const std::string& periodLine) {
    out += "<div class=\"to\"><div class=\"l\">";
    text(out, "An die Fahrerin / den Fahrer");
    out += "</div><div class=\"who\">";
    if (!model.driver.empty()) {
        htmlEscape(out, model.driver);
        out += "<br>";
    }
    if (!model.card.empty()) {
        text(out, "Fahrerkarte");
        out += ' ';
        htmlEscape(out, model.card);
        out += " · ";
    }
    htmlEscape(out, countryName(model.nation));
    if (!periodLine.empty()) {
        out += "<br>";
        htmlEscape(out, periodLine);
    }
    out += "</div></div>";
}

void appendDateLine(std::string& out, const LetterSettings& settings) {
    // Negative dates are treated like 0 and give no line at all.
    if (settings.letterDate <= 0) return;
    const CivilTime day = toDisplayTime(settings.letterDate);
    const std::string longDate =
        formatLongDate(day.day, day.month, static_cast<std::uint32_t>(day.year));
    out += "<div class=\"datum\">";
    htmlEscape(out, settings.place.empty() ? longDate
                                           : fillIndexed(translate("{0}, den {1}"), {settings.place, longDate}));
    out += "</div>";
}

// Each kind is replaced separately, so a user who wrote only an intro keeps the standard
// instruction and disclaimer. customText returns null for a blank text, which therefore cannot
// erase the built-in one.
LetterTexts pageTexts(const LetterSettings& settings, std::string_view language) {
    LetterTexts texts = letterBodyTexts(language);
    if (const std::string* own = settings.customText(language, LetterTextKind::intro)) texts.intro = *own;
    if (const std::string* own = settings.customText(language, LetterTextKind::instruction)) {
        texts.instruction = *own;
    }
    if (const std::string* own = settings.customText(language, LetterTextKind::disclaimer)) {
        texts.disclaimer = *own;
    }
    return texts;
}

}  // namespace

std::string letterPeriodLine(const ReportModel& model, const LetterSettings& settings) {
    const std::string key = normalisePeriodKey(settings.periodKey);
    // The month is cut out by position: "2024-03" gives "03" and "2024", printed as 03/2024. The
    // whole period has to come back from normalisePeriodKey with at most six characters, since
    // "__all__" has seven and would be cut up as a month.
    if (key.size() > 6) {
        const std::string month = key.substr(5, 2) + "/" + key.substr(0, 4);
        return fillIndexed(translate("Zeitraum der Auswertung: Monat {0}"), {month});
    }
    if (model.shifts.empty()) return {};
    // Takes the begin of the first shift and the end of the last, which are the outer bounds only
    // if the shifts are in time order.
    const std::string first = formatDate(model.shifts.front().begin);
    const std::string last = formatDate(model.shifts.back().end);
    // Shifts that begin and end on one date show that date once instead of a range.
    if (first == last) return fillIndexed(translate("Zeitraum der Auswertung: {0}"), {first});
    return fillIndexed(translate("Zeitraum der Auswertung: {0} bis {1}"), {first, last});
}

void renderLetterPage(std::string& out, const ReportModel& model, const std::vector<Violation>& violations,
                      const LetterSettings& settings, std::string_view language,
                      std::string_view bindingLanguage, std::string_view acknowledgement) {
    // The normalised code serves the scope, the lang attribute and the text lookup alike, so the
    // three cannot disagree.
    const std::string pageLanguage = knownLanguageCode(language);
    const LanguageScope scope(pageLanguage);
    const LetterTexts texts = pageTexts(settings, pageLanguage);

    out += "<div class=\"page\" lang=\"";
    out += pageLanguage;
    out += "\">";
    // The page's language comes first, for the reader of the translation; the binding version
    // follows under its own lang attribute.
    if (!bindingLanguage.empty()) {
        const std::string binding = knownLanguageCode(bindingLanguage);
        out += "<div class=\"trn\"><p>";
        htmlEscape(out, noticeIn(pageLanguage, binding, pageLanguage));
        out += "</p><p class=\"t2\" lang=\"";
        out += binding;
        out += "\">";
        htmlEscape(out, noticeIn(binding, binding, pageLanguage));
        out += "</p></div>";
    }
    out += "<div class=\"lh\"><div class=\"co\">";
    htmlEscape(out, settings.company);
    if (!settings.address.empty()) {
        out += "<s>";
        htmlEscape(out, settings.address);
        out += "</s>";
    }
    out += "</div><div class=\"kind\">";
    text(out, kLetterKind);
    out += "</div></div>";
    appendAddressee(out, model, letterPeriodLine(model, settings));
    appendDateLine(out, settings);

    out += "<div class=\"betreff\">";
    text(out, "Betreff: Belehrung über festgestellte Verstöße gegen die Lenk-, Pausen- und Ruhezeiten");
    out += "</div><div class=\"body\"><p>";
    htmlEscape(out, model.driver.empty() ? translate("Sehr geehrte/r Fahrerin / Fahrer,")
                                         : fillIndexed(translate("Sehr geehrte/r {0},"), {model.driver}));
    out += "</p>";
    if (!texts.intro.empty()) {
        out += "<p>";
        htmlEscape(out, texts.intro);
        out += "</p>";
    }
    out += "</div>";

    appendTable(out, violations);
    if (const std::string caption = clockCaption(); !caption.empty()) {
        out += "<div class=\"clock\" style=\"font-size:9pt;color:#5c6b66;margin-top:4px\">";
        htmlEscape(out, caption);
        out += "</div>";
    }
    out += "<div class=\"body\">";
    if (!texts.instruction.empty()) {
        out += "<p>";
        htmlEscape(out, texts.instruction);
        out += "</p>";
    }
    out += "</div>";

    // Wraps the disclaimer and the acknowledgement in one block. The closing tag below depends on
    // the same condition, so the two tests must stay alike or the page's tags no longer balance.
    if (!acknowledgement.empty()) out += "<div class=\"end\">";
    out += "<div class=\"disc\">";
    htmlEscape(out, texts.disclaimer);
    out += "</div>";
    if (!acknowledgement.empty()) {
        // Goes in as finished markup, such as renderLetterAcknowledgement returns; escaping it
        // would print its tags as text.
        out += acknowledgement;
        out += "</div>";
    }
    out += "<div class=\"foot\">QUORVELIN DDD · ";
    text(out, kLetterKind);
    if (!model.card.empty()) {
        out += " · ";
        htmlEscape(out, model.card);
    }
    // The first tag ends the footer, the second the page element opened at the top.
    out += "</div></div>";
}

}  // namespace ddd::report
