// The dashboard page in the real engine with the program's own bindings, driven as a user
// would: clicks, keys, and waits for the view's state.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/walk/Testing.h"
#include "tests/support/Desktop.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// One dashboard window over fresh settings in a home folder of its own.
class DashboardShell : public ::testing::Test {
  protected:
    testing::TempDir home;
    testing::ScopedEnv appData{"APPDATA", (home.path() / "appdata").string()};
    testing::ScopedEnv homeVar{"HOME", home.path().string()};
    testing::ScopedEnv xdgConfig{"XDG_CONFIG_HOME", (home.path() / ".config").string()};
    testing::ScopedEnv headless{"DDD_HEADLESS", "1"};
    testing::OfflineServices offline;
    testing::ScopedEnv locale{"LC_ALL", "de_DE.UTF-8"};
    testing::FakeTools tools;
    std::unique_ptr<testing::PageHarness> page;
    ShellState shell;
    testing::NoFinderHost host;

    void TearDown() override {
        shutDownDashboard(shell, {});
        page.reset();
    }

    // Starts the engine with the dashboard's bindings; false when no browser is installed.
    bool start() {
        page = std::make_unique<testing::PageHarness>();
        if (!page->started()) return false;
        host.setEngine(&page->engine());
        bindDashboard(page->engine(), shell, host);
        return true;
    }

    // The program's start page, kept for reloads as the program keeps it.
    void open() {
        const std::string html = mainPageHtml(StartWindow::dashboard, usage::askNow());
        page->loader().setPage(html);
        ASSERT_TRUE(page->loadPage(html));
    }

    void reload() {
        // The old document is marked, so the wait cannot end on it before the navigation starts.
        ASSERT_TRUE(page->evalAwait("(window.__beforeReload = true, location.reload(), true)"));
        ASSERT_TRUE(page->waitFor("!window.__beforeReload && document.readyState === 'complete' && "
                                  "document.documentElement.dataset.ready === 'dashboard'"));
    }

    // The view drawn in that state, or in any state but waiting for its code.
    bool waitView(const std::string& view, const std::string& state = "") {
        const std::string selector =
            "[data-view=" + view + "]" + (state.empty() ? ":not([data-state=loading])" : "[data-state=" + state + "]");
        return page->waitFor("document.documentElement.dataset.ready === 'dashboard' && !!document.querySelector('" +
                             selector + "')");
    }

    bool waitFor(const std::string& condition) { return page->waitFor(condition); }
    bool click(const std::string& selector) { return page->click(selector); }
    std::string text(const std::string& expression) { return page->evalString(expression).value_or("<none>"); }

    // Picks a value in a select as the user would, with the change event the choice fires.
    bool choose(const std::string& selector, const std::string& value) {
        return page->evalAwait("(() => { const s = document.querySelector('" + selector + "'); s.value = '" + value +
                               "'; s.dispatchEvent(new Event('change', {bubbles: true})); return true; })()") ==
               std::string("true");
    }

    bool key(const std::string& name, int code) {
        for (const char* type : {"rawKeyDown", "keyUp"}) {
            const std::string params = std::string("{\"type\":\"") + type + "\",\"key\":\"" + name +
                                       "\",\"code\":\"" + name + "\",\"windowsVirtualKeyCode\":" +
                                       std::to_string(code) + "}";
            if (!page->command("Input.dispatchKeyEvent", params)) return false;
        }
        return true;
    }

    std::string setting(const std::string& member) {
        return text("tachoGetSettings().then((s) => JSON.stringify(s['" + member + "']))");
    }

    // Waits until the stored value of a settings member is the given JSON.
    bool waitSetting(const std::string& member, const std::string& json) {
        for (int i = 0; i < 100; ++i) {
            if (setting(member) == json) return true;
            page->pump(100);
        }
        return false;
    }

    void writeSettings(const std::function<void(AppSettings&)>& change) {
        AppSettings s;
        s.langChosen = true;
        s.uiLang = "de";
        s.onboardingDone = true;
        s.usageStats = "no";
        change(s);
        ASSERT_TRUE(saveSettings(s));
    }
};

