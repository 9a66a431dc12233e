/*
 * Turns stored settings and card data into what letters and forms are built from: the ledger's
 * path, the languages, the field values and the JSON replies describing them. Functions that take
 * AppSettings work on the values handed in, while loadLetterSettings and letterInfoFromFile load
 * the current ones themselves. The company's letter language underlies most choices: it is the
 * first language of an attestation and the fallback offered when a driver's language is
 * preselected. Nothing here changes the settings.
 */
#include <algorithm>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/settings/SettingsRules.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/Json.h"
#include "ddd/report/letters/FormLanguages.h"
#include "ddd/report/letters/LetterText.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/LetterLanguages.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tacho/CardBatch.h"

namespace ddd::app {
namespace {

// The first entry for the card wins. Empty means nothing is remembered, and the choice is left to
// the card's data and the company's setting.
std::string rememberedLetterLanguage(const std::vector<LetterLanguage>& entries, std::string_view card) {
    for (const LetterLanguage& entry : entries) {
        if (entry.card == card) return entry.lang;
    }
    return {};
}

// A card without an entry gives an empty string, which the JSON reply passes on as it is.
std::string valueFor(const std::map<std::string, std::string>& map, const std::string& card) {
    const auto it = map.find(card);
    return it == map.end() ? std::string() : it->second;
}

// Reads just the driver's identity, without the full period analysis. Several downloads are merged
// first, so the identity comes from all of them together. When no file can be parsed, a default
// identity is returned, which callers recognise by `valid`.
LetterDriverIdentity readCardForLetter(const std::vector<std::string>& files) {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::string error;
    const std::vector<DriverCardFile> parsed = loadDriverCardFiles(files, buffers, error);
    if (parsed.empty()) return {};
    report::ReportModel model;
    report::fillIdentity(model, report::mergeCardFiles(report::cardFilePointers(parsed)));
    return LetterDriverIdentity{true, model.card, model.driver, model.nation, model.preferredLanguage,
                                model.licenceNumber};
}

// The 31 letter languages: "de" first, then the report languages in their order.
std::vector<std::string> letterLanguageList() {
    std::vector<std::string> all{"de"};
    const auto& report = report::reportLanguages();
    all.insert(all.end(), report.begin(), report.end());
    return all;
}

// An empty list still gives "[]", so the reply stays valid JSON.
void appendStringArray(std::string& out, const std::vector<std::string>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out += ',';
        out += jsonString(values[i]);
    }
    out += ']';
}

}  // namespace

// "/data/b" and "/data/b/" lead to the same file. An empty folder gives the bare file name, a
// relative path; adding the slash there would point to the root of the file system.
std::string ledgerPath(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder + kLedgerFileName;
    return folder + "/" + kLedgerFileName;
}

// The letter's own setting comes before the interface language, and German closes the chain, so
// the result is never empty.
std::string letterLanguageSetting(const AppSettings& settings) {
    if (!settings.belLang.empty()) return settings.belLang;
    if (!settings.uiLang.empty()) return settings.uiLang;
    return "de";
}

std::vector<std::string> letterLanguageFor(const AppSettings& settings, std::string_view requested) {
    return report::pickSecondLetterLanguage(letterLanguageSetting(settings), requested);
}

// Only gathers the candidates: the language remembered for this card, the card's preferred
// language and nation, and the company's setting. Their ranking is left to pickLetterLanguage.
std::string preselectedLetterLanguage(const AppSettings& settings, std::string_view cardNumber,
                                      std::string_view preferredLanguage, std::uint32_t nation) {
    return report::pickLetterLanguage(rememberedLetterLanguage(settings.letterLangs, cardNumber), preferredLanguage,
                                      nation, letterLanguageSetting(settings));
}

// An empty `languages` means the caller made no choice and takes the default from the settings.
report::LetterSettings letterSettingsFromApp(const AppSettings& settings, const std::string& periodKey,
                                             std::int64_t letterDate, const std::vector<std::string>& languages) {
    report::LetterSettings letter;
    letter.periodKey = periodKey;
    letter.letterDate = letterDate;
    letter.company = settings.belCompany;
    letter.address = settings.belAddress;
    letter.place = settings.belPlace;
    letter.signatory = settings.belSignatory;
    letter.role = settings.belRole;
    letter.languages = languages.empty() ? letterLanguageFor(settings, "") : languages;
    for (const std::string& code : letter.languages) {
        // A code listed twice is looked up once.
        if (letter.texts.count(code) != 0) continue;
        // Own texts are stored under the normalised code but filed under the code the letter uses,
        // so that both spellings meet here. A language without its own text gets no entry in
        // `texts`.
        const auto own = settings.belTexts.find(normalizeLetterLanguage(code));
        if (own != settings.belTexts.end()) letter.texts.emplace(code, own->second);
    }
    return letter;
}

report::LetterSettings loadLetterSettings(const std::string& periodKey, std::int64_t letterDate) {
    return letterSettingsFromApp(loadSettings(), periodKey, letterDate, {});
}

