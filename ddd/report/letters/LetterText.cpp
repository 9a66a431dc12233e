/*
 * Supplies the letter's language codes, language names, placeholder filling and built-in body
 * texts. A code given in any letter case is first matched to its listed spelling; that spelling is
 * what the name table expects and what the translation scope is opened with. Names and body texts
 * are held in German and translated on use: letterBodyTexts does so itself, while
 * languageDisplayName leaves it to the caller.
 */
#include "ddd/report/letters/LetterText.h"

#include <array>

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {
namespace {

struct LanguageName {
    std::string_view code;
    std::string_view name;
};

// Codes are compared exactly, so their spelling here has to equal what matchLetterLanguage
// returns.
constexpr std::array<LanguageName, 31> kLanguageNames{{
    {"de", "Deutsch"},        {"de-CH", "Deutsch"},      {"en", "Englisch"},
    {"bg", "Bulgarisch"},     {"ca", "Katalanisch"},     {"cs", "Tschechisch"},
    {"da", "Dänisch"},        {"el", "Griechisch"},      {"es", "Spanisch"},
    {"et", "Estnisch"},       {"fi", "Finnisch"},        {"fr", "Französisch"},
    {"ga", "Irisch"},         {"hr", "Kroatisch"},       {"hu", "Ungarisch"},
    {"is", "Isländisch"},     {"it", "Italienisch"},     {"lb", "Luxemburgisch"},
    {"lt", "Litauisch"},      {"lv", "Lettisch"},        {"mt", "Maltesisch"},
    {"nb", "Norwegisch"},     {"nl", "Niederländisch"},  {"pl", "Polnisch"},
    {"pt", "Portugiesisch"},  {"ro", "Rumänisch"},       {"sk", "Slowakisch"},
    {"sl", "Slowenisch"},     {"sv", "Schwedisch"},      {"uk", "Ukrainisch"},
    {"ru", "Russisch"},
}};

constexpr std::string_view kIntro =
    "bei der Auswertung Ihrer Fahrerkartendaten wurden die nachstehend aufgeführten Abweichungen "
    "von den Vorschriften über Lenk-, Pausen- und Ruhezeiten aufgezeichnet. Als "
    "Verkehrsunternehmen sind wir nach Artikel 10 Absatz 2 der Verordnung (EG) Nr. 561/2006 und "
    "Artikel 33 Absatz 1 der Verordnung (EU) Nr. 165/2014 verpflichtet, unsere Fahrerinnen und "
    "Fahrer zu unterweisen und die Einhaltung dieser Vorschriften regelmäßig zu kontrollieren.";
constexpr std::string_view kInstruction =
    "Wir weisen Sie hiermit an, die genannten Vorschriften künftig einzuhalten. Sollte eine "
    "Abweichung einen nachweisbaren Grund haben (etwa einen Nachtrag, eine Ausnahme nach Artikel "
    "12 der Verordnung (EG) Nr. 561/2006 oder eine Fähr- bzw. Zugfahrt), teilen Sie uns dies "
    "bitte mit, damit wir es dokumentieren können.";
constexpr std::string_view kDisclaimer =
    "Dieses Schreiben ist eine unternehmensinterne Belehrung und Kontrolldokumentation nach "
    "Artikel 10 Absatz 2 der Verordnung (EG) Nr. 561/2006 und Artikel 33 Absatz 1 der Verordnung "
    "(EU) Nr. 165/2014. Es ist keine Abmahnung und keine Rechtsberatung. Die aufgeführten Angaben "
    "stammen aus der Auswertung der Fahrerkarte; die rechtliche Bewertung und etwaige "
    "arbeitsrechtliche Schritte bleiben dem Unternehmen vorbehalten. Angaben ohne Gewähr.";

}  // namespace

std::optional<std::string> matchLetterLanguage(std::string_view code) {
    // Plain German is answered here because it is not one of the report languages that
    // matchReportLanguage knows; "DE" also becomes "de".
    if (asciiLower(code) == "de") return std::string("de");
    return matchReportLanguage(code);
}

std::string knownLanguageCode(std::string_view code) {
    return matchLetterLanguage(code).value_or("de");
}

std::string fillIndexed(std::string_view pattern, std::initializer_list<std::string_view> texts) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test comes before the reads ahead, so a brace near the end is copied as it
        // is. In "{10}" the third character is "0" instead of a closing brace, so it is no
        // placeholder.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '0');
            // With two texts, "{5}" fails this test and falls through to the plain copy, brace by
            // brace.
            if (index < texts.size()) {
                out += *(texts.begin() + index);
                // Together with the loop's own step this passes the three characters of the
                // placeholder. Only the pattern is walked, so a "{1}" inside an inserted name
                // stays as typed.
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string_view languageDisplayName(std::string_view code) {
    for (const LanguageName& row : kLanguageNames) {
        if (row.code == code) return row.name;
    }
    // A differently spelled code such as "PL" also ends here and would be called German, so
    // callers should pass a code from knownLanguageCode.
    return "Deutsch";
}

LetterTexts letterBodyTexts(std::string_view language) {
    // The scope has to be open before the three translate() calls, which take their language from
    // it.
    const LanguageScope scope(matchLetterLanguage(language).value_or("de"));
    return LetterTexts{translate(kIntro), translate(kInstruction), translate(kDisclaimer)};
}

}  // namespace ddd::report