TEST_F(DashboardShell, FirstRunFromThePickerThroughOnboardingToTheDashboard) {
    const fs::path downloads = home.path() / "Downloads";
    testing::writeFileBytes(downloads / "C_anna.ddd", testing::cardDownloadOf("DF00000000000101", 0));
    testing::writeFileBytes(downloads / "C_ben.ddd", testing::cardDownloadOf("DF00000000000202", 0));
    // A download whose name is no valid UTF-8: its row names it, the bad byte as a replacement character.
    testing::writeFileBytes(downloads / "M\xfcller.ddd", testing::cardDownloadOf("DF00000000000303", 0));
    // A subfolder the search may not open: its row names it.
    fs::create_directories(downloads / "privat");
    walk::testing::Faults faults;
    faults.listFolder = [](const fs::path& folder) -> std::uint32_t { return folder.filename() == "privat" ? 5 : 0; };
    const walk::testing::ScopedFaults denied(std::move(faults));
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitFor("document.documentElement.dataset.ready === 'picker'"));
    ASSERT_TRUE(click("button.lang[lang=fr]"));
    ASSERT_TRUE(waitFor("document.documentElement.dataset.ready === 'stats'"));
    ASSERT_TRUE(click("#statsNo"));
    // The usage note.
    ASSERT_TRUE(waitView("onboarding", "ready"));
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=tos]')"));
    ASSERT_TRUE(click("[data-action=accept-tos]"));
    // Company country and clock.
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=company]')"));
    ASSERT_TRUE(choose("#onb-country", "DE"));
    ASSERT_TRUE(click("input[name=onb-clock][value=local]"));
    ASSERT_TRUE(click("[data-action=save-company]"));
    // The folder search lists Downloads with its counts.
    ASSERT_TRUE(waitFor("[...document.querySelectorAll('[data-list=setup] li')].some((li) => li.textContent.includes('Downloads'))"));
    ASSERT_TRUE(waitView("onboarding", "ready"));
    const std::string row = "[...document.querySelectorAll('[data-list=setup] li')].find((li) => li.dataset.key === " +
                            jsonString(downloads.string()) + ")";
    EXPECT_NE(text(row + ".textContent").find("2 cartes de conducteur"), std::string::npos);
    ASSERT_TRUE(waitFor(row + ".querySelector('[data-unreadable-folders]') !== null"));
    EXPECT_EQ(text(row + ".querySelector('[data-unreadable-folders]').textContent"),
              "Sous-dossiers illisibles : leurs téléchargements manquent dans les nombres :" + (downloads / "privat").string());
    EXPECT_EQ(text("[..." + row + ".querySelectorAll('[data-unreadable-files] li')].map((li) => li.textContent).join('|')"),
              "Le nom du fichier n’est pas un texte valide, veuillez le renommer : " + (downloads / "M\uFFFDller.ddd").string());
    if (const char* shots = std::getenv("DDD_SCREENSHOTS"); shots != nullptr) {
        EXPECT_TRUE(page->screenshot((fs::path(shots) / "onboarding-name-no-text.png").string()));
    }
    EXPECT_EQ(page->evalAwait(row + ".querySelector('[data-choice=card]').checked"), "true");
    ASSERT_TRUE(click("[data-action=apply-folders]"));
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=done]')"));
    EXPECT_NE(text("document.querySelector('[data-step=done]').textContent").find(downloads.string()), std::string::npos);
    ASSERT_TRUE(click("[data-action=finish]"));
    ASSERT_TRUE(waitView("driver"));

    const AppSettings stored = loadSettings();
    EXPECT_GE(stored.tosVersion, 1);
    EXPECT_EQ(stored.companyCountry, "DE");
    EXPECT_EQ(stored.clockMode, "local");
    EXPECT_EQ(stored.cardRoots, std::vector<std::string>{downloads.string()});
    EXPECT_TRUE(stored.onboardingDone);
    EXPECT_EQ(stored.usageStats, "no");

    // A reload serves the start page as it was filled: the app asks the program again.
    reload();
    ASSERT_TRUE(waitView("driver"));
    EXPECT_EQ(text("document.documentElement.lang"), "fr");
    EXPECT_EQ(text("document.querySelector('[data-nav=driver]').textContent"), "Conducteur");
    EXPECT_EQ(page->evalAwait("!!document.querySelector('[data-view=onboarding]')"), "false");
    // No text key shows as itself.
    EXPECT_EQ(page->evalAwait("Object.keys(window.__start.i18n.langs.de.s).filter((k) => k.includes('.') && "
                              "document.body.innerText.includes(k)).length"),
              "0");
}

TEST_F(DashboardShell, EnglishViewsShowTheirEnglishTexts) {
    writeSettings([](AppSettings& s) { s.uiLang = "en"; });
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver"));
    // Every view and settings tab; a German text of the table that differs from its English
    // one must not show.
    const std::string germanShown =
        "(() => { const de = window.__start.i18n.langs.de.s, en = window.__start.i18n.langs.en.s;"
        " const shown = document.body.innerText;"
        " return Object.keys(de).filter((k) => k.includes('.') && typeof de[k] === 'string' && de[k] !== en[k]"
        " && de[k].length > 6 && shown.includes(de[k])); })()";
    for (const char* view : {"driver", "vehicle", "fleet", "tools", "settings"}) {
        ASSERT_TRUE(click(std::string("[data-nav=") + view + "]")) << view;
        ASSERT_TRUE(waitView(view)) << view;
        EXPECT_EQ(page->evalAwait(germanShown), "[]") << view;
    }
    for (const char* tab : {"general", "rules", "folders", "letters", "fines", "usage", "about"}) {
        ASSERT_TRUE(click(std::string("[data-action=settings-tab][data-tab=") + tab + "]")) << tab;
        ASSERT_TRUE(waitFor(std::string("!!document.querySelector('[data-tab=") + tab + "][role=tabpanel]')"));
        page->pump(200);
        EXPECT_EQ(page->evalAwait(germanShown), "[]") << tab;
    }
    EXPECT_EQ(text("document.querySelector('[data-nav=fleet]').textContent"), "Fleet");
    EXPECT_EQ(text("document.documentElement.lang"), "en");
}

