// The translation tables against the documents: every German text a document writes is
// translated in every complete language, the full tables hold the same source texts, every
// translation keeps its placeholders, and Swiss German follows its spelling rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/TranslationData.h"
#include "tests/support/DocumentTexts.h"
#include "tests/support/Waits.h"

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

std::map<std::string, std::set<std::string>>& textCache() {
    static std::map<std::string, std::set<std::string>> cache;
    return cache;
}

// The texts the documents write in `language`, collected once per language.
const std::set<std::string>& textsIn(const std::string& language) {
    std::map<std::string, std::set<std::string>>& cache = textCache();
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

// The words of a text between blanks; markup counts as a blank.
std::vector<std::string_view> blankWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t begin = std::string_view::npos;
    bool inTag = false;
    const char* const chars = text.data();  // not a call per character in the sanitizer build
    const std::size_t size = text.size();
    for (std::size_t i = 0; i <= size; ++i) {
        const char c = i < size ? chars[i] : ' ';
        const bool gap = inTag || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '<' || c == ';';
        if (c == '<') inTag = true;
        if (c == '>' && inTag) {
            inTag = false;
            if (begin != std::string_view::npos) words.push_back(text.substr(begin, i - begin));
            begin = std::string_view::npos;
            continue;
        }
        if (gap) {
            if (begin != std::string_view::npos) words.push_back(text.substr(begin, i - begin));
            begin = std::string_view::npos;
        } else if (begin == std::string_view::npos) {
            begin = i;
        }
    }
    return words;
}

// The German sentences a document of `language` must not hold: every run of at least three
// whole words of a German text that the language writes otherwise, taken between its
// placeholders (a word glued to a placeholder is left out, its value differs in each document).
class GermanSentences {
  public:
    explicit GermanSentences(const TextTable& table) {
        for (const auto& [german, text] : table) {
            // A national statute's articles are cited in the statute's own words, as its name is.
            const bool citation = german.starts_with("§ ") || german.starts_with("Art. ");
            if (german == text || citation) continue;
            std::size_t from = 0;
            while (from <= german.size()) {
                std::size_t open = german.find('{', from);
                if (open == std::string::npos) open = german.size();
                add(std::string_view(german).substr(from, open - from), from > 0, open < german.size());
                const std::size_t close = german.find('}', open);
                if (close == std::string::npos) break;
                from = close + 1;
            }
        }
    }

    // The German runs the text holds.
    std::set<std::string> foundIn(std::string_view text) const {
        std::set<std::string> found;
        const std::vector<std::string_view> words = blankWords(text);
        // One buffer for the key of every run of three words: a document has tens of thousands.
        std::string probe;
        for (std::size_t i = 0; i + 3 <= words.size(); ++i) {
            key(probe, words[i], words[i + 1], words[i + 2]);
            const auto hit = runs_.find(probe);
            if (hit == runs_.end()) continue;
            for (const std::vector<std::string>& run : hit->second) {
                bool all = i + run.size() <= words.size();
                for (std::size_t k = 3; all && k < run.size(); ++k) all = words[i + k] == run[k];
                if (all) found.insert(join(run));
            }
        }
        return found;
    }

  private:
    static void key(std::string& out, std::string_view a, std::string_view b, std::string_view c) {
        out.assign(a);
        out += ' ';
        out.append(b);
        out += ' ';
        out.append(c);
    }
    static std::string join(const std::vector<std::string>& run) {
        std::string out;
        for (const std::string& w : run) out += (out.empty() ? "" : " ") + w;
        return out;
    }
    void add(std::string_view piece, bool afterValue, bool beforeValue) {
        std::vector<std::string> run;
        for (std::string_view w : blankWords(piece)) run.emplace_back(w);
        // A word that touches a placeholder reads differently once filled.
        if (afterValue && !piece.empty() && piece.front() != ' ' && !run.empty()) run.erase(run.begin());
        if (beforeValue && !piece.empty() && piece.back() != ' ' && !run.empty()) run.pop_back();
        if (run.size() < 3) return;
        std::string first;
        key(first, run[0], run[1], run[2]);
        runs_[first].push_back(std::move(run));
    }

