#include "ddd/common/CaseFold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The capital of every small letter of the three alphabets folds back to that letter; letters
// without a capital of their own and other characters stay.
TEST(CaseFold, CapitalFirstLetterOfEachAlphabet) {
    const struct {
        const char* text;
        const char* capital;
    } cases[] = {
        {"limite", "Limite"},
        {"žiadne", "Žiadne"},       // Latin Extended-A
        {"évaluable", "Évaluable"}, // Latin-1
        {"ÿ", "Ÿ"},
        {"ıx", "ıx"},               // dotless i has no capital of its own here
        {"ημέρα", "Ημέρα"},         // Greek
        {"έναρξη", "Έναρξη"},
        {"ς", "ς"},                 // final sigma stays
        {"смяна", "Смяна"},         // Cyrillic
        {"ёж", "Ёж"},
        {"Schon", "Schon"},
        {"9x", "9x"},
        {"", ""},
        {"\xFF" "a", "\xFF" "a"},    // a byte that starts no sequence
    };
    for (const auto& c : cases) EXPECT_EQ(ddd::withCapitalFirst(c.text), c.capital) << c.text;
    for (char32_t small = 0x61; small < 0x530; ++small) {
        const char32_t capital = ddd::capitalCodePoint(small);
        if (capital != small) {
            EXPECT_EQ(ddd::foldedCodePoint(capital), small) << static_cast<std::uint32_t>(small);
        }
    }
}

// The search key: case and diacritics left out over the three alphabets, the spelling of every
// other character kept.
TEST(CaseFold, SearchKeyLeavesOutCaseAndDiacritics) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"MÜLLER", "muller"},
        {"Müller", "muller"},
        {"STRAUß", "strauss"},
        {"ŁÓDŹ", "lodz"},
        {"Wąsowski-Żak", "wasowski-zak"},
        {"ÆRØSKØBING", "aeroskobing"},
        {"ŒUVRE", "oeuvre"},
        {"ȘȚ șț", "st st"},
        {"ΠΑΠΑΔΌΠΟΥΛΟΣ", "παπαδοπουλοσ"},
        {"Παπαδόπουλος", "παπαδοπουλοσ"},
        {"ΐΰϊϋΪΫώ", "ιυιυιυω"},
        {"ЁЛКИН Йордан", "елкин иордан"},
        {"ҐОНЧАР", "ґончар"},          // a letter of its own, no diacritic
        {"Mu\xCC\x88ller", "muller"},  // a combining diaeresis, as some keyboards send it
        {"× ÷ 9", "× ÷ 9"},
        {"\xFF"
         "A",
         "\xFF"
         "a"},  // a byte that starts no sequence
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ddd::searchFolded(c.text), c.key) << c.text;
    // Every letter of Latin-1 and Latin Extended-A comes out as ASCII small letters.
    for (char32_t c = 0xC0; c < 0x180; ++c) {
        if (c == 0xD7 || c == 0xF7) continue;
        std::string text;
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        for (const char byte : ddd::searchFolded(text)) {
            EXPECT_TRUE(byte >= 'a' && byte <= 'z') << static_cast<std::uint32_t>(c);
        }
    }
}

}  // namespace