// The page is served with the texts of its language and German only; a language chosen in the
// settings brings its own texts along, so the views show it at once.
TEST_F(DashboardShell, ALanguageChosenInTheSettingsShowsItsTexts) {
    writeSettings([](AppSettings& s) { s.uiLang = "de"; });
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver"));
    EXPECT_EQ(text("String(window.__start.i18n.langs.pl.part)"), "true");
    ASSERT_TRUE(click("[data-nav=settings]"));
    ASSERT_TRUE(waitView("settings"));
    ASSERT_TRUE(page->evalAwait("(() => { const s = document.querySelector('#set-lang'); s.value = 'pl';"
                                " s.dispatchEvent(new Event('change')); return true; })()"));
    ASSERT_TRUE(waitFor("document.documentElement.lang === 'pl'"));
    ASSERT_TRUE(click("[data-nav=driver]"));
    ASSERT_TRUE(waitView("driver"));
    EXPECT_EQ(text("document.querySelector('[data-nav=driver]').textContent"), "Kierowca");
    EXPECT_EQ(loadSettings().uiLang, "pl");
}

TEST_F(DashboardShell, DarkThemeStaysAfterAReload) {
    writeSettings([](AppSettings&) {});
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver"));
    ASSERT_TRUE(click("[data-nav=settings]"));
    ASSERT_TRUE(waitView("settings", "ready"));
    ASSERT_TRUE(click("input[name=theme][value=dark]"));
    ASSERT_TRUE(waitFor("document.documentElement.dataset.theme === 'dark'"));
    reload();
    EXPECT_EQ(text("document.documentElement.dataset.theme"), "dark");
    EXPECT_EQ(text("tachoGetTheme()"), "dark");
}

TEST_F(DashboardShell, SettingsControlsRoundTripAndSayWhenNothingWasStored) {
    writeSettings([](AppSettings& s) { s.companyCountry = "DE"; });
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver"));
    ASSERT_TRUE(click("[data-nav=settings]"));
    ASSERT_TRUE(waitView("settings", "ready"));
    struct Case {
        const char* tab;
        const char* act;  // a click, or "=value" picked in the select
        const char* selector;
        const char* member;
        const char* stored;
    };
    const Case cases[] = {
        {"general", "", "[data-setting=askEachTime]", "askEachTime", "false"},
        {"general", "", "[data-setting=includeManifest]", "includeManifest", "false"},
        {"rules", "=ch_arv1", "#set-ruleSet", "ruleSet", "\"ch_arv1\""},
        {"rules", "=eu", "#set-ruleSet", "ruleSet", "\"eu\""},
        {"rules", "=common", "#set-counting", "counting", "\"common\""},
        {"rules", "=AT", "#set-country", "companyCountry", "\"AT\""},
        {"rules", "", "input[name=set-clock][value=utc]", "clockMode", "\"utc\""},
        {"rules", "=self_employed", "#set-employment", "nightEmployment", "\"self_employed\""},
        {"rules", "=21:00", "#set-nightStart", "nightStartMin", "1260"},
        {"folders", "", "[data-setting=scanWholeDisk]", "scanWholeDisk", "false"},
        {"letters", "=Muster GmbH", "#set-bel-company", "belCompany", "\"Muster GmbH\""},
        {"letters", "=fr", "#set-belLang", "belLang", "\"fr\""},
        {"fines", "", "[data-setting=showBussgeld]", "showBussgeld", "true"},
        {"fines", "", "[data-setting=showCoverageGaps]", "showCoverageGaps", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + c.act);
        ASSERT_TRUE(click(std::string("[data-action=settings-tab][data-tab=") + c.tab + "]"));
        ASSERT_TRUE(waitFor(std::string("!!document.querySelector('") + c.selector + "')"));
        if (c.act[0] == '=') ASSERT_TRUE(choose(c.selector, c.act + 1));
        else ASSERT_TRUE(click(c.selector));
        EXPECT_TRUE(waitSetting(c.member, c.stored));
    }
    // A folder refused by the program shows its reason.
    tools.answer("zenity", "/\n");
    ASSERT_TRUE(click("[data-action=settings-tab][data-tab=folders]"));
    ASSERT_TRUE(click("[data-action=add-cardRoot]"));
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-banner=refused]')"));
    EXPECT_EQ(text("document.querySelector('[data-banner=refused] [data-reason]').textContent"), "das Wurzelverzeichnis");
    // A chooser's answer that is no path (zenity's "(null)" for a name that is no valid text) is
    // said as such, and no folder is added.
    tools.answer("zenity", "(null)\n");
    ASSERT_TRUE(click("[data-action=add-cardRoot]"));
    ASSERT_TRUE(waitFor("[...document.querySelectorAll('.toast.error')].some((t) => t.textContent.includes(" +
                        jsonString(sentence::kDialogNameNotText) + "))"));
    EXPECT_TRUE(loadSettings().cardRoots.empty());
    {
        const fs::path out = fs::current_path() / "page-shots";
        fs::create_directories(out);
        EXPECT_TRUE(page->screenshot((out / "dialog-name-not-text.png").string()));
    }
    // A write that fails: settings.txt is a folder now (file modes do not stop root). The reply
    // then holds the defaults, so the change asked for is one away from them.
    const fs::path file = settingsFilePath();
    fs::remove(file);
    fs::create_directories(file);
    ASSERT_TRUE(click("[data-action=settings-tab][data-tab=rules]"));
    ASSERT_TRUE(choose("#set-ruleSet", "ch_arv2"));
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-field=ruleSet] [data-unsaved]')"));
    EXPECT_EQ(text("document.querySelector('[data-field=ruleSet] [data-unsaved]').textContent"), "nicht gespeichert");
}

