/*
 * Checks the language lists, the completeness of the translation rows, code matching, joining,
 * thread language scopes and plural categories. The expected lists are written out in full, so
 * adding, dropping or reordering a language fails here first. The row test compares placeholders
 * through a small helper, and the plural test runs a table of code, number and expected category.
 * German is the source language of the texts, which is why "de" is in none of the lists while
 * "de-CH" is.
 */
#include "ddd/report/text/Languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ddd/report/text/TranslationData.h"

namespace ddd::report {
namespace {

// Order counts as well as content: the 28 table codes come alphabetically, the two partial ones
// follow as "uk", "ru", and the report list is the first list followed by the second.
TEST(Languages, ListsHoldTheTableAndPartialLanguagesInOrder) {
    const std::vector<std::string> table{
        "bg", "ca", "cs", "da", "de-CH", "el", "en", "es", "et", "fi", "fr", "ga", "hr", "hu",
        "is", "it", "lb", "lt", "lv",    "mt", "nb", "nl", "pl", "pt", "ro", "sk", "sl", "sv"};
    EXPECT_EQ(tableLanguages(), table);
    EXPECT_EQ(sortedLanguageCodes(), table);
    EXPECT_EQ(partialLanguages(), (std::vector<std::string>{"uk", "ru"}));
    std::vector<std::string> all = table;
    all.insert(all.end(), {"uk", "ru"});
    EXPECT_EQ(reportLanguages(), all);
    EXPECT_EQ(translationTables().size(), 28u);
    EXPECT_EQ(partialTranslationTables().size(), 2u);
}

// The placeholders ("{0}", "{art}", ...) of a text, sorted.
std::vector<std::string> placeholdersOf(std::string_view text) {
    std::vector<std::string> found;
    // The search resumes one character after each opening brace, so "Art. {art}({para})" yields
    // "{art}" and "{para}". Repeats are kept, so a placeholder used twice counts twice.
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        // An opening brace that is never closed ends the scan; without this stop the length below
        // would be computed from npos.
        if (close == std::string_view::npos) break;
        found.emplace_back(text.substr(open, close - open + 1));
    }
    // A translation may put its placeholders in another order than the German text, so both sides
    // are sorted before they are compared.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Languages, EveryTableRowIsComplete) {
    for (const auto& rows : {fullLanguageRows(), partialLanguageRows()}) {
        for (const LanguageRow& row : rows) {
            for (const TextPair& pair : row.pairs) {
                EXPECT_FALSE(pair.german.empty()) << row.code;
                EXPECT_FALSE(pair.text.empty()) << row.code << ": " << pair.german;
                // A placeholder missing, misspelt or added in the translation fails here, and the
                // message names the language and the German text.
                EXPECT_EQ(placeholdersOf(pair.text), placeholdersOf(pair.german))
                    << row.code << ": " << pair.german;
            }
        }
    }
}

// A match returns the code in its listed spelling, so "dE-ch" becomes "de-CH". Surrounding blanks
// and unlisted regions do not match, and isReportLanguage wants the exact spelling.
TEST(Languages, MatchingIgnoresCaseButNothingElse) {
    EXPECT_EQ(matchReportLanguage("EN"), "en");
    EXPECT_EQ(matchReportLanguage("dE-ch"), "de-CH");
    EXPECT_EQ(matchReportLanguage("RU"), "ru");
    EXPECT_EQ(matchReportLanguage(" en"), std::nullopt);
    EXPECT_EQ(matchReportLanguage("en-GB"), std::nullopt);
    EXPECT_EQ(matchReportLanguage(""), std::nullopt);
    EXPECT_EQ(matchReportLanguage("de"), std::nullopt);
    EXPECT_EQ(matchTableLanguage("uk"), std::nullopt);
    EXPECT_EQ(matchTableLanguage("SV"), "sv");
    EXPECT_FALSE(isReportLanguage("de"));
    EXPECT_FALSE(isReportLanguage("EN"));
    EXPECT_TRUE(isReportLanguage("de-CH"));
    EXPECT_TRUE(isReportLanguage("ru"));
}

TEST(Languages, JoinAndLower) {
    EXPECT_EQ(joinLanguages({"de", "uk"}), "de+uk");
    EXPECT_EQ(joinLanguages({"pl"}), "pl");
    EXPECT_EQ(joinLanguages({}), "");
    // Empty codes are skipped together with their separator, so there is no leading "+".
    EXPECT_EQ(joinLanguages({"", "fr", "en"}), "fr+en");
    // The bytes C3 84 are one non-ASCII letter in UTF-8; they must stay unchanged while the ASCII
    // letters around them are lowered.
    EXPECT_EQ(asciiLower("De-CH \xC3\x84Z"), "de-ch \xC3\x84z");
}

TEST(Languages, ScopesNestAndEachThreadStartsInGerman) {
    setLanguage("de");
    {
        LanguageScope pl("pl");
        {
            LanguageScope fr("fr");
            EXPECT_EQ(threadLanguage(), "fr");
            std::string other;
            // The join comes before the read of the result, so the two threads never touch the
            // string at the same time. The new thread does not inherit "fr" from its creator.
            std::thread([&] { other = threadLanguage(); }).join();
            EXPECT_EQ(other, "de");
        }
        EXPECT_EQ(threadLanguage(), "pl");
    }
    EXPECT_EQ(threadLanguage(), "de");
}

struct PluralCase {
    const char* code;
    std::uint64_t n;
    PluralCategory want;
};

TEST(Languages, PluralCategories) {
    using P = PluralCategory;
    // Most cases sit at the edges of a rule: Russian 21 is "one" but 11 is "many", and 112 follows
    // 12 because the last two digits decide. Codes are compared exactly, so "PL" misses the Polish
    // rule and 2 gives "other" instead of "few". The empty code still gets "one" for 1.
    const PluralCase cases[] = {
        {"ru", 1, P::one},      {"ru", 11, P::many}, {"ru", 21, P::one},    {"ru", 22, P::few},
        {"ru", 112, P::many},   {"uk", 3, P::few},   {"pl", 0, P::many},    {"pl", 1, P::one},
        {"pl", 22, P::few},     {"pl", 25, P::many}, {"pl", 12, P::many},   {"pl", 21, P::many},
        {"lt", 10, P::other},   {"lt", 21, P::one},  {"lt", 29, P::few},    {"lt", 11, P::other},
        {"lv", 0, P::zero},     {"lv", 10, P::zero}, {"lv", 11, P::zero},   {"lv", 21, P::one},
        {"lv", 2, P::other},    {"ro", 0, P::few},   {"ro", 2, P::few},     {"ro", 20, P::other},
        {"ro", 101, P::few},    {"ro", 119, P::few}, {"ro", 120, P::other}, {"sl", 101, P::one},
        {"sl", 102, P::two},    {"sl", 104, P::few}, {"sl", 105, P::other}, {"ga", 2, P::two},
        {"ga", 5, P::few},      {"ga", 7, P::many},  {"ga", 11, P::other},  {"fr", 0, P::one},
        {"fr", 2, P::other},    {"de", 0, P::other}, {"de", 1, P::one},     {"de-CH", 1, P::one},
        {"de-CH", 2, P::other}, {"PL", 2, P::other}, {"cs", 4, P::few},     {"sk", 5, P::other},
        {"hr", 21, P::one},     {"hr", 5, P::other}, {"hr", 13, P::other},  {"is", 21, P::one},
        {"is", 11, P::other},   {"mt", 0, P::few},   {"mt", 2, P::two},     {"mt", 110, P::few},
        {"mt", 102, P::other},  {"mt", 15, P::many}, {"", 1, P::one},
    };
    for (const PluralCase& c : cases) {
        EXPECT_EQ(pluralCategory(c.code, c.n), c.want) << c.code << " " << c.n;
    }
}

}  // namespace
}  // namespace ddd::report
