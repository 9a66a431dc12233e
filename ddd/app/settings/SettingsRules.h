#pragma once

// The value words and checks of the settings, shared by the settings file and the settings
// changes so that both accept the same values, and the changes of the keyed lists (letter
// texts per language, per-card letter language, employment date, form language and night-work
// choices). A change answers true only when the stored value changed; an argument that breaks a
// rule changes nothing and answers false.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"

namespace ddd::app {

// The 32 company countries: the 27 EU member states, then NO, IS, LI, CH and GB.
const std::vector<std::string>& companyCountryCodes();

// A card number as a settings key: 1 to 20 ASCII letters, digits or spaces, neither the first
// nor the last a space.
bool isSafeSettingsToken(std::string_view text);
// One of companyCountryCodes(), exact and case-sensitive.
bool isKnownCompanyCountry(std::string_view text);
// "ES-CN", "PT-20" or "PT-30".
bool isOutermostRegion(std::string_view text);
// "dark" or "light".
bool isKnownTheme(std::string_view text);
// "yyyy-mm-dd" with month 01-12 and day 01-31; the day is not checked against the month.
bool isIsoDate(std::string_view text);

// The letter-text language the trimmed text names (any ASCII case): "de", or a report
// language with "de-CH" read as "de"; empty when it names none. Letter texts are kept under
// these codes.
std::string normalizeLetterLanguage(std::string_view text);
// "belIntro" -> "intro", "belInstruction" -> "instruction", "belDisclaimer" -> "disclaimer";
// empty for anything else.
std::string letterTextPart(std::string_view keyBase);
// Control bytes and DEL dropped, trimmed, cut to at most 80 bytes at a character boundary.
std::string cleanDisplayName(std::string_view text);

// Sets one part ("intro", "instruction", "disclaimer") of a language's letter texts; line
// breaks become blanks, a text of blanks only clears the part, and a language whose three parts
// are empty is removed.
bool setLetterTexts(std::map<std::string, LetterTexts>& texts, std::string_view language,
                    std::string_view part, std::string_view text);
// Sets (or with an empty language removes) a card's letter language and display name; an empty
// name never erases a stored one.
bool setLetterLanguage(std::vector<LetterLanguage>& list, std::string_view card,
                       std::string_view language, std::string_view name);
// Sets (or with an empty date removes) a card's employment start date.
bool setEmployedSince(std::map<std::string, std::string>& dates, std::string_view card,
                      std::string_view date);
// Sets (or with an empty value removes) a card's second form language: "none" or a language
// that is its own attestation-form language.
bool setFormSecondLang(std::map<std::string, std::string>& languages, std::string_view card,
                       std::string_view value);
// Sets a driver's own "employment" or "transport" choice; an empty value, or one equal to the
// company's value, clears it, and an entry left without choices is removed.
bool setNightDriverChoice(std::vector<NightDriver>& list, std::string_view card,
                          std::string_view kind, std::string_view value,
                          std::string_view companyValue);
// Sets the display name of an existing night-driver entry; an empty name changes nothing.
bool setNightDriverName(std::vector<NightDriver>& list, std::string_view card,
                        std::string_view name);

// One card's choice in the attestation form: kind "since" sets (or with an empty value removes)
// the employment start date, kind "second" the second form language ("none" for an empty
// value); any other kind changes nothing.
bool setFormChoice(AppSettings& settings, std::string_view card, std::string_view kind,
                   std::string_view value);

// After the company's "employment" or "transport" became `value`: drivers whose own choice of
// that kind equals it follow the company again, and entries left without choices go.
void clearNightDriverOverrides(std::vector<NightDriver>& list, std::string_view kind,
                               std::string_view value);

// No report folder and the question for the save place back on; true when that changed
// anything.
bool clearReportFolder(AppSettings& settings);

}  // namespace ddd::app