    std::unordered_map<std::string, std::vector<std::vector<std::string>>> runs_;
};

TEST(TextTables, GermanSentencesAreFoundBetweenTheirValues) {
    const GermanSentences german(translationTables().at("en"));
    const std::set<std::string> found = german.foundIn(
        "<td>2025: kein Nachtarbeitnehmer (3 N\xC3\xA4""chte mit Nachtarbeit; \xC2\xA7 6 Abs. 2 ArbZG gilt ab der 48. "
        "Nacht im Kalenderjahr). Keine Pr\xC3\xBC""fung der Nachtarbeit.</td>");
    // The words glued to a value ("{0}:", "({1}") are left out; the rest is one run.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->rfind("N\xC3\xA4""chte mit Nachtarbeit \xC2\xA7 6 Abs. 2 ArbZG", 0), 0u) << *found.begin();
    EXPECT_TRUE(german.foundIn("2025: not a night worker (3 nights with night work; \xC2\xA7 6(2) ArbZG applies from "
                               "the 48th night in the calendar year). Night work is not checked.")
                    .empty());
}

// The languages whose documents the check below renders. The tables are data, the same in both
// builds, and one language takes the sanitizer build about fifteen times as long as the release
// build: there the documents of a sample are rendered for memory faults (Latin letters with marks,
// Greek, Cyrillic, a partial language), and the release build checks the texts of every language.
std::vector<std::string> checkedLanguages() {
    if (!testing::kSanitizerBuild) return reportLanguages();
    return {"en", "pl", "el", "bg", "uk"};
}

// One case per report language, so that the languages are checked side by side.
class DocumentLanguage : public ::testing::TestWithParam<std::string> {};

// Every document written in a complete language holds no German sentence: every text it looks up
// is translated, and no German text of the tables reaches it unlooked-up or left in German.
TEST_P(DocumentLanguage, TranslatesEveryDocumentTextOnceComplete) {
    const std::string& language = GetParam();
    if (!kCompleteLanguages.contains(language)) GTEST_SKIP() << language << " is not complete yet";
    std::map<std::string, std::string> germanIn;  // German run -> the first document holding it
    if (!isPartialLanguage(language)) {
        const GermanSentences german(translationTables().at(language));
        const auto read = [&](std::string_view kind, std::string_view text) {
            for (const std::string& run : german.foundIn(text)) germanIn.emplace(run, std::string(kind));
        };
        textCache().insert_or_assign(language, documentTexts(language, read));
    }
    for (const auto& [run, kind] : germanIn) ADD_FAILURE() << language << " " << kind << " holds German: " << run;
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

INSTANTIATE_TEST_SUITE_P(ReportLanguages, DocumentLanguage, ::testing::ValuesIn(checkedLanguages()),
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

// The partial tables hold exactly the listed texts: each listed one (a gap would leave German in
// a document written in that language) and none besides (a text held but not listed is one the
// list forgot, which the document check then no longer asks for). The running heads of every
// printed document are listed, so that a loose sheet's title is never left in German.
TEST(TextTables, PartialTablesHoldTheLetterTexts) {
    ASSERT_EQ(letterTexts().size(), 219u);
    const std::set<std::string> letter(letterTexts().begin(), letterTexts().end());
    const std::set<std::string> english = germanTextsOf(rowOf("en"));
    EXPECT_TRUE(std::includes(english.begin(), english.end(), letter.begin(), letter.end()));
    for (const char* head : {"Fahrerermittlung", "Fahrzeug-Auswertung", "Seite {n} von {m}"})
        EXPECT_TRUE(letter.contains(head)) << head;
    for (const LanguageRow& row : partialLanguageRows()) {
        if (kCompleteLanguages.contains(std::string(row.code))) {
            const std::set<std::string> own = germanTextsOf(row);
            EXPECT_EQ(own, letter) << row.code;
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
