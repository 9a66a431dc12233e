/*
 * Chooses the languages of the letter and the form by falling through ranked sources until one
 * matches a known language. The card's text is trimmed and lowercased, German and Norwegian are
 * decided directly, and other codes go to matchReportLanguage; an empty result there means no
 * suggestion and lets the caller move on. Company-side settings are matched with
 * matchTableLanguage instead. The functions that must deliver a choice fall back to "de".
 */
#include "ddd/report/text/LetterLanguages.h"

#include <algorithm>

#include "ddd/report/text/FormLanguageMap.h"
#include "ddd/report/text/Languages.h"

namespace ddd::report {
namespace {

constexpr std::uint32_t kNationSwitzerland = 10;

bool isGermanVariant(std::string_view code) { return code == "de" || code == "de-CH"; }

}  // namespace

std::string letterLanguageFor(std::string_view cardLanguage, std::uint32_t issuingNation) {
    std::string_view code = cardLanguage;
    while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
    // NUL bytes are stripped at the end as well as blanks, so a padded field still passes the
    // two-letter test below.
    while (!code.empty() && (code.back() == ' ' || code.back() == '\t' || code.back() == '\0')) {
        code.remove_suffix(1);
    }
    const std::string lower = asciiLower(code);
    if (lower.size() != 2) return {};
    if (lower == "de") return issuingNation == kNationSwitzerland ? "de-CH" : "de";
    // The three Norwegian codes collapse into "nb" without asking matchReportLanguage.
    if (lower == "no" || lower == "nn" || lower == "nb") return "nb";
    return matchReportLanguage(lower).value_or(std::string());
}

std::string pickLetterLanguage(std::string_view remembered, std::string_view cardLanguage,
                               std::uint32_t issuingNation,
                               std::string_view letterLanguageSetting) {
    // A remembered code that matches no report language is passed over, not returned.
    if (auto choice = matchReportLanguage(remembered)) return *choice;
    std::string fromCard = letterLanguageFor(cardLanguage, issuingNation);
    if (!fromCard.empty()) return fromCard;
    if (!letterLanguageSetting.empty()) {
        if (auto setting = matchTableLanguage(letterLanguageSetting)) return *setting;
    }
    return "de";
}

std::vector<std::string> pickSecondLetterLanguage(std::string_view companyLanguage,
                                                  std::string_view driverLanguage) {
    std::string base = "de";
    if (!companyLanguage.empty()) {
        if (auto match = matchTableLanguage(companyLanguage)) base = *match;
    }
    const std::optional<std::string> other = matchReportLanguage(driverLanguage);
    // A base of "de" with a driver language of "de-CH" gives just {"de"}.
    if (!other || *other == base || (isGermanVariant(base) && isGermanVariant(*other))) {
        return {base};
    }
    return {base, *other};
}

std::string formLanguageFor(std::string_view code) { return std::string(formLanguageOf(code)); }

std::vector<std::string> formLanguageList(const std::vector<std::string>& codes) {
    std::vector<std::string> forms;
    for (const std::string& code : codes) {
        std::string form = formLanguageFor(code);
        // Different codes can share a form language, so repeats are tested on the form and not on
        // the code.
        if (form.empty() || std::find(forms.begin(), forms.end(), form) != forms.end()) continue;
        forms.push_back(std::move(form));
    }
    if (forms.empty()) forms.emplace_back("de");
    return forms;
}

}  // namespace ddd::report
