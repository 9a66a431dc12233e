/*
 * Checks the words and formats that settings may hold and edits the keyed lists of a settings
 * record in place. The setters broadly follow one path: refuse a bad key or value, bring the value
 * into its stored form, compare it with what is there and write only on a difference, so their
 * answer tells whether the record needs saving. Entries that no longer hold anything are erased
 * instead of being kept empty. No file is touched here, and the only state kept is the constant
 * country table.
 */
#include "ddd/app/settings/SettingsRules.h"

#include <algorithm>
#include <optional>

#include "ddd/app/settings/SettingsFile.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/LetterLanguages.h"

namespace ddd::app {
namespace {

constexpr std::size_t kTokenMax = 20;
constexpr std::size_t kDisplayNameMax = 80;

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Needs digits at pos and pos + 1 and checks neither; isIsoDate makes sure of both first. "07"
// gives 0 * 10 + 7 = 7.
int twoDigits(std::string_view text, std::size_t pos) {
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

// The pointer leads into `texts` itself, so it is valid only as long as that object. An unknown
// part gives nullptr, which callers must rule out before dereferencing.
std::string* partOf(LetterTexts& texts, std::string_view part) {
    if (part == "intro") return &texts.intro;
    if (part == "instruction") return &texts.instruction;
    if (part == "disclaimer") return &texts.disclaimer;
    return nullptr;
}

// Linear search by exact card text, end() when there is none. The iterator points into the vector,
// so a push_back or erase on the list can invalidate it.
template <class Entry>
typename std::vector<Entry>::iterator findCard(std::vector<Entry>& list, std::string_view card) {
    return std::find_if(list.begin(), list.end(),
                        [&](const Entry& entry) { return entry.card == card; });
}

// The stored value of one kind: nullopt for an unknown kind.
std::optional<bool> admitted(std::string_view kind, std::string_view value) {
    // There are three answers: nullopt for an unknown kind, false for a word that is not one of
    // the kind's own, true for a match. "goods" under "employment" gives false, and so does an
    // empty value, which setNightDriverChoice then takes as the wish to clear.
    if (kind == "employment") return value == "employee" || value == "self_employed";
    if (kind == "transport") return value == "goods" || value == "passengers";
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& companyCountryCodes() {
    static const std::vector<std::string> codes = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE",
                                                   "ES", "FI", "FR", "GR", "HR", "HU", "IE", "IT",
                                                   "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO",
                                                   "SE", "SI", "SK", "NO", "IS", "LI", "CH", "GB"};
    return codes;
}

bool isSafeSettingsToken(std::string_view text) {
    if (text.empty() || text.size() > kTokenMax) return false;
    if (text.front() == ' ' || text.back() == ' ') return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || isAsciiAlnum(c); });
}

bool isKnownCompanyCountry(std::string_view text) {
    const auto& codes = companyCountryCodes();
    return std::find(codes.begin(), codes.end(), text) != codes.end();
}

bool isOutermostRegion(std::string_view text) {
    return text == "ES-CN" || text == "PT-20" || text == "PT-30";
}

bool isKnownTheme(std::string_view text) { return text == "dark" || text == "light"; }

bool isIsoDate(std::string_view text) {
    // The length test has to come first, because the fixed positions after it are read without a
    // bounds check.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // All eight digit places are checked before twoDigits does arithmetic on them. "2024-02-31"
    // passes the whole check, "2024-13-01" fails on the month.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[i])) return false;
    }
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string normalizeLetterLanguage(std::string_view text) {
    const std::string t = trimmed(text);
    // German is the source language and no report language of its own, but its letter texts
    // are kept like every other language's.
    if (report::asciiLower(t) == "de") return "de";
    const std::optional<std::string> code = report::matchReportLanguage(t);
    if (!code) return {};
    return *code == "de-CH" ? std::string("de") : *code;
}

std::string letterTextPart(std::string_view keyBase) {
    if (keyBase == "belIntro") return "intro";
    if (keyBase == "belInstruction") return "instruction";
    if (keyBase == "belDisclaimer") return "disclaimer";
    return {};
}

std::string cleanDisplayName(std::string_view text) {
    std::string kept;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The comparison needs the unsigned byte: where char is signed, the bytes of a multi-byte
        // UTF-8 character are negative and would be dropped as if they were control bytes.
        if (byte >= 0x20 && byte != 0x7F) kept += c;
    }
    kept = trimmed(kept);
    if (kept.size() <= kDisplayNameMax) return kept;
    // kept[length] is the first byte to be cut off. While it is a continuation byte (10xxxxxx) the
    // cut lies inside a character, so it moves back. For a three-byte character at bytes 79 to 81,
    // kept[80] and not yet kept[79] is a continuation byte, so 79 bytes remain.
    std::size_t length = kDisplayNameMax;
    while (length > 0 && (static_cast<unsigned char>(kept[length]) & 0xC0) == 0x80) --length;
    // Trimmed once more, since the cut may have left a blank at the end.
    return trimmed(std::string_view(kept).substr(0, length));
}

