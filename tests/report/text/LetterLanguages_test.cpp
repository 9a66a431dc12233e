/*
 * Checks how letter languages are chosen from a card's language code, a user's choice and a
 * default, and how languages map to form languages. The card test covers the normalising of raw
 * codes; the preselection test then shows in which order the sources are asked. The remaining
 * tests cover the second language and the list of forms, both of which fall back to German.
 */
#include "ddd/report/text/LetterLanguages.h"

#include <gtest/gtest.h>

#include "ddd/report/text/FormLanguageMap.h"

namespace ddd::report {
namespace {

using Codes = std::vector<std::string>;

TEST(LetterLanguages, LanguageTheCardSuggests) {
    // The number 10 turns German into "de-CH", while 1 leaves it "de". Codes are trimmed and
    // lowered first, and both "no" and "nn" become "nb".
    EXPECT_EQ(letterLanguageFor(" DE ", 10), "de-CH");
    EXPECT_EQ(letterLanguageFor("de", 1), "de");
    EXPECT_EQ(letterLanguageFor("NO", 0), "nb");
    EXPECT_EQ(letterLanguageFor("nn", 0), "nb");
    EXPECT_EQ(letterLanguageFor("uk", 0), "uk");
    // The explicit length keeps the trailing NUL in the view, so this checks that padding is
    // trimmed too.
    EXPECT_EQ(letterLanguageFor(std::string_view("pl\0", 3), 0), "pl");
    EXPECT_EQ(letterLanguageFor("\tFr", 0), "fr");
    EXPECT_EQ(letterLanguageFor("tr", 0), "");
    EXPECT_EQ(letterLanguageFor("de-CH", 10), "");
    EXPECT_EQ(letterLanguageFor("d", 0), "");
    EXPECT_EQ(letterLanguageFor("", 0), "");
}

TEST(LetterLanguages, PreselectedLanguage) {
    // The first argument wins, then the card's language, then the default, then "de". A first
    // argument of "de" does not outrank the card's "fr", and "uk" is not accepted as the default.
    EXPECT_EQ(pickLetterLanguage("PL", "fr", 0, "en"), "pl");
    EXPECT_EQ(pickLetterLanguage("de", "fr", 0, ""), "fr");
    EXPECT_EQ(pickLetterLanguage("", "tr", 0, "EN"), "en");
    EXPECT_EQ(pickLetterLanguage("", "", 0, "uk"), "de");
    EXPECT_EQ(pickLetterLanguage("", "", 0, ""), "de");
    EXPECT_EQ(pickLetterLanguage("", "de", 10, "fr"), "de-CH");
}

TEST(LetterLanguages, SecondLanguage) {
    // Codes that differ only in case, or only as "de" and "de-CH", count as one language and give
    // one entry. "uk" is replaced by "de" in first place but accepted in second.
    EXPECT_EQ(pickSecondLetterLanguage("", "pl"), (Codes{"de", "pl"}));
    EXPECT_EQ(pickSecondLetterLanguage("fr", "FR"), (Codes{"fr"}));
    EXPECT_EQ(pickSecondLetterLanguage("de", "de-CH"), (Codes{"de"}));
    EXPECT_EQ(pickSecondLetterLanguage("de-CH", "DE-ch"), (Codes{"de-CH"}));
    EXPECT_EQ(pickSecondLetterLanguage("de-CH", "de"), (Codes{"de-CH"}));
    EXPECT_EQ(pickSecondLetterLanguage("fr", "tr"), (Codes{"fr"}));
    EXPECT_EQ(pickSecondLetterLanguage("uk", "pl"), (Codes{"de", "pl"}));
    EXPECT_EQ(pickSecondLetterLanguage("de", "uk"), (Codes{"de", "uk"}));
}

TEST(LetterLanguages, FormLanguages) {
    EXPECT_EQ(formLanguageMap().size(), 29u);
    const std::pair<const char*, const char*> cases[] = {
        {"lb", "de"}, {"ga", "en"}, {"de", "de"}, {"ca", "es"}, {"de-CH", "de"}, {"fr", "fr"},
        {"sv", "sv"}, {"uk", ""},   {"ru", ""},   {"no", ""},   {"DE", ""},      {"", ""},
    };
    for (const auto& [code, form] : cases) {
        EXPECT_EQ(formLanguageOf(code), form) << code;
        EXPECT_EQ(formLanguageFor(code), form) << code;
    }
    // "ca" maps to "es", so the two codes share one entry, and "uk" has no form and drops out. A
    // list left empty becomes "de".
    EXPECT_EQ(formLanguageList({"ca", "es", "uk"}), (Codes{"es"}));
    EXPECT_EQ(formLanguageList({"lb", "pl"}), (Codes{"de", "pl"}));
    EXPECT_EQ(formLanguageList({}), (Codes{"de"}));
    EXPECT_EQ(formLanguageList({"uk", "ru"}), (Codes{"de"}));
}

}  // namespace
}  // namespace ddd::report
