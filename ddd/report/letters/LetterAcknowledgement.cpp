/*
 * Builds the HTML block at the foot of the letter where the driver confirms receipt: heading,
 * receipt sentence, ruled lines for remarks and two signature boxes. The requested codes are first
 * reduced to one or two known ones, and all later steps read that list, entry 0 leading and entry
 * 1 marked with class t2. Wording starts as German text and is translated per language; the
 * settings' data is escaped, while the tags are appended as they are.
 */
#include "ddd/report/letters/InstructionLetter.h"
#include "ddd/report/letters/LetterText.h"
#include "ddd/report/render/Bilingual.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {
namespace {

constexpr std::string_view kHeading = "Empfangsbestätigung";
constexpr std::string_view kReceiptOne =
    "Ich habe dieses Schreiben erhalten. Meine Unterschrift bestätigt den Erhalt und dass ich "
    "Fragen stellen konnte. Sie ist kein Schuldeingeständnis.";
constexpr std::string_view kReceiptTwo =
    "Ich habe dieses Schreiben auf {0} und auf {1} erhalten. Meine Unterschrift bestätigt den "
    "Erhalt und dass ich Fragen stellen konnte. Sie ist kein Schuldeingeständnis.";

// The scope covers the pattern and the inserted names alike, so the sentence stays in one
// language. For the languages de and pl, the Polish sentence gets the Polish words for "Deutsch"
// and "Polnisch".
std::string receiptIn(const std::string& language, const std::vector<std::string>& languages) {
    const LanguageScope scope(language);
    if (languages.size() < 2) return translate(kReceiptOne);
    return fillIndexed(translate(kReceiptTwo), {translate(languageDisplayName(languages[0])),
                                                translate(languageDisplayName(languages[1]))});
}

}  // namespace

std::string renderLetterAcknowledgement(const LetterSettings& settings,
                                        const std::vector<std::string>& requested) {
    std::vector<std::string> languages;
    for (const std::string& code : requested) {
        // Codes after the second are ignored. An unknown code turns into "de" instead of being
        // dropped.
        if (languages.size() < 2) languages.push_back(knownLanguageCode(code));
    }
    // languages[0] is read unchecked below, so the list needs at least one entry.
    if (languages.empty()) languages.emplace_back("de");

    std::string out = "<div class=\"ack\"><div class=\"h\"><span lang=\"";
    out += languages[0];
    out += "\">";
    htmlEscape(out, translateIn(languages[0], kHeading));
    out += "</span>";
    if (languages.size() > 1) {
        out += "<span class=\"t2\" lang=\"";
        out += languages[1];
        out += "\"> · ";
        htmlEscape(out, translateIn(languages[1], kHeading));
        out += "</span>";
    }
    out += "</div>";
    for (std::size_t i = 0; i < languages.size(); ++i) {
        out += i == 0 ? "<p lang=\"" : "<p class=\"t2\" lang=\"";
        out += languages[i];
        out += "\">";
        htmlEscape(out, receiptIn(languages[i], languages));
        out += "</p>";
    }
    out += "<div class=\"rem\">";
    appendBilingualHtml(out, languages, "Bemerkungen der Fahrerin / des Fahrers");
    out += "<div class=\"ln\"></div><div class=\"ln\"></div><div class=\"ln\"></div></div>";
    out += "<div class=\"sig\"><div class=\"box\"><div class=\"rule\">";
    // The role is printed only behind a name; without a signatory the box holds just its caption.
    if (!settings.signatory.empty()) {
        htmlEscape(out, settings.signatory);
        if (!settings.role.empty()) {
            out += " · ";
            htmlEscape(out, settings.role);
        }
        out += "<br>";
    }
    appendBilingualHtml(out, languages, "für das Unternehmen");
    out += "</div></div><div class=\"box\"><div class=\"rule\">";
    appendBilingualHtml(out, languages, "Datum, Unterschrift Fahrer/in");
    out += "</div></div></div></div>";
    return out;
}

}  // namespace ddd::report