bool setLetterTexts(std::map<std::string, LetterTexts>& texts, std::string_view language,
                    std::string_view part, std::string_view text) {
    const std::string code = normalizeLetterLanguage(language);
    if (code.empty()) return false;
    // The part name is tried on a throwaway object, so an unknown part is refused before
    // texts[code] could create an empty entry for the language.
    LetterTexts probe;
    if (partOf(probe, part) == nullptr) return false;
    std::string value = flattenLineBreaks(text);
    // Only a text made up of blanks is emptied; any other text keeps its leading and trailing
    // blanks.
    if (trimmed(value).empty()) value.clear();

    const auto it = texts.find(code);
    if (it == texts.end()) {
        // Clearing a part of a language that has no entry is no change and must not create one.
        if (value.empty()) return false;
        *partOf(texts[code], part) = std::move(value);
        return true;
    }
    std::string& stored = *partOf(it->second, part);
    if (stored == value) return false;
    stored = std::move(value);
    const LetterTexts& entry = it->second;
    // The other two parts are looked at as well, so the language goes only with its last text.
    if (entry.intro.empty() && entry.instruction.empty() && entry.disclaimer.empty()) {
        texts.erase(it);
    }
    return true;
}

bool setLetterLanguage(std::vector<LetterLanguage>& list, std::string_view card,
                       std::string_view language, std::string_view name) {
    if (!isSafeSettingsToken(card)) return false;
    const auto it = findCard(list, card);
    const std::string lang = trimmed(language);
    // A blank language is the request to remove the card, so it is handled before the language
    // match, which would otherwise have to judge it. The name plays no part here.
    if (lang.empty()) {
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    }
    const std::optional<std::string> code = report::matchReportLanguage(lang);
    if (!code) return false;
    std::string clean = cleanDisplayName(name);
    if (it == list.end()) {
        list.push_back({std::string(card), *code, std::move(clean)});
        return true;
    }
    // Language and name are compared separately, so either one alone can make the change count. An
    // empty cleaned name leaves the stored one standing while the language is still updated.
    bool changed = false;
    if (it->lang != *code) {
        it->lang = *code;
        changed = true;
    }
    if (!clean.empty() && clean != it->name) {
        it->name = std::move(clean);
        changed = true;
    }
    return changed;
}

bool setEmployedSince(std::map<std::string, std::string>& dates, std::string_view card,
                      std::string_view date) {
    if (!isSafeSettingsToken(card)) return false;
    const std::string key(card);
    // Removal comes before the format check, because an empty date would fail isIsoDate. The
    // answer is true only if the card had a date.
    if (date.empty()) return dates.erase(key) > 0;
    if (!isIsoDate(date)) return false;
    const auto it = dates.find(key);
    if (it != dates.end() && it->second == date) return false;
    dates[key] = std::string(date);
    return true;
}

