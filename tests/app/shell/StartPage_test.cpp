/*
 * Checks how the start page is put together: picking its language code, filling the template,
 * reading the settings and cutting the text table to the languages a page needs. The first two
 * tests pass literal values to pageLanguage and fillStartPage. The third runs mainPageHtml against
 * a settings folder of its own, before and after a save. The last one compares pageTextTable with
 * the full startTextTable and with the files that hold the remaining texts.
 */
#include "ddd/app/shell/StartPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddd/app/shell/Pages.h"
#include "ddd/app/settings/SettingsStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// The stored language counts only when chosen is true and it is a plain code. Otherwise the locale
// is tried, and "en" comes last. So {false, "de-CH", "fr-FR"} gives fr-FR although a language is
// stored.
TEST(StartPage, PageLanguageTakesOnlyPlainCodes) {
    struct Case {
        bool chosen;
        const char* uiLang;
        const char* locale;
        const char* want;
    } cases[] = {
        {false, "", "fr-FR", "fr-FR"},
        {true, "de-CH", "fr-FR", "de-CH"},
        {false, "de-CH", "fr-FR", "fr-FR"},
        {true, "", "it-IT", "it-IT"},
        {true, "de\"+x", "pl-PL", "pl-PL"},        // would break out of the script's string
        {true, "abcdefghi", "pl-PL", "pl-PL"},     // nine letters
        {false, "", "sr-Latn-RS", "en"},           // too long a locale
        {false, "", "", "en"},
        {true, "</script>", "x<y", "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(pageLanguage(c.chosen, c.uiLang, c.locale), c.want) << c.uiLang;
}

TEST(StartPage, FillsInOnePassSoInsertedTextIsNeverFilledAgain) {
    // There is no space before the first __THEME__ because themeAttribute brings its own. The
    // second __LANG__ is filled as well, while the second __THEME__ stays as it is.
    const std::string templ = "<html lang=\"__LANG__\"__THEME__><x>__I18N__</x>__CHOSEN__ __ASKSTATS__ __LANG__ __THEME__";
    StartPageValues values{"de-CH", themeAttribute("dark"), true, false};
    EXPECT_EQ(fillStartPage(templ, "{\"t\":\"__LANG__ __CHOSEN__\"}", values),
              "<html lang=\"de-CH\" data-theme=\"dark\"><x>{\"t\":\"__LANG__ __CHOSEN__\"}</x>true false de-CH __THEME__");
    EXPECT_EQ(fillStartPage("no placeholders", "{}", values), "no placeholders");
    // The theme is matched exactly, so "Dark" with a capital falls back to light, as an empty
    // value does.
    EXPECT_EQ(themeAttribute("Dark"), " data-theme=\"light\"");
    EXPECT_EQ(themeAttribute(""), " data-theme=\"light\"");
}

TEST(StartPage, FilledFromTheSettings) {
    testing::TempDir dir;
    // The folder is still empty, so the first page is built without stored settings and takes its
    // language from LC_ALL.
    testing::ScopedEnv appData("APPDATA", dir.path().string());
    testing::ScopedEnv lang("LC_ALL", "fr_FR.UTF-8");
    std::string page = mainPageHtml(StartWindow::dashboard, false);
    EXPECT_NE(page.find("<html lang=\"fr-FR\" data-theme=\"light\">"), std::string::npos);
    EXPECT_NE(page.find("chosen: false, askStats: false"), std::string::npos);
    // The first double underscore must be the one that begins __start. A placeholder left unfilled
    // before it would be found first, and the two positions would differ.
    EXPECT_EQ(page.find("__"), page.find("__start"));  // nothing left but the page's own names

    AppSettings settings;
    // LC_ALL still says fr_FR, so a page in de-CH shows that a chosen language wins over the
    // locale.
    settings.langChosen = true;
    settings.uiLang = "de-CH";
    settings.theme = "dark";
    ASSERT_TRUE(saveSettings(settings));
    page = mainPageHtml(StartWindow::finder, true);
    EXPECT_NE(page.find("<html lang=\"de-CH\" data-theme=\"dark\">"), std::string::npos);
    EXPECT_NE(page.find("chosen: true, askStats: false"), std::string::npos);
    // Only the first 40 characters are compared, which shows that a table was inserted without
    // asking for the full one.
    EXPECT_NE(page.find(std::string(startTextTable()).substr(0, 40)), std::string::npos);
}

// A page is served with the texts of its language and of German only; every language keeps its
// name, and the program hands out a language's whole texts on request.
TEST(StartPage, ServedTableHoldsTheViewTextsOfItsLanguageAndGerman) {
    // A language's object in the table: up to its matching brace, braces inside texts skipped.
    const auto entry = [](const std::string& table, std::string_view code) {
        // The brace in the search text makes sure that the code is found as the key of an object
        // and not as a plain text value.
        const std::size_t at = table.find("\"" + std::string(code) + "\":{");
        if (at == std::string::npos) return std::string();
        int depth = 0;
        bool inText = false;
        // Starts on the language's own opening brace, so depth is 1 after the first step and comes
        // back to 0 only at its partner.
        for (std::size_t i = table.find('{', at); i < table.size(); ++i) {
            const char c = table[i];
            if (inText) {
                // Steps over the escaped character, so \" does not end the text.
                if (c == '\\') ++i;
                else if (c == '"') inText = false;
            } else if (c == '"') {
                inText = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return table.substr(at, i + 1 - at);
            }
        }
        return std::string();
    };
    struct Row {
        const char* lang;
        std::vector<std::string> whole;
    };
    // whole names the languages expected complete. A region falls back to its base language, so
    // pt-BR gives pt plus de, and de-AT gives de alone. The unknown xx leaves only de.
    const Row rows[] = {{"pl", {"pl", "de"}}, {"de-AT", {"de"}}, {"pt-BR", {"pt", "de"}}, {"xx", {"de"}}};
    const std::string all = startTextTable();
    // The finder's page carries those languages whole; the dashboard's only the texts its first
    // view uses, with the address of the rest (a text of the analysis's drawing is in the rest).
    for (const StartWindow window : {StartWindow::finder, StartWindow::dashboard}) {
        const bool firstPart = window == StartWindow::dashboard;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.lang) + (firstPart ? " dashboard" : " finder"));
            const std::string served = pageTextTable(row.lang, window);
            // The served table has to stay below a fifth of the full one.
            EXPECT_LT(served.size() * 5, all.size());
            for (const PageTextsEntry& e : pageTextsEntries()) {
                const bool whole = std::find(row.whole.begin(), row.whole.end(), e.code) != row.whole.end();
                const std::string own = entry(served, e.code);
                EXPECT_NE(own.find("\"name\""), std::string::npos) << e.code;
                // Comparing two truth values checks both directions: a whole language must lack
                // the part mark, and the others must carry it.
                EXPECT_EQ(own.find("\"part\":true") == std::string::npos, whole) << e.code;
                // This text belongs to the rest, so the dashboard lacks it even for a whole
                // language.
                EXPECT_EQ(own.find("\"drv.replyFailed\"") != std::string::npos, whole && !firstPart) << e.code;
                EXPECT_EQ(own.find("\"nav.driver\"") != std::string::npos, whole) << e.code;
                EXPECT_EQ(own.find("\"statsTitle\"") != std::string::npos, whole) << e.code;
                EXPECT_EQ(own.find("\"rest\":\"/later/texts/" + std::string(e.code) + ".json\"") != std::string::npos,
                          whole && firstPart)
                    << e.code;
                EXPECT_EQ(entry(all, e.code).find("\"part\""), std::string::npos) << e.code;
            }
        }
    }
    // Each language's rest is served where its first part says.
    for (const PageTextsEntry& e : pageTextsEntries()) {
        const auto file = std::find_if(pageFiles().begin(), pageFiles().end(), [&](const PageFile& f) {
            return f.path == "/later/texts/" + std::string(e.code) + ".json";
        });
        ASSERT_NE(file, pageFiles().end()) << e.code;
        EXPECT_EQ(file->contentType, "application/json; charset=utf-8");
        EXPECT_NE(file->text.find("\"drv.replyFailed\":"), std::string::npos) << e.code;
        // nav.driver is already in the dashboard's first part, so the rest leaves it out.
        EXPECT_EQ(file->text.find("\"nav.driver\":"), std::string::npos) << e.code;
    }
    EXPECT_NE(all.find("\"fr\":" + std::string(pageTexts("fr"))), std::string::npos);
    EXPECT_NE(pageTexts("fr").find("\"drv.replyFailed\":\"L\u2019analyse a \u00e9chou\u00e9.\""), std::string::npos);
    EXPECT_TRUE(pageTexts("xx").empty());
}

}  // namespace
}  // namespace ddd::app
