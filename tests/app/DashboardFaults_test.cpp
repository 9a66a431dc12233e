// The dashboard page in the real engine against stand-ins of the program's functions: replies
// the program's own functions never give (that do not parse, values other than the ones asked
// for), busy and failed jobs and functions the window does not offer, each ending in a shared
// state; the keyboard; the update notice put off until another version is offered.
#include <gtest/gtest.h>

#include <string>

#include "ddd/app/shell/Pages.h"
#include "ddd/app/shell/StartPage.h"
#include "tests/support/PageHarness.h"

namespace ddd::app {
namespace {

// The settings JSON as far as the page reads it.
std::string settingsReply(bool onboardingDone, bool askEachTime, bool includeManifest,
                          const std::string& dismissed = "") {
    // Only the four arguments vary; all other members are fixed. dismissed goes into the JSON
    // unescaped, so a quote or backslash in it would make a reply that does not parse.
    return std::string("{\"berichtFolder\":\"\",\"askEachTime\":") + (askEachTime ? "true" : "false") +
           ",\"includeManifest\":" + (includeManifest ? "true" : "false") +
           ",\"showCoverageGaps\":true,\"showBussgeld\":false,\"ruleSet\":\"eu\",\"counting\":\"law\","
           "\"cardRoots\":[],\"cardRootsMissing\":[],\"vuRoots\":[],\"vuRootsMissing\":[],\"scanWholeDisk\":true,"
           "\"uiLang\":\"de\",\"langChosen\":true,\"tosVersion\":1,\"onboardingDone\":" +
           (onboardingDone ? "true" : "false") +
           ",\"companyCountry\":\"DE\",\"clockMode\":\"local\",\"theme\":\"light\",\"dismissedUpdateVersion\":\"" + dismissed +
           "\",\"clock\":{\"standardHours\":1,\"summerTime\":true,\"utc\":false,\"country\":\"DE\",\"region\":\"\"}}";
}

class DashboardFaults : public ::testing::Test {
  protected:
    testing::PageHarness page;