TEST_F(DashboardShell, KeyboardReachesTheHeaderAndEscapeClosesDialogs) {
    writeSettings([](AppSettings&) {});
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver"));
    ASSERT_TRUE(page->evalAwait("(document.activeElement.blur(), document.body.focus(), true)"));
    bool reached = false;
    for (int i = 0; i < 4 && !reached; ++i) {
        ASSERT_TRUE(key("Tab", 9));
        reached = text("document.activeElement.dataset.action || ''") == "open-file";
    }
    EXPECT_TRUE(reached);
    ASSERT_TRUE(click("[data-action=help]"));
    ASSERT_TRUE(waitFor("!!document.querySelector('dialog[data-dialog=help][open]')"));
    ASSERT_TRUE(key("Escape", 27));
    ASSERT_TRUE(waitFor("!document.querySelector('dialog[data-dialog=help]')"));
    EXPECT_EQ(text("document.activeElement.dataset.action"), "help");
}

TEST_F(DashboardShell, UpdateNoticeCanBePutOffUntilAnotherVersionIsOffered) {
    // The server's thread reads the offered version while the test changes it.
    std::atomic<bool> newer{false};
    testing::LoopbackServer server([&](const testing::SeenRequest&) {
        const std::string version = newer ? "9.0.1" : "9.0.0";
        const std::string body = "{\"version\":\"" + version +
                                 "\",\"notes\":\"Neu\",\"QUORVELIN-DDD-linux-x86_64.tar.gz\":{\"url\":\"https://quorvelin.invalid/x\"}}";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    });
    testing::ScopedEnv url("DDD_UPDATE_URL", server.base() + "/latest.json");
    writeSettings([](AppSettings&) {});
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-banner=update]')"));
    ASSERT_TRUE(click("[data-action=update-later]"));
    ASSERT_TRUE(waitFor("!document.querySelector('[data-banner=update]')"));
    // The banner goes at the click; the setting is stored when the program answers.
    page->engine().pumpUntil([] { return loadSettings().dismissedUpdateVersion == "9.0.0"; }, testing::kPageWaitMs);
    EXPECT_EQ(loadSettings().dismissedUpdateVersion, "9.0.0");
    reload();
    // The page asks again through the program, whose calls run while the engine's loop does.
    page->engine().pumpUntil([&] { return server.requests().size() >= 2; }, testing::kPageWaitMs);
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::milliseconds(0)));
    page->pump(300);
    EXPECT_EQ(page->evalAwait("!!document.querySelector('[data-banner=update]')"), "false");
    newer = true;
    reload();
    EXPECT_TRUE(waitFor("!!document.querySelector('[data-banner=update]')"));
}