// A request that matches no letter language is answered in German; "lang" in the reply says which
// language the texts really have.
std::string letterDefaultTextsJson(std::string_view requested) {
    const std::string language = report::matchLetterLanguage(requested).value_or("de");
    const report::LetterTexts texts = report::letterBodyTexts(language);
    return "{\"lang\":" + jsonString(language) + ",\"intro\":" + jsonString(texts.intro) +
           ",\"instruction\":" + jsonString(texts.instruction) + ",\"disclaimer\":" +
           jsonString(texts.disclaimer) + "}";
}

// Sends the sources of the language choice (company, card, remembered) next to the resulting
// "preselect", so the receiver can show where it came from. "standardText" maps a letter language
// to those languages of its letter that standardTextLanguages reports; codes with none are left
// out.
std::string letterCardInfoJson(const AppSettings& settings, const LetterDriverIdentity& identity) {
    if (!identity.valid) return "{\"ok\":false}";
    const std::string company = letterLanguageSetting(settings);
    const std::string fromCard = report::letterLanguageFor(identity.preferredLanguage, identity.nation);
    const std::string remembered = rememberedLetterLanguage(settings.letterLangs, identity.cardNumber);
    const std::string preselect =
        preselectedLetterLanguage(settings, identity.cardNumber, identity.preferredLanguage, identity.nation);

    std::string out = "{\"ok\":true,\"card\":" + jsonString(identity.cardNumber) +
                      ",\"name\":" + jsonString(identity.name) + ",\"company\":" + jsonString(company) +
                      ",\"fromCard\":" + jsonString(fromCard) + ",\"remembered\":" + jsonString(remembered) +
                      ",\"preselect\":" + jsonString(preselect) + ",\"standardText\":{";
    // A flag rather than the loop position, because codes are skipped: if "de" has nothing to
    // report, the next code written must not start with a comma.
    bool first = true;
    for (const std::string& code : letterLanguageList()) {
        // Builds the settings a letter would have if this code were requested. The empty period
        // and zero date do no harm, as no letter is rendered from them.
        const std::vector<std::string> missing =
            report::standardTextLanguages(letterSettingsFromApp(settings, "", 0, letterLanguageFor(settings, code)));
        if (missing.empty()) continue;
        if (!first) out += ',';
        first = false;
        out += jsonString(code);
        out += ':';
        appendStringArray(out, missing);
    }
    // Forms have their own language list, so the company's and the driver's letter languages are
    // each mapped to a form language.
    out += "},\"companyForm\":" + jsonString(report::formLanguageFor(company)) +
           ",\"driverForm\":" + jsonString(report::formLanguageFor(preselect)) + ",\"formLanguages\":";
    std::vector<std::string> forms;
    for (const report::FormLanguage& row : report::formLanguages()) forms.emplace_back(row.code);
    appendStringArray(out, forms);
    out += ",\"licence\":" + jsonString(identity.licenceNumber) +
           ",\"employedSince\":" + jsonString(valueFor(settings.employedSince, identity.cardNumber)) +
           ",\"formSecond\":" + jsonString(valueFor(settings.formSecondLang, identity.cardNumber)) + "}";
    return out;
}

std::string letterInfoFromFile(const std::vector<std::string>& files) {
    const LetterDriverIdentity identity = readCardForLetter(files);
    // A download deleted since it was opened is said, as every other document says it.
    if (!identity.valid) {
        // Checked only after reading failed. If every file is still there but none is a usable
        // card, control falls through and letterCardInfoJson answers with a bare "ok":false.
        if (std::string gone = missingSourceSentence(files); !gone.empty())
            return "{\"ok\":false,\"error\":" + jsonString(gone) + "}";
    }
    return letterCardInfoJson(loadSettings(), identity);
}

// Company data comes from the settings, while the document number, employment date and second
// language come from the caller. Values stored per card are not looked up here.
report::AttestationFields attestationFormData(const AppSettings& settings, std::int64_t requestTime,
                                              std::string_view secondLanguage, std::string_view documentNumber,
                                              std::string_view employedSince) {
    report::AttestationFields fields;
    fields.company = settings.belCompany;
    fields.address = settings.belAddress;
    fields.place = settings.belPlace;
    fields.signatory = settings.belSignatory;
    fields.role = settings.belRole;
    fields.phone = settings.belPhone;
    fields.fax = settings.belFax;
    fields.email = settings.belEmail;
    fields.issuedAt = requestTime;
    fields.languages.push_back(letterLanguageSetting(settings));
    // The company's language is already first; an unknown or unmatched second one is left out, and
    // the form then has one language.
    if (auto second = report::matchLetterLanguage(secondLanguage)) fields.languages.push_back(*second);
    fields.documentNumber = std::string(documentNumber);
    // Text that is not an ISO date is dropped, leaving the field at its default instead of
    // printing it on the form.
    if (isIsoDate(employedSince)) fields.employedSince = std::string(employedSince);
    return fields;
}

}  // namespace ddd::app