    // True only once the page has marked itself ready as the dashboard; if the load fails, the
    // wait is skipped. It can be called again within a test to load the page afresh against the
    // same bindings, as the update test does.
    bool open() {
        StartPageValues values{"de", themeAttribute("light"), true, false};
        return page.loadPage(fillStartPage(startPageTemplate(), startTextTable(), values)) &&
               page.waitFor("document.documentElement.dataset.ready === 'dashboard'");
    }
    // The handler keeps its own copy of the text and ignores the parameters, so every call gets
    // the same answer, whatever value the page asked for.
    void reply(const std::string& name, std::string text) {
        page.engine().bind(name, [text](const std::string&) { return text; });
    }
    void later(const std::string& name, std::string text) {
        auto* engine = &page.engine();
        engine->bindAsync(name, [engine, text](const std::string& id, const std::string&) { engine->resolve(id, 0, text); });
    }
    std::string text(const std::string& expression) { return page.evalString(expression).value_or("<none>"); }
    // Sends a press and a release through the browser's own input, so focus moves and dialogs
    // close as for a real key. name serves as both "key" and "code", which fits Tab, Escape and
    // ArrowDown but not a letter, whose key is "a" and code "KeyA".
    bool key(const std::string& name, int code) {
        for (const char* type : {"rawKeyDown", "keyUp"}) {
            const std::string params = std::string("{\"type\":\"") + type + "\",\"key\":\"" + name +
                                       "\",\"code\":\"" + name + "\",\"windowsVirtualKeyCode\":" +
                                       std::to_string(code) + "}";
            // A refused press ends here, so no release is sent without its press.
            if (!page.command("Input.dispatchKeyEvent", params)) return false;
        }
        return true;
    }
};

TEST_F(DashboardFaults, SettingRepliesThatDoNotParseOrDifferAreNotSaved) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    reply("tachoGetSettings", settingsReply(true, true, true));
    reply("tachoUsage", "{\"consent\":\"no\",\"available\":true,\"shown\":null}");
    reply("tachoSetIncludeManifest", "not json");                            // rejects the promise
    reply("tachoSetAskEachTime", settingsReply(true, true, true));            // the old value again
    ASSERT_TRUE(open());
    EXPECT_TRUE(page.waitFor("!!document.querySelector('[data-view=driver][data-state=empty]')"));
    // No open-file or quit function in this window: their buttons are left out.
    EXPECT_EQ(page.evalAwait("document.querySelectorAll('[data-action=open-file], [data-action=quit]').length"), "0");
    ASSERT_TRUE(page.click("[data-nav=settings]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-view=settings][data-state=ready]')"));
    EXPECT_EQ(text("document.activeElement.id"), "view-title");
    // The setting starts as true, so the click asks for false; the reply cannot be parsed, and the
    // field has to be marked as unsaved.
    ASSERT_TRUE(page.click("[data-setting=includeManifest]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-field=includeManifest] [data-unsaved]')"));
    // This reply parses, but still says true where the click asked for false. The mark can
    // therefore only come from comparing the answer with the request.
    ASSERT_TRUE(page.click("[data-setting=askEachTime]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-field=askEachTime] [data-unsaved]')"));
    // The controls show what the program last answered, not what was clicked.
    EXPECT_EQ(page.evalAwait("document.querySelector('[data-setting=askEachTime]').checked"), "true");
    EXPECT_EQ(text("document.querySelector('[data-field=askEachTime] [data-unsaved]').textContent"), "nicht gespeichert");
    // A setter the window lacks leaves its control disabled.
    EXPECT_EQ(page.evalAwait("document.querySelector('[data-setting=includeManifest]').disabled"), "false");
    // No function for setting the theme is bound above, while the one for includeManifest is: a
    // setter that fails leaves its control usable, a missing one does not.
    EXPECT_EQ(page.evalAwait("document.querySelector('[data-setting=theme]').disabled"), "true");
}

TEST_F(DashboardFaults, FolderSearchThatIsBusyOrFailsEndsInAState) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    reply("tachoGetSettings", settingsReply(false, true, true));
    reply("tachoUsage", "{\"consent\":\"no\",\"available\":true,\"shown\":null}");
    // The same version as tosVersion in the settings reply, so the usage note counts as accepted
    // and onboarding opens at the company step.
    reply("tachoTosVersion", "1");
    reply("tachoSetCompany", settingsReply(false, true, true));
    reply("tachoSetupPickFolder",
          "{\"ok\":false,\"rejected\":\"der Benutzerordner oder ein übergeordneter Ordner\",\"tooLarge\":true}");
    int searches = 0;
    auto* engine = &page.engine();
    // searches is captured by reference and lives in the test body, so the handler may only run
    // while the body does, that is during the page calls below.
    engine->bindAsync("tachoSetupFolders", [engine, &searches](const std::string& id, const std::string&) {
        ++searches;
        // The first search, started by saving the company, is told that another is running; each
        // later one fails with a sentence of its own.
        engine->resolve(id, 0, searches == 1 ? "{\"ok\":false,\"busy\":true}"
                                             : "{\"ok\":false,\"error\":\"Suche fehlgeschlagen: kaputt\"}");
    });
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-step=company]')"));
    ASSERT_TRUE(page.click("[data-action=save-company]"));
    // The folder step can be on screen while its search still runs. Waiting for the busy button to
    // clear keeps the next line from reading the live text too early.
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-step=folders]') && !document.querySelector('.btn.busy')"));
    EXPECT_NE(text("document.querySelector('[data-view=onboarding] .live').textContent").find("Läuft bereits"),
              std::string::npos);
    // Asked again, the search fails: a headline and the program's sentence.
    ASSERT_TRUE(page.click("[data-action=search-again]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-view=onboarding] [data-banner=error]')"));
    EXPECT_NE(text("document.querySelector('[data-banner=error]').textContent").find("Suche fehlgeschlagen: kaputt"),
              std::string::npos);
    // Refused pick: the German reason is shown as it came, as text.
    ASSERT_TRUE(page.click("[data-action=pick-folder]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=refused]')"));
    EXPECT_EQ(text("document.querySelector('[data-banner=refused] [data-reason]').textContent"),
              "der Benutzerordner oder ein übergeordneter Ordner");
    // One search after the company step and one from search-again: the refused pick must not start
    // a third.
    EXPECT_EQ(searches, 2);
}