// The first-run folder step with the real zenity on a display of its own: the clerk adds a
// folder through the dialog, and the step lists it with its driver card. The picture goes to
// page-shots/ of the build for review.
TEST_F(DashboardShell, FirstRunAddsAFolderThroughTheRealDialog) {
    if (!testing::haveTools({"zenity", "xdotool", "Xvfb"})) GTEST_SKIP() << "zenity, xdotool or Xvfb missing";
    testing::XvfbDisplay display;
    if (!display.started()) GTEST_SKIP() << "no Xvfb";
    // The real dialog, not the stand-in; GTK keeps its settings in memory.
    testing::ScopedEnv path("PATH", "/usr/local/bin:/usr/bin:/bin");
    testing::ScopedEnv gsettings("GSETTINGS_BACKEND", "memory");
    testing::ScopedEnv noBridge("NO_AT_BRIDGE", "1");
    const fs::path folder = home.path() / "Firma" / "Karten 2024";
    testing::writeFileBytes(folder / "C_anna.ddd", testing::cardDownloadOf("DF00000000000101", 0));
    writeSettings([](AppSettings& s) { s.onboardingDone = false; });
    if (!start()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=tos]')"));
    ASSERT_TRUE(click("[data-action=accept-tos]"));
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=company]')"));
    ASSERT_TRUE(click("[data-action=save-company]"));
    ASSERT_TRUE(waitFor("!!document.querySelector('[data-action=pick-folder]') && !document.querySelector('.btn.busy')"));
    // The dialog blocks the window's thread: the user's hands are another thread.
    auto user = std::async(std::launch::async, [&] {
        if (testing::awaitDialog(1).empty()) return false;
        return testing::typeDialogPath(folder.string() + "/");
    });
    ASSERT_TRUE(click("[data-action=pick-folder]"));
    // The wait pumps the window's loop, which runs the dialog while the user types.
    const std::string shown = folder.string();
    ASSERT_TRUE(waitFor("[...document.querySelectorAll('[data-list=setup] li')].some((li) => li.textContent.includes(" +
                        jsonString(shown) + ") && /1/.test(li.textContent)) && !document.querySelector('.btn.busy')"));
    ASSERT_TRUE(user.get());
    const fs::path out = fs::current_path() / "page-shots";
    fs::create_directories(out);
    page->screenshot((out / "onboarding-folder-from-real-dialog.png").string());
}

// The night window's time fields show the page language's format (the browser carries en-US
// only); pictures for review go to page-shots/.
TEST_F(DashboardShell, NightWindowFieldsShowThePageLanguagesFormat) {
    if (!start()) GTEST_SKIP() << "no headless browser";
    const fs::path out = fs::current_path() / "page-shots";
    fs::create_directories(out);
    struct Case {
        const char* lang;
        const char* start;
    } cases[] = {{"de", "22:00"}, {"en", "10:00\u202FPM"}, {"pl", "22:00"}};
    for (const Case& c : cases) {
        writeSettings([&](AppSettings& s) {
            s.uiLang = c.lang;
            s.nightStartMin = 22 * 60;
            s.nightEndMin = 5 * 60;
        });
        open();
        ASSERT_TRUE(waitView("driver"));
        ASSERT_TRUE(click("[data-nav=settings]"));
        ASSERT_TRUE(click("[data-action=settings-tab][data-tab=rules]"));
        ASSERT_TRUE(waitFor("!!document.querySelector('#set-nightStart')"));
        EXPECT_EQ(text("document.documentElement.lang"), c.lang);
        EXPECT_EQ(page->drawnText("#set-nightStart"), c.start) << c.lang;
        page->evalAwait("(document.querySelector('#set-nightStart').scrollIntoView({block:'center'}),1)");
        page->screenshot((out / (std::string("settings-night-window-") + c.lang + ".png")).string());
    }
}

