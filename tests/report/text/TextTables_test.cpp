// The translation tables against the documents: every German text a document writes is
// translated in every complete language, the full tables hold the same source texts, every
// translation keeps its placeholders, and Swiss German follows its spelling rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/TranslationData.h"
#include "tests/support/DocumentTexts.h"

namespace ddd::report {
namespace {

using testing::documentTexts;
using testing::letterTexts;
using testing::untranslatedTexts;

// The languages whose tables translate every text they must: for a full language every text of
// the documents, for uk and ru every letter text. A language joins when tools/missing-texts
// <code> lists nothing.
const std::set<std::string> kCompleteLanguages{
    "bg", "ca", "cs", "da", "de-CH", "el", "en", "es", "et", "fi", "fr", "ga", "hr", "hu", "is", "it",
    "lb", "lt", "lv", "mt", "nb", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "uk"};

const LanguageRow& rowOf(std::string_view code) {
    for (const auto& rows : {fullLanguageRows(), partialLanguageRows()}) {
        for (const LanguageRow& row : rows) {
            if (row.code == code) return row;
        }
    }
    throw std::out_of_range(std::string(code));
}

std::set<std::string> germanTextsOf(const LanguageRow& row) {
    std::set<std::string> out;
    for (const TextPair& pair : row.pairs) out.emplace(pair.german);
    return out;
}

// The texts the documents write in `language`, collected once per language.
const std::set<std::string>& textsIn(const std::string& language) {
    static std::map<std::string, std::set<std::string>> cache;
    auto it = cache.find(language);
    if (it == cache.end()) it = cache.emplace(language, documentTexts(language)).first;
    return it->second;
}

TEST(TextTables, DocumentsOfTheRichDriverAndVehicleAskForManyTexts) {
    const std::set<std::string>& texts = textsIn("en");
    EXPECT_GT(texts.size(), 300u);
    // A rule title, a severity, a period label, a country, an event and a gap cause.
    for (const char* german : {"Tägliche Lenkzeit überschritten", "Schwerwiegend",
                               "Zeitraum {0} bis {1}", "Polen", "Zeitüberlappung"}) {
        EXPECT_TRUE(texts.contains(german)) << german;
    }
}

// One case per report language, so that the languages are checked side by side.
class DocumentLanguage : public ::testing::TestWithParam<std::string> {};

TEST_P(DocumentLanguage, TranslatesEveryDocumentTextOnceComplete) {
    const std::string& language = GetParam();
    if (!kCompleteLanguages.contains(language)) GTEST_SKIP() << language << " is not complete yet";
    std::set<std::string> texts = textsIn(language);
    if (isPartialLanguage(language)) {
        std::erase_if(texts, [](const std::string& t) {
            return std::find(letterTexts().begin(), letterTexts().end(), t) == letterTexts().end();
        });
    }
    const TextTable& table = isPartialLanguage(language) ? partialTranslationTables().at(language)
                                                         : translationTables().at(language);
    for (const std::string& german : untranslatedTexts(texts, table)) {
        ADD_FAILURE() << language << " lacks {\"" << german << "\", …}";
    }
}

INSTANTIATE_TEST_SUITE_P(ReportLanguages, DocumentLanguage, ::testing::ValuesIn(reportLanguages()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(TextTables, TheCheckFailsWhenOneTranslationIsDeleted) {
    const std::set<std::string>& texts = textsIn("en");
    TextTable copy = translationTables().at("en");
    ASSERT_TRUE(untranslatedTexts(texts, copy).empty());
    copy.erase("Tägliche Lenkzeit überschritten");
    EXPECT_EQ(untranslatedTexts(texts, copy),
              std::vector<std::string>{"Tägliche Lenkzeit überschritten"});
}

TEST(TextTables, FullTablesHoldTheSameSourceTexts) {
    const std::set<std::string> english = germanTextsOf(rowOf("en"));
    for (const LanguageRow& row : fullLanguageRows()) {
        const std::set<std::string> own = germanTextsOf(row);
        EXPECT_EQ(own.size(), row.pairs.size()) << row.code << " holds a text twice";
        if (kCompleteLanguages.contains(std::string(row.code))) {
            EXPECT_EQ(own, english) << row.code;
        } else {
            EXPECT_TRUE(std::includes(english.begin(), english.end(), own.begin(), own.end()))
                << row.code << " holds a text that English lacks";
        }
    }
}

TEST(TextTables, PartialTablesHoldTheLetterTexts) {
    ASSERT_EQ(letterTexts().size(), 203u);
    const std::set<std::string> letter(letterTexts().begin(), letterTexts().end());
    const std::set<std::string> english = germanTextsOf(rowOf("en"));
    EXPECT_TRUE(std::includes(english.begin(), english.end(), letter.begin(), letter.end()));
    for (const LanguageRow& row : partialLanguageRows()) {
        if (kCompleteLanguages.contains(std::string(row.code))) {
            const std::set<std::string> own = germanTextsOf(row);
            EXPECT_TRUE(std::includes(own.begin(), own.end(), letter.begin(), letter.end()))
                << row.code;
        }
    }
}

// Sorted by German text, so that a translator reads one language in the order of its source.
TEST(TextTables, TablesAreSortedByGermanText) {
    for (const auto& rows : {fullLanguageRows(), partialLanguageRows()}) {
        for (const LanguageRow& row : rows) {
            const auto unsorted = std::adjacent_find(
                row.pairs.begin(), row.pairs.end(),
                [](const TextPair& a, const TextPair& b) { return !(a.german < b.german); });
            EXPECT_EQ(unsorted, row.pairs.end())
                << row.code << ": \"" << unsorted->german << "\" is out of order "
                << "(tools/sort-texts " << row.code << ")";
        }
    }
}

// The Swiss spelling of a German text: "ß" as "ss", „ and “ as « and », and four texts of
// their own.
std::string swissSpelling(std::string_view german) {
    if (german == "{0}, den {1}") return "{0}, {1}";
    if (german == "den {0}") return "{0}";
    if (german == "Bis") return "Nach";
    std::string out;
    for (std::size_t i = 0; i < german.size();) {
        const std::string_view rest = german.substr(i);
        if (rest.starts_with("ß")) {
            out += "ss";
            i += std::string_view("ß").size();
        } else if (rest.starts_with("„")) {
            out += "«";
            i += std::string_view("„").size();
        } else if (rest.starts_with("“")) {
            out += "»";
            i += std::string_view("“").size();
        } else {
            out += german[i++];
        }
    }
    if (german.starts_with("Dieses Schreiben ist eine unternehmensinterne Belehrung")) {
        out.replace(out.find("Abmahnung"), 9, "Verwarnung");
    }
    return out;
}

TEST(TextTables, SwissGermanFollowsItsSpellingRules) {
    const struct {
        const char* german;
        const char* swiss;
    } cases[] = {
        {"Verstoß", "Verstoss"},
        {"Regelmäßige tägliche Ruhezeit zu kurz", "Regelmässige tägliche Ruhezeit zu kurz"},
        {"Ereignis „Fahren ohne geeignete Karte“: {0}", "Ereignis «Fahren ohne geeignete Karte»: {0}"},
        {"{0}, den {1}", "{0}, {1}"},
        {"den {0}", "{0}"},
        {"Bis", "Nach"},
        {"Zeitpunkt", "Zeitpunkt"},
    };
    for (const auto& c : cases) EXPECT_EQ(swissSpelling(c.german), c.swiss);
    std::size_t unchanged = 0;
    for (const TextPair& pair : rowOf("de-CH").pairs) {
        EXPECT_EQ(pair.text, swissSpelling(pair.german)) << pair.german;
        if (pair.text == pair.german) ++unchanged;
        EXPECT_EQ(pair.text.find("ß"), std::string_view::npos) << pair.german;
    }
    EXPECT_GT(unchanged, rowOf("de-CH").pairs.size() * 9 / 10);
}

}  // namespace
}  // namespace ddd::report