TEST_F(DashboardFaults, KeyboardReachesTheHeaderAndEscapeClosesTheDialog) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    reply("tachoGetSettings", settingsReply(true, true, true));
    // Bound so that the header offers its open-file button, which the Tab press below has to
    // reach; its answer plays no part here.
    reply("tachoOpenFile", "null");
    ASSERT_TRUE(open());
    // The page puts the focus on the view's heading, so it is taken away first to let Tab start
    // from the top. The comma expression gives evalAwait a value to return.
    ASSERT_TRUE(page.evalAwait("(document.activeElement.blur(), true)"));
    ASSERT_TRUE(key("Tab", 9));
    EXPECT_EQ(text("document.activeElement.dataset.action"), "open-file");
    ASSERT_TRUE(page.click("[data-action=help]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('dialog[data-dialog=help][open]')"));
    ASSERT_TRUE(key("Escape", 27));
    ASSERT_TRUE(page.waitFor("!document.querySelector('dialog[data-dialog=help]')"));
    // Closing the dialog has to hand the focus back to the button that opened it.
    EXPECT_EQ(text("document.activeElement.dataset.action"), "help");
    // Arrow keys move along the navigation.
    ASSERT_TRUE(page.evalAwait("(document.querySelector('[data-nav=driver]').focus(), true)"));
    ASSERT_TRUE(key("ArrowDown", 40));
    EXPECT_EQ(text("document.activeElement.dataset.nav"), "vehicle");
}

TEST_F(DashboardFaults, UpdateNoticePutOffStaysAwayUntilAnotherVersion) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    std::string dismissed;
    std::string offered = "9.0.0";
    page.engine().bind("tachoGetSettings", [&](const std::string&) { return settingsReply(true, true, true, dismissed); });
    page.engine().bind("tachoSetDismissedUpdateVersion", [&](const std::string& params) {
        // Cuts the leading [" and the trailing "]: for ["9.0.0"], nine characters long, substr(2,
        // 5) leaves 9.0.0. This holds for a single string without escapes.
        dismissed = params.substr(2, params.size() - 4);  // ["x"]
        return settingsReply(true, true, true, dismissed);
    });
    auto* engine = &page.engine();
    engine->bindAsync("tachoCheckUpdate", [engine, &offered](const std::string& id, const std::string&) {
        engine->resolve(id, 0, "{\"ok\":true,\"updateAvailable\":true,\"version\":\"" + offered +
                                   "\",\"url\":\"https://quorvelin.invalid/x\",\"notes\":\"<b>neu</b>\","
                                   "\"mandatory\":false,\"canAutoUpdate\":false}");
    });
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=update]')"));
    // Notes from outside are text, never markup.
    EXPECT_EQ(text("document.querySelector('[data-banner=update] .notes').textContent"), "<b>neu</b>");
    ASSERT_TRUE(page.click("[data-action=update-later]"));
    ASSERT_TRUE(page.waitFor("!document.querySelector('[data-banner=update]')"));
    EXPECT_EQ(dismissed, "9.0.0");
    ASSERT_TRUE(open());
    // A banner that must stay away gives nothing to wait for, so the loop runs on for a while to
    // let the update check answer; without this the next line could pass before the banner had a
    // chance to appear.
    page.pump(300);
    EXPECT_EQ(page.evalAwait("!!document.querySelector('[data-banner=update]')"), "false");
    // The stored version is still 9.0.0, so 9.0.1 no longer matches it and the notice has to
    // return.
    offered = "9.0.1";
    ASSERT_TRUE(open());
    EXPECT_TRUE(page.waitFor("!!document.querySelector('[data-banner=update]')"));
}

}  // namespace
}  // namespace ddd::app
