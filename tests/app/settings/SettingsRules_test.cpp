/*
 * Checks the rules that settings values must pass before they are stored: which tokens, codes and
 * dates are accepted, and how names and languages are cleaned. The later tests cover the setters
 * that edit a list or map in place. Those return true when the stored data changed and false when
 * the input was refused or made no difference. An entry with nothing left to say is removed, so
 * the containers hold no empty records.
 */
#include "ddd/app/settings/SettingsRules.h"

#include <gtest/gtest.h>

namespace ddd::app {
namespace {

TEST(SettingsRules, Tests) {
    // The first two texts have 20 and 21 characters, which fixes the greatest length at 20. A
    // blank is allowed inside but not at either end.
    const std::pair<const char*, bool> tokens[] = {
        {"ABCDEFGHIJ0123456789", true},
        {"ABCDEFGHIJ01234567890", false},
        {"DF 123", true},
        {" DF", false},
        {"DF ", false},
        {"DF-1", false},
        {"D\xC3\x84", false},
        {"", false},
        {"a;b", false},
    };
    for (const auto& [text, want] : tokens) EXPECT_EQ(isSafeSettingsToken(text), want) << text;

    EXPECT_EQ(companyCountryCodes().size(), 32u);
    EXPECT_TRUE(isKnownCompanyCountry("GB"));
    EXPECT_FALSE(isKnownCompanyCountry(""));
    EXPECT_FALSE(isKnownCompanyCountry("de"));
    EXPECT_TRUE(isKnownTheme("dark"));
    EXPECT_TRUE(isKnownTheme("light"));
    EXPECT_FALSE(isKnownTheme(""));
    EXPECT_FALSE(isKnownTheme("Light"));
    EXPECT_TRUE(isOutermostRegion("PT-20"));
    EXPECT_FALSE(isOutermostRegion("pt-20"));

    // The check covers the form and the ranges, month 01 to 12 and day 01 to 31, but not the
    // length of the month: 31 February passes.
    const std::pair<const char*, bool> dates[] = {
        {"2024-02-31", true},  {"2024-13-01", false}, {"2024-1-01", false},  {"2024/01/01", false},
        {"2024-00-10", false}, {"2024-01-00", false}, {"2024-01-32", false}, {"20240-01-01", false},
    };
    for (const auto& [text, want] : dates) EXPECT_EQ(isIsoDate(text), want) << text;

    // Blanks and case are ignored and a region after the hyphen is dropped. An unknown language
    // gives the empty string.
    EXPECT_EQ(normalizeLetterLanguage(" FR "), "fr");
    EXPECT_EQ(normalizeLetterLanguage("de-ch"), "de");
    EXPECT_EQ(normalizeLetterLanguage("xx"), "");
}

TEST(SettingsRules, DisplayNameIsCutAtACharacterBoundary) {
    EXPECT_EQ(cleanDisplayName(" \tAnna\x7F B\n "), "Anna B");
    std::string name(78, 'a');
    for (int i = 0; i < 11; ++i) name += "\xC3\xA4";  // 100 bytes ending in two-byte letters
    const std::string clean = cleanDisplayName(name);
    // Length counts in bytes: of the 78 + 22 = 100 bytes, 78 + 2 = 80 remain, and no letter is
    // split.
    EXPECT_EQ(clean, std::string(78, 'a') + "\xC3\xA4");
    // 79 + 1 + 2 = 82 bytes. The last letter does not fit, which leaves the blank at the end; it
    // must go too, so trimming is also needed after the cut.
    std::string blanks = std::string(79, 'b') + " " + "\xC3\xA4";
    EXPECT_EQ(cleanDisplayName(blanks), std::string(79, 'b'));
}

TEST(SettingsRules, LetterTextsPerLanguage) {
    std::map<std::string, LetterTexts> texts;
    EXPECT_FALSE(setLetterTexts(texts, "xx", "intro", "x"));
    EXPECT_FALSE(setLetterTexts(texts, "fr", "outro", "x"));
    // Clearing a text that was never set is no change and must not create an entry for the
    // language.
    EXPECT_FALSE(setLetterTexts(texts, "fr", "intro", ""));
    // The region is dropped from the key and the line break becomes a blank. The same text in its
    // cleaned form is therefore no change two lines on.
    EXPECT_TRUE(setLetterTexts(texts, "de-CH", "intro", "Grüezi\nmitenand"));
    EXPECT_EQ(texts.at("de").intro, "Grüezi mitenand");
    EXPECT_FALSE(setLetterTexts(texts, "de", "intro", "Grüezi mitenand"));
    EXPECT_TRUE(setLetterTexts(texts, "de", "disclaimer", "Hinweis"));
    // Blanks and line breaks clean to nothing, which clears the intro. The entry survives because
    // the disclaimer is still set, and goes once that is cleared as well.
    EXPECT_TRUE(setLetterTexts(texts, "de", "intro", " \r\n "));
    EXPECT_EQ(texts.at("de").intro, "");
    EXPECT_TRUE(setLetterTexts(texts, "de", "disclaimer", ""));
    EXPECT_TRUE(texts.empty());
}

TEST(SettingsRules, NightDriverChoices) {
    std::vector<NightDriver> list;
    // A choice equal to the company's is no choice of its own.
    EXPECT_FALSE(setNightDriverChoice(list, "C1", "employment", "employee", "employee"));
    // An unknown value and, on the next line, an unknown field are refused even when no company
    // value is given to compare with.
    EXPECT_FALSE(setNightDriverChoice(list, "C1", "employment", "boss", ""));
    EXPECT_FALSE(setNightDriverChoice(list, "C1", "colour", "employee", ""));
    // A name alone makes no entry: it is only accepted once the driver has a choice of their own,
    // as two lines below.
    EXPECT_FALSE(setNightDriverName(list, "C1", "Max"));
    EXPECT_TRUE(setNightDriverChoice(list, "C1", "employment", "self_employed", "employee"));
    EXPECT_TRUE(setNightDriverName(list, "C1", "Max"));
    EXPECT_FALSE(setNightDriverName(list, "C1", ""));
    EXPECT_TRUE(setNightDriverChoice(list, "C2", "transport", "passengers", "goods"));
    // Going back to the company's value takes away the last choice of C1, so the whole entry goes,
    // name included.
    EXPECT_TRUE(setNightDriverChoice(list, "C1", "employment", "employee", "employee"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (NightDriver{"C2", "", "passengers", ""}));
}

TEST(SettingsRules, PerCardLists) {
    std::vector<LetterLanguage> langs;
    // Without a language there is nothing to store, even with a name.
    EXPECT_FALSE(setLetterLanguage(langs, "C1", "", "Ann"));
    EXPECT_TRUE(setLetterLanguage(langs, "C1", " FR ", " Ann\t"));
    EXPECT_EQ(langs[0], (LetterLanguage{"C1", "fr", "Ann"}));
    // The same language with an empty name is no change and does not wipe the stored name; an
    // empty language is what removes the entry.
    EXPECT_FALSE(setLetterLanguage(langs, "C1", "fr", ""));
    EXPECT_TRUE(setLetterLanguage(langs, "C1", "", ""));
    EXPECT_TRUE(langs.empty());

    std::map<std::string, std::string> dates;
    EXPECT_TRUE(setEmployedSince(dates, "C1", "2020-01-01"));
    EXPECT_FALSE(setEmployedSince(dates, "C1", "2020-01-01"));
    // A refused date leaves the stored one in place.
    EXPECT_FALSE(setEmployedSince(dates, "C1", "2020-13-01"));
    EXPECT_EQ(dates.at("C1"), "2020-01-01");
    EXPECT_TRUE(setEmployedSince(dates, "C1", ""));
    EXPECT_FALSE(setEmployedSince(dates, "C1", ""));

    std::map<std::string, std::string> forms;
    // "none" is a stored choice in its own right, unlike a blank, which removes the entry below.
    EXPECT_TRUE(setFormSecondLang(forms, "C1", "none"));
    EXPECT_FALSE(setFormSecondLang(forms, "C1", "None"));
    EXPECT_FALSE(setFormSecondLang(forms, "C1", "de-CH"));  // its form language is "de"
    EXPECT_TRUE(setFormSecondLang(forms, "C1", "PL"));
    EXPECT_EQ(forms.at("C1"), "pl");
    EXPECT_TRUE(setFormSecondLang(forms, "C1", " "));
    EXPECT_TRUE(forms.empty());
}

}  // namespace
}  // namespace ddd::app