// Pictures for review, not assertions: every view of the dashboard in both themes at three
// window sizes, in the real window under a display of its own, into page-shots/ of the build.
TEST_F(DashboardShell, ScreenshotsOfEveryViewForReview) {
    testing::XvfbDisplay display;
    if (!display.started()) GTEST_SKIP() << "no Xvfb";
    const fs::path downloads = home.path() / "Downloads";
    testing::writeFileBytes(downloads / "C_anna.ddd", testing::cardDownloadOf("DF00000000000101", 0));
    testing::writeFileBytes(home.path() / "Documents" / "Fahrzeuge" / "V_1.ddd", testing::vehicleDownloadOf());
    page = std::make_unique<testing::PageHarness>(false);
    if (!page->started()) GTEST_SKIP() << "no browser";
    host.setEngine(&page->engine());
    bindDashboard(page->engine(), shell, host);
    const fs::path out = fs::current_path() / "page-shots";
    fs::create_directories(out);
    struct Size {
        int width, height;
    };
    // Three sizes in the release build. Both builds write the same pictures, and a size is the
    // browser's work alone (this program's steps are those of the views and themes), so the
    // sanitizer build takes the first size only: a third of the pictures, every view and theme.
    const std::vector<Size> every = {{1240, 840}, {1920, 1080}, {1024, 700}};
    const std::vector<Size> sizes = testing::kSanitizerBuild ? std::vector<Size>{every.front()} : every;
    // A picture once the page has taken the size and its finite transitions have ended; the
    // endless ones (a busy button, a progress bar) are caught wherever they are.
    auto settled = [&](const Size& size) {
        return waitFor("innerWidth === " + std::to_string(size.width) + " && innerHeight === " +
                       std::to_string(size.height) +
                       " && document.getAnimations().every((a) => a.playState !== 'running' || "
                       "a.effect.getTiming().iterations === Infinity)") &&
               page->evalAwait("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))")
                   .has_value();
    };
    auto shoot = [&](const std::string& name) {
        for (const Size& size : sizes) {
            page->command("Emulation.setDeviceMetricsOverride",
                                       "{\"width\":" + std::to_string(size.width) + ",\"height\":" +
                                           std::to_string(size.height) + ",\"deviceScaleFactor\":1,\"mobile\":false}");
            ASSERT_TRUE(settled(size)) << name << " at " << size.width << "x" << size.height;
            const std::string theme = text("document.documentElement.dataset.theme");
            page->screenshot((out / (name + "-" + theme + "-" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + ".png"))
                                 .string());
        }
    };
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        writeSettings([&](AppSettings& s) {
            s.theme = theme;
            s.onboardingDone = false;
        });
        open();
        ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=tos]')"));
        shoot("onboarding-1-note");
        ASSERT_TRUE(click("[data-action=accept-tos]"));
        ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=company]')"));
        shoot("onboarding-2-company");
        ASSERT_TRUE(click("[data-action=save-company]"));
        ASSERT_TRUE(waitFor("!!document.querySelector('[data-list=setup] li') && !document.querySelector('.btn.busy')"));
        shoot("onboarding-3-folders");
        ASSERT_TRUE(click("[data-action=apply-folders]"));
        ASSERT_TRUE(waitFor("!!document.querySelector('[data-step=done]')"));
        shoot("onboarding-4-done");
        ASSERT_TRUE(click("[data-action=finish]"));
        ASSERT_TRUE(waitView("driver"));
        for (const char* view : {"driver", "vehicle", "fleet", "tools"}) {
            ASSERT_TRUE(click(std::string("[data-nav=") + view + "]"));
            ASSERT_TRUE(waitView(view));
            shoot(std::string("view-") + view);
        }
        ASSERT_TRUE(click("[data-nav=settings]"));
        for (const char* tab : {"general", "rules", "folders", "letters", "fines", "usage", "about"}) {
            ASSERT_TRUE(click(std::string("[data-action=settings-tab][data-tab=") + tab + "]"));
            ASSERT_TRUE(waitFor(std::string("!!document.querySelector('[data-tab=") + tab + "][role=tabpanel]')"));
            shoot(std::string("settings-") + tab);
        }
        ASSERT_TRUE(click("[data-action=help]"));
        ASSERT_TRUE(waitFor("!!document.querySelector('dialog[open]')"));
        shoot("dialog-help");
        ASSERT_TRUE(key("Escape", 27));
    }
}

// Stands in for a slow or failing transfer of the code that comes after the first view: the
// page's request for it is held while __laterCode is "hold" (from the document's start), made
// to a missing address while it is "fail", and sent on "pass"; __setLaterCode(mode) also hands
// the held requests on. The rest of the texts likewise with __laterTexts (from the start
// "pass") and __setLaterTexts(mode).
constexpr const char* kLaterCodeGate = R"js((() => {
  const fetchNow = window.fetch;
  const heldTexts = [];
  window.__laterTexts = "pass";
  window.__setLaterTexts = (mode) => {
    window.__laterTexts = mode;
    if (mode !== "hold") heldTexts.splice(0).forEach((go) => go());
    return true;
  };
  window.fetch = function (address, ...rest) {
    if (!String(address).includes("/later/")) return fetchNow.call(this, address, ...rest);
    const go = () => fetchNow.call(window, window.__laterTexts === "fail" ? "/later/texts/missing.json" : address, ...rest);
    if (window.__laterTexts !== "hold") return go();
    return new Promise((resolve, reject) => heldTexts.push(() => go().then(resolve, reject)));
  };
  const append = Element.prototype.append;
  const held = [];
  const send = (script) => {
    if (window.__laterCode === "fail") script.src = "/later/missing.js";
    append.call(document.head, script);
  };
  window.__laterCode = "hold";
  window.__setLaterCode = (mode) => {
    window.__laterCode = mode;
    if (mode !== "hold") held.splice(0).forEach(send);
    return true;
  };
  Element.prototype.append = function (...nodes) {
    const script = nodes.length === 1 && nodes[0] instanceof HTMLScriptElement && nodes[0].src.includes("/later/") ? nodes[0] : null;
    if (script === null) return append.apply(this, nodes);
    if (window.__laterCode === "hold") held.push(script);
    else send(script);
  };
})())js";

class DashboardLaterCode : public DashboardShell {
  protected:
    bool startGated() {
        if (!start()) return false;
        return page->command("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonString(kLaterCodeGate) + "}")
            .has_value();
    }
    bool setLaterCode(const std::string& mode) {
        return page->evalAwait("window.__setLaterCode('" + mode + "')") == std::string("true");
    }
    bool setLaterTexts(const std::string& mode) {
        return page->evalAwait("window.__setLaterTexts('" + mode + "')") == std::string("true");
    }
    // What the dashboard shows that is a key or a German text where the page language has its
    // own (texts, labels and titles), judged by the page's table once it is whole; "" when none.
    std::string keysOrGermanShown() {
        return text(R"js((() => {
  const langs = window.__start.i18n.langs, lang = document.documentElement.lang;
  const own = langs[lang].s, german = langs.de.s;
  const wrong = (text) => Object.hasOwn(german, text) ||
    (lang !== "de" && Object.entries(german).some(([k, v]) => v === text && typeof own[k] === "string" && own[k] !== v));
  const shown = [];
  const walk = document.createTreeWalker(document.getElementById("dash"), NodeFilter.SHOW_TEXT);
  while (walk.nextNode()) shown.push(walk.currentNode.textContent.trim());
  for (const el of document.querySelectorAll("#dash [aria-label], #dash [title]"))
    shown.push(el.getAttribute("aria-label") ?? "", el.getAttribute("title") ?? "");
  return shown.filter((t) => t !== "" && wrong(t)).join(" | ");
})())js");
    }
    std::string viewState() { return text("document.querySelector('section.view').dataset.state"); }
};