bool setFormSecondLang(std::map<std::string, std::string>& languages, std::string_view card,
                       std::string_view value) {
    if (!isSafeSettingsToken(card)) return false;
    const std::string key(card);
    const std::string v = trimmed(value);
    if (v.empty()) return languages.erase(key) > 0;
    std::string stored;
    if (v == "none") {
        stored = "none";
    } else {
        const std::optional<std::string> code = report::matchReportLanguage(v);
        // A language that formLanguageFor maps to a different one is refused, not replaced by its
        // counterpart.
        if (!code || report::formLanguageFor(*code) != *code) return false;
        stored = *code;
    }
    const auto it = languages.find(key);
    if (it != languages.end() && it->second == stored) return false;
    languages[key] = std::move(stored);
    return true;
}

bool setNightDriverChoice(std::vector<NightDriver>& list, std::string_view card,
                          std::string_view kind, std::string_view value,
                          std::string_view companyValue) {
    if (!isSafeSettingsToken(card)) return false;
    const std::optional<bool> ok = admitted(kind, value);
    if (!ok) return false;
    // A non-empty word that does not belong to the kind is refused here; an empty value goes on
    // and clears the choice.
    if (!*ok && !value.empty()) return false;
    // An empty newValue means "follow the company". With the company at "goods", a driver stored
    // as "passengers" who is set to "goods" ends up with an empty field, not with a copy of the
    // company's word.
    const std::string_view newValue = (!*ok || value == companyValue) ? std::string_view() : value;

    const auto it = findCard(list, card);
    if (it == list.end()) {
        if (newValue.empty()) return false;
        NightDriver entry;
        entry.card = std::string(card);
        (kind == "employment" ? entry.employment : entry.transport) = std::string(newValue);
        list.push_back(std::move(entry));
        return true;
    }
    std::string& stored = kind == "employment" ? it->employment : it->transport;
    if (stored == newValue) return false;
    stored = std::string(newValue);
    // `stored` refers into this entry, so it must not be used once the entry is erased.
    if (it->employment.empty() && it->transport.empty()) list.erase(it);
    return true;
}

bool setNightDriverName(std::vector<NightDriver>& list, std::string_view card,
                        std::string_view name) {
    // The card is only looked up and never added, so no key check is needed.
    const auto it = findCard(list, card);
    if (it == list.end()) return false;
    std::string clean = cleanDisplayName(name);
    if (clean.empty() || clean == it->name) return false;
    it->name = std::move(clean);
    return true;
}

bool setFormChoice(AppSettings& settings, std::string_view card, std::string_view kind,
                   std::string_view value) {
    // An empty value is stored as "none" here, whereas setFormSecondLang given an empty value
    // would remove the card's entry.
    if (kind == "second") return setFormSecondLang(settings.formSecondLang, card, value.empty() ? "none" : value);
    if (kind == "since") {
        if (!value.empty() && !isIsoDate(value)) return false;
        return setEmployedSince(settings.employedSince, card, value);
    }
    return false;
}

void clearNightDriverOverrides(std::vector<NightDriver>& list, std::string_view kind,
                               std::string_view value) {
    // The member pointer picks the field once for the whole loop; for an unknown kind it stays
    // null and the list is left alone.
    std::string NightDriver::*field = nullptr;
    if (kind == "employment") field = &NightDriver::employment;
    if (kind == "transport") field = &NightDriver::transport;
    if (field == nullptr) return;
    for (NightDriver& entry : list) {
        if (entry.*field == value) (entry.*field).clear();
    }
    // A driver whose other kind is still set keeps the entry, including its name.
    std::erase_if(list, [](const NightDriver& entry) { return entry.employment.empty() && entry.transport.empty(); });
}

bool clearReportFolder(AppSettings& settings) {
    // This must be worked out before the two assignments overwrite what it compares.
    const bool changed = !settings.berichtFolder.empty() || !settings.askEachTime;
    settings.berichtFolder.clear();
    settings.askEachTime = true;
    return changed;
}

}  // namespace ddd::app
