// The start page in the real engine, driven as a user would.
#include <gtest/gtest.h>

#include "ddd/app/shell/Pages.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/StartPage.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// Follows a first start from the language picker to the app view and back to the picker, checking
// both what the page shows and what it calls in the program.
TEST(StartPageEngine, FirstStartPicksALanguageAndCallsTheProgram) {
    testing::TempDir dir;
    // An empty settings folder means no language has been chosen yet, which is what brings up the
    // picker. It must be in place before mainPageHtml builds the page.
    testing::ScopedEnv appData("APPDATA", dir.path().string());
    // With nothing saved, the system locale decides which language the picker marks, here French.
    testing::ScopedEnv locale("LC_ALL", "fr_FR.UTF-8");
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    std::vector<std::string> calls;
    // The parameters arrive as the text of a JSON array, so choosing German is recorded as lang
    // ["de"]. The returned "null" is the JSON answer to the page.
    h.engine().bind("tachoSetUiLang", [&](const std::string& params) {
        calls.push_back("lang " + params);
        return std::string("null");
    });
    h.engine().bind("tachoSetLangChosen", [&](const std::string& params) {
        calls.push_back("chosen " + params);
        return std::string("null");
    });
    ASSERT_TRUE(h.loadPage(mainPageHtml(StartWindow::dashboard, false)));
    // The page writes the view it shows into data-ready; waiting for it keeps the checks below
    // from reading a half-built page.
    ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'picker'"));
    EXPECT_EQ(h.evalString("document.querySelector('button[aria-pressed=true]').textContent"), "Français");
    // evalAwait hands results back as text, so numbers and booleans are compared as strings.
    EXPECT_EQ(h.evalAwait("document.querySelectorAll('#langList button').length"), "29");
    EXPECT_EQ(h.evalAwait("document.getElementById('langLink').hidden"), "true");
    ASSERT_TRUE(h.click("button.lang[lang=de]"));
    ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'app'"));
    EXPECT_EQ(h.evalString("document.documentElement.lang"), "de");
    EXPECT_EQ(h.evalString("document.querySelector('#app [data-t=loading]').textContent"), "Wird geladen …");
    EXPECT_EQ(h.evalString("document.getElementById('langLink').textContent"), "Deutsch");
    // The calls reach the program while the engine is pumped, so the app view can show before both
    // have arrived.
    ASSERT_TRUE(h.engine().pumpUntil([&] { return calls.size() == 2; }, testing::kPageWaitMs));
    // The language is sent before the mark that one was chosen, and that mark carries no
    // parameters.
    EXPECT_EQ(calls, (std::vector<std::string>{"lang [\"de\"]", "chosen []"}));
    // The link at the top reopens the picker with the new language marked.
    ASSERT_TRUE(h.click("#langLink"));
    ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'picker'"));
    EXPECT_EQ(h.evalString("document.querySelector('button[aria-pressed=true]').textContent"), "Deutsch");
    // The context menu is blocked in every page.
    EXPECT_EQ(h.evalAwait("document.dispatchEvent(new MouseEvent('contextmenu', {cancelable: true}))"), "false");
}

TEST(StartPageEngine, ChosenLanguageAndDarkThemeSkipThePicker) {
    testing::TempDir dir;
    testing::ScopedEnv appData("APPDATA", dir.path().string());
    AppSettings settings;
    settings.langChosen = true;
    settings.uiLang = "de-CH";
    settings.theme = "dark";
    // The settings must be on disk before mainPageHtml runs, since the page is built from them.
    ASSERT_TRUE(saveSettings(settings));
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    ASSERT_TRUE(h.loadPage(mainPageHtml(StartWindow::finder, false)));
    ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'app'"));
    EXPECT_EQ(h.evalString("document.documentElement.lang"), "de-CH");
    EXPECT_EQ(h.evalString("document.documentElement.dataset.theme"), "dark");
    // The computed colour shows that the style sheet really follows the theme attribute checked
    // above.
    EXPECT_EQ(h.evalString("getComputedStyle(document.body).backgroundColor"), "rgb(10, 15, 13)");
    EXPECT_EQ(h.evalAwait("document.getElementById('picker').hidden"), "true");
    EXPECT_EQ(h.evalString("document.getElementById('langLink').textContent"), "Deutsch (Schweiz)");
}

// Walks from the question to its info view, back with Escape, and then to the answer "no".
TEST(StartPageEngine, StatisticsQuestionAnswersOnceAfterItsInfoView) {
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    std::vector<std::string> calls;
    // Both functions share one list, so the order between them can be checked. The name is
    // captured by value because the loop variable is gone by the time the page calls.
    for (const char* name : {"tachoSetUsageStats", "tachoOpenDownload"})
        h.engine().bind(name, [&, name](const std::string& params) {
            calls.push_back(std::string(name) + " " + params);
            return std::string("null");
        });
    // The values are filled in directly instead of coming from saved settings, so this test needs
    // no settings folder.
    StartPageValues values{"en-GB", themeAttribute("light"), true, true};
    ASSERT_TRUE(h.loadPage(fillStartPage(startPageTemplate(), startTextTable(), values)));
    ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'stats'"));
    EXPECT_EQ(h.evalString("document.getElementById('statsTitle').textContent"), "Send usage statistics?");
    ASSERT_TRUE(h.click("#statsWhat"));
    ASSERT_TRUE(h.waitFor("!document.getElementById('statsInfo').hidden"));
    // The privacy link asks the program to open the address and does not navigate, so the page
    // stays usable for the steps that follow.
    ASSERT_TRUE(h.click("#statsPrivacy"));
    // Escape in the info view only leads back to the question; it does not count as an answer.
    ASSERT_TRUE(h.evalAwait("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))"));
    ASSERT_TRUE(h.waitFor("!document.getElementById('statsAsk').hidden"));
    ASSERT_TRUE(h.click("#statsNo"));
    ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'app'"));
    // After "no" the other button is disabled too, so a second answer cannot contradict the first.
    EXPECT_EQ(h.evalAwait("document.getElementById('statsYes').disabled"), "true");
    ASSERT_TRUE(h.engine().pumpUntil([&] { return calls.size() == 2; }, testing::kPageWaitMs));
    EXPECT_EQ(calls, (std::vector<std::string>{"tachoOpenDownload [\"https://quorvelin.invalid/datenschutz\"]",
                                               "tachoSetUsageStats [\"no\"]"}));
}

}  // namespace
}  // namespace ddd::app
