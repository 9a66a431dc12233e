#include "ddd/common/CaseFold.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