// A view opened before its code has arrived says that it waits, with its heading, and is drawn
// when the code is there: never an error, never a blank view.
TEST_F(DashboardLaterCode, AViewOpenedBeforeItsCodeArrivedWaitsForItAndIsDrawn) {
    writeSettings([](AppSettings&) {});
    if (!startGated()) GTEST_SKIP() << "no headless browser";
    const struct {
        const char* view;
        const char* heading;
    } rows[] = {{"vehicle", "Fahrzeug"}, {"fleet", "Flotte"}, {"tools", "Werkzeuge"}, {"settings", "Einstellungen"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.view);
        open();
        ASSERT_TRUE(waitView("driver", "empty"));
        EXPECT_EQ(text("document.activeElement.id + ' ' + getComputedStyle(document.activeElement).outlineStyle"),
                  "view-title none")
            << "the heading has the focus and shows no frame";
        ASSERT_TRUE(click(std::string("[data-nav=") + row.view + "]"));
        ASSERT_TRUE(waitView(row.view, "loading"));
        EXPECT_EQ(text("document.getElementById('view-title').textContent"), row.heading);
        EXPECT_NE(text("document.querySelector('section.view .live').textContent"), "");
        if (row.view == std::string("vehicle")) {  // a picture of the waiting view for review
            fs::create_directories(fs::current_path() / "page-shots");
            page->screenshot((fs::current_path() / "page-shots" / "later-code-loading.png").string());
        }
        ASSERT_TRUE(setLaterCode("pass"));
        ASSERT_TRUE(waitView(row.view));
        EXPECT_NE(viewState(), "error");
        EXPECT_EQ(text("String(document.querySelectorAll('[data-banner=error]').length)"), "0");
        EXPECT_EQ(text("document.getElementById('view-title').textContent"), row.heading);
        EXPECT_EQ(text("document.activeElement.id"), "view-title") << "the heading keeps the focus";
    }
}

// An opened card's analysis that arrives before the code drawing it waits for that code.
TEST_F(DashboardLaterCode, AnAnalysisArrivingBeforeItsDrawingCodeWaitsForIt) {
    const fs::path card = home.path() / "Karten" / "C_anna.ddd";
    writeSettings([&](AppSettings& s) {
        s.scanWholeDisk = false;
        s.cardRoots = {card.parent_path().string()};
    });
    testing::writeFileBytes(card, testing::cardDownloadOf("DF00000000000101", 0));
    shell.startupFile = card.string();
    if (!startGated()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver", "loading"));
    EXPECT_EQ(text("String(performance.getEntriesByName('driver:shown').length)"), "1") << "the reply is stored";
    EXPECT_EQ(text("String(document.querySelectorAll('[data-section]').length)"), "0");
    ASSERT_TRUE(setLaterCode("pass"));
    ASSERT_TRUE(waitView("driver", "ready"));
    EXPECT_EQ(text("String(!!document.querySelector('[data-section=header]'))"), "true");
}

// A failed transfer of the code is an error with the action that asks again, which then draws
// the view.
TEST_F(DashboardLaterCode, CodeThatDidNotArriveIsAnErrorThatAsksAgain) {
    writeSettings([](AppSettings&) {});
    if (!startGated()) GTEST_SKIP() << "no headless browser";
    open();
    ASSERT_TRUE(waitView("driver", "empty"));
    ASSERT_TRUE(setLaterCode("fail"));
    ASSERT_TRUE(click("[data-nav=fleet]"));
    ASSERT_TRUE(waitView("fleet", "error"));
    EXPECT_EQ(text("document.getElementById('view-title').textContent"), "Flotte");
    EXPECT_EQ(text("String(!!document.querySelector('section.view [data-banner=error]'))"), "true");
    ASSERT_TRUE(setLaterCode("pass"));
    ASSERT_TRUE(click("section.view [data-action=redo]"));
    ASSERT_TRUE(waitView("fleet"));
    EXPECT_NE(viewState(), "error");
    EXPECT_EQ(text("String(document.querySelectorAll('[data-banner=error]').length)"), "0");
}

// The page comes with the texts of its first view only: that view is drawn whole in the page
// language while the rest is away, and a later view opened meanwhile waits for the rest with its
// heading, then is drawn with no key and no German text where the language has its own.
TEST_F(DashboardLaterCode, TheFirstViewNeedsNoLaterTextAndALaterViewWaitsForThem) {
    const struct {
        const char* lang;
        const char* driver;
        const char* fleet;
    } rows[] = {{"de", "Fahrer", "Flotte"}, {"en", "Driver", "Fleet"}, {"pl", "Kierowca", "Flota"}};
    if (!startGated()) GTEST_SKIP() << "no headless browser";
    ASSERT_TRUE(page->command("Page.addScriptToEvaluateOnNewDocument",
                              "{\"source\":\"window.__laterCode = 'pass'; window.__laterTexts = 'hold';\"}")
                    .has_value());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang);
        writeSettings([&](AppSettings& s) { s.uiLang = row.lang; });
        open();
        ASSERT_TRUE(waitView("driver", "empty"));
        EXPECT_EQ(text("document.getElementById('view-title').textContent"), row.driver);
        EXPECT_EQ(text("String(performance.getEntriesByName('page:laterTexts').length)"), "0") << "the rest is held";
        EXPECT_EQ(text("String(!!document.querySelector('[data-action=open-file]'))"), "true");
        ASSERT_TRUE(click("[data-nav=fleet]"));
        ASSERT_TRUE(waitView("fleet", "loading"));
        EXPECT_EQ(text("document.getElementById('view-title').textContent"), row.fleet);
        ASSERT_TRUE(setLaterTexts("pass"));
        ASSERT_TRUE(waitView("fleet"));
        EXPECT_NE(viewState(), "error");
        EXPECT_EQ(text("document.getElementById('view-title').textContent"), row.fleet);
        EXPECT_EQ(keysOrGermanShown(), "");
        ASSERT_TRUE(click("[data-nav=driver]"));
        ASSERT_TRUE(waitView("driver", "empty"));
        EXPECT_EQ(keysOrGermanShown(), "");
    }
}

// A sentence of the program that the first view shows (here an opened file's refusal) is said
// in the page language: while the rest of the texts is away the view waits for it.
TEST_F(DashboardLaterCode, ASentenceOfTheFirstViewWaitsForTheRestOfTheTexts) {
    const fs::path junk = home.path() / "kein.ddd";
    testing::writeFileBytes(junk, std::vector<std::uint8_t>(64, 0x5a));
    writeSettings([](AppSettings& s) {
        s.uiLang = "en";
        s.scanWholeDisk = false;
    });
    shell.startupFile = junk.string();
    if (!startGated()) GTEST_SKIP() << "no headless browser";
    ASSERT_TRUE(page->command("Page.addScriptToEvaluateOnNewDocument",
                              "{\"source\":\"window.__laterCode = 'pass'; window.__laterTexts = 'hold';\"}")
                    .has_value());
    open();
    ASSERT_TRUE(waitView("driver", "loading"));
    EXPECT_EQ(text("document.getElementById('view-title').textContent"), "Driver");
    EXPECT_EQ(text("String(!!document.querySelector('section.view [data-banner=error]'))"), "false");
    ASSERT_TRUE(setLaterTexts("pass"));
    ASSERT_TRUE(waitView("driver", "error"));
    const std::string said = text("document.querySelector('section.view [data-banner=error] p').textContent");
    EXPECT_NE(said, "");
    EXPECT_EQ(text("(() => { const s = document.querySelector('section.view [data-banner=error] p').textContent;"
                   " const en = Object.values(window.__start.i18n.langs.en.s);"
                   " return String(en.includes(s) || en.some((v) => v.endsWith(': ') && s.startsWith(v))); })()"),
              "true")
        << said;
    EXPECT_EQ(keysOrGermanShown(), "");
}

// A failed transfer of the rest of the texts is an error with the action that asks again.
TEST_F(DashboardLaterCode, TextsThatDidNotArriveAreAnErrorThatAsksAgain) {
    writeSettings([](AppSettings& s) { s.uiLang = "en"; });
    if (!startGated()) GTEST_SKIP() << "no headless browser";
    ASSERT_TRUE(page->command("Page.addScriptToEvaluateOnNewDocument",
                              "{\"source\":\"window.__laterCode = 'pass'; window.__laterTexts = 'fail';\"}")
                    .has_value());
    open();
    ASSERT_TRUE(waitView("driver", "empty"));
    ASSERT_TRUE(click("[data-nav=tools]"));
    ASSERT_TRUE(waitView("tools", "error"));
    EXPECT_EQ(text("document.getElementById('view-title').textContent"), "Tools");
    ASSERT_TRUE(setLaterTexts("pass"));
    ASSERT_TRUE(click("section.view [data-action=redo]"));
    ASSERT_TRUE(waitView("tools"));
    EXPECT_NE(viewState(), "error");
    EXPECT_EQ(keysOrGermanShown(), "");
}

}  // namespace
}  // namespace ddd::app
