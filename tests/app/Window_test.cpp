// The program's real window under a virtual display: the start page, closing the window and the
// clipboard, driven with xdotool as a user would (the real dialogs: tests/app/shell/RealDialogs_test).
#include <gtest/gtest.h>
#include <chrono>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/app/finder/FinderRuntime.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Desktop.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScenarioBuilder.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

using testing::ScopedEnv;

constexpr int kWindowWaitMs = 90000;

struct WindowTest : ::testing::Test {
    void SetUp() override {
        if (!testing::haveTools({"Xvfb", "xdotool", "import", "chromium"})) GTEST_SKIP() << "no desktop tools";
        display = std::make_unique<testing::XvfbDisplay>();
        if (!display->started()) GTEST_SKIP() << "Xvfb did not start";
    }
    void TearDown() override { display.reset(); }

    // The program's window, once it shows the page (the window appears before the page).
    std::string waitForWindow() {
        const std::string id = testing::waitForOutput(
            {"xdotool", "search", "--name", "^QUORVELIN DDD$"}, kWindowWaitMs);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return id.substr(0, id.find('\n'));
    }

    // The whole screen as a user sees it, into DDD_SCREENSHOTS, else beside the program (or,
    // when the test's user cannot write there, into the test's folder).
    std::string shot(const std::string& name) {
        std::filesystem::path folder = std::filesystem::path(testing::programPath()).parent_path();
        if (const char* chosen = std::getenv("DDD_SCREENSHOTS")) folder = chosen;
        else if (::access(folder.c_str(), W_OK) != 0) folder = dir.path();
        const std::string path = (folder / name).string();
        platform::runAndCapture({"import", "-window", "root", path});
        return path;
    }

    bool profileLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("brelvan-browser-", 0) == 0) return true;
        return false;
    }

    testing::TempDir dir;
    ScopedEnv appData{"APPDATA", dir.path().string() + "/settings"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    ScopedEnv headless{"DDD_HEADLESS", std::nullopt};
    std::unique_ptr<testing::XvfbDisplay> display;
};

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramNormally) {
    const std::string errors = (dir.path() / "stderr.txt").string();
    const auto run = testing::startProgram({}, errors);
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << testing::fileText(errors);
    EXPECT_TRUE(std::filesystem::exists(shot("window-picker.png")));
    platform::runAndCapture({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+w"});
    EXPECT_EQ(testing::waitForExit(run.pid, kWindowWaitMs), 0) << testing::fileText(errors);
    EXPECT_FALSE(profileLeft());
    // The browser's helpers get their kill with the program's end; on a loaded machine they may
    // take a moment to go, but none may stay.
    EXPECT_TRUE(testing::waitUntil(
        [&] { return testing::processesMentioning(dir.path().string() + "/brelvan-browser-").empty(); }));
}

TEST_F(WindowTest, ChosenGermanAndDarkStartWithoutPicker) {
    AppSettings settings;
    settings.langChosen = true;
    settings.uiLang = "de-CH";
    settings.theme = "dark";
    ASSERT_TRUE(saveSettings(settings));
    const std::string errors = (dir.path() / "stderr.txt").string();
    const auto run = testing::startProgram({}, errors);
    ASSERT_FALSE(waitForWindow().empty()) << testing::fileText(errors);
    EXPECT_TRUE(std::filesystem::exists(shot("window-dark-de.png")));
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(testing::waitForExit(run.pid, kWindowWaitMs), 0) << testing::fileText(errors);
    EXPECT_FALSE(profileLeft());
}

// The browser's command line, its arguments joined by spaces.
std::string commandLine(int pid) {
    std::string line = testing::fileText("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

// Nothing shows above the page: the window's browser started as the program starts it gets no
// switch the browser warns a user about (its English warning bar above every page), and the page
// fills the browser's window, which a bar would push down. Run as root and as an ordinary user
// (the test command runs it as both), with the date and time fields in the page language's format
// and a screenshot of each, as the user sees the window.
TEST_F(WindowTest, NothingShowsAboveThePageAndDatesFollowItsLanguage) {
    testing::PageHarness h(false, testing::PageHarness::Launch::asProgram);
    ASSERT_TRUE(h.started()) << h.startDetail();
    const std::string line = commandLine(h.engine().browserPid());
    ASSERT_NE(line.find("--remote-debugging-pipe"), std::string::npos) << line;
    // Root's browser cannot run in its sandbox, and hides the bar about that (root is nobody's
    // desktop); no other switch of these reaches a browser of the program.
    const bool root = ::geteuid() == 0;
    for (const std::string warned :
         {"--no-sandbox", "--test-type", "--enable-blink-features", "--disable-web-security", "--single-process",
          "--ignore-certificate-errors", "--enable-automation", "--disable-gpu-sandbox",
          "--disable-seccomp-filter-sandbox", "--disable-site-isolation-trials"}) {
        if (root && (warned == "--no-sandbox" || warned == "--test-type")) continue;
        EXPECT_EQ(line.find(warned + " "), std::string::npos) << warned << " in " << line;
        EXPECT_EQ(line.find(warned + "="), std::string::npos) << warned << " in " << line;
    }
    struct Case {
        const char* lang;
        const char* day;
        const char* time;
    } cases[] = {{"de", "28.04.2023", "22:00"}, {"pl", "28.04.2023", "22:00"}, {"en", "04/28/2023", "10:00\u202FPM"}};
    for (const Case& c : cases) {
        // Marked as the program's pages are, so the browser offers no translation of them.
        ASSERT_TRUE(h.loadPage(std::string("<!doctype html><html lang=\"") + c.lang +
                               "\"><meta name=google content=notranslate>"
                               "<body style=\"font: 32px sans-serif\"><input id=day type=date value=2023-04-28>"
                               "<input id=night type=time value=22:00></body></html>"));
        EXPECT_EQ(h.drawnText("#day"), c.day) << c.lang;
        EXPECT_EQ(h.drawnText("#night"), c.time) << c.lang;
        // Drawn on the display before the screenshot: two frames on.
        ASSERT_TRUE(h.evalAwait("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))"));
        EXPECT_TRUE(std::filesystem::exists(shot(std::string("window-dates-") + c.lang + ".png")));
    }
    // The page's viewport is the whole window: as tall as the browser's outer window, and as the
    // window on the display.
    const auto sizes = h.evalAwait("[outerWidth, outerHeight, innerWidth, innerHeight].join(' ')");
    ASSERT_TRUE(sizes);
    int outerWidth = 0, outerHeight = 0, innerWidth = 0, innerHeight = 0;
    ASSERT_EQ(std::sscanf(sizes->c_str(), "\"%d %d %d %d\"", &outerWidth, &outerHeight, &innerWidth, &innerHeight), 4)
        << *sizes;
    EXPECT_EQ(innerHeight, outerHeight) << "something above the page pushes it down by " << outerHeight - innerHeight
                                        << " pixels";
    EXPECT_EQ(innerWidth, outerWidth);
    const std::string window = testing::waitForOutput({"xdotool", "search", "--onlyvisible", "--name", "^QUORVELIN DDD$"},
                                                      kWindowWaitMs);
    ASSERT_FALSE(window.empty());
    const std::string geometry = platform::runAndCapture(
        {"xdotool", "getwindowgeometry", "--shell", window.substr(0, window.find('\n'))}).output;
    EXPECT_NE(geometry.find("HEIGHT=" + std::to_string(innerHeight) + "\n"), std::string::npos)
        << geometry << " against the page's height " << innerHeight;
}

TEST_F(WindowTest, ClipboardTakesTextFromThePage) {
    if (!testing::haveTools({"xclip"})) GTEST_SKIP() << "no xclip";
    testing::PageHarness h(false);
    ASSERT_TRUE(h.started()) << h.startDetail();
    LinuxShellHost host;
    host.setEngine(&h.engine());
    ASSERT_TRUE(h.loadPage("<p>clip</p>"));
    EXPECT_TRUE(host.copyToClipboard("Grüße"));
    // The browser takes the X selection on its own thread after the page's write has resolved:
    // a loaded machine shows the text a moment later, so the test waits for it within a limit.
    std::string pasted;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        pasted = platform::runAndCapture({"xclip", "-o", "-selection", "clipboard"}).output;
        if (pasted == "Grüße") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(pasted, "Grüße");
    EXPECT_FALSE(host.copyToClipboard(""));
    host.setEngine(nullptr);
}

// The files of a folder, by name.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Closing the window during a long print (the whole period of a busy driver, many sheets) asks
// first, in the window's language and naming the print, with "continue" as the default. Continued,
// the print ends with its whole PDF; answered "quit", the program ends and no PDF, whole or half,
// and no temporary file is left in the report folder. The question is kept as a screenshot.
TEST_F(WindowTest, ClosingDuringAPrintAsksAndLeavesNoHalfPdf) {
    if (engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser";
    if (!testing::haveTools({"pdfinfo"})) GTEST_SKIP() << "no pdfinfo";
    namespace fs = std::filesystem;
    archive::setFileArchiveFolder({});
    ScopedEnv home("HOME", (dir.path() / "home").string());
    const fs::path card = dir.path() / "karten" / "Fleissig Anna.ddd";
    const fs::path reports = dir.path() / "berichte";
    testing::SyntheticDriver busy;
    busy.surname = "Fleissig";
    busy.start = testing::utc(2023, 1, 2);
    busy.weeks = 52;
    testing::writeFileBytes(card, testing::syntheticDriverCard(busy));
    AppSettings settings;
    settings.berichtFolder = reports.string();
    settings.askEachTime = false;
    settings.scanWholeDisk = false;
    settings.cardRoots = {card.parent_path().string()};
    settings.onboardingDone = true;
    settings.langChosen = true;
    settings.tosVersion = 1;
    settings.companyCountry = "DE";
    settings.uiLang = "de";
    ASSERT_TRUE(saveSettings(settings));

    testing::PageHarness h(false, testing::PageHarness::Launch::asProgram);
    ASSERT_TRUE(h.started()) << h.startDetail();
    ShellState shell;
    shell.startupFile = card.string();
    LinuxShellHost host;
    host.setEngine(&h.engine());
    auto printer = std::make_unique<PdfRenderer>([&h](std::function<void()> task) { h.engine().dispatch(std::move(task)); });
    // The real print, held at its start until the test lets it go, so the window's close comes
    // while it runs on any machine.
    std::function<void()> held;
    int printsEnded = 0;
    host.setPdfPrinter([&](const std::string& html, const std::string& path, bool replace,
                           std::function<void(bool, const std::string&)> done) {
        held = [&printer, &printsEnded, html, path, replace, done] {
            launchPdfRender(*printer, html, path, replace, [&printsEnded, done](bool ok, const std::string& written) {
                ++printsEnded;
                done(ok, written);
            });
        };
    });
    bindDashboard(h.engine(), shell, host);
    const std::string page = mainPageHtml(StartWindow::dashboard, false);
    h.loader().setPage(page);
    ASSERT_TRUE(h.loadPage(page));
    ASSERT_TRUE(h.waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')"));
    ASSERT_TRUE(h.evalAwait("(() => { const s = document.querySelector('[data-control=period]'); s.value = 'all';"
                            " s.dispatchEvent(new Event('change')); return true; })()"));
    ASSERT_TRUE(h.waitFor("document.querySelector('[data-control=period]')?.value === 'all'"));
    const std::string window = testing::waitForOutput({"xdotool", "search", "--onlyvisible", "--name", "^QUORVELIN DDD$"},
                                                      kWindowWaitMs);
    ASSERT_FALSE(window.empty());
    const std::string question = "document.querySelector('dialog[data-dialog=close-running]')";
    // A print, then the window's close as a user closes it.
    const auto printAndClose = [&] {
        held = nullptr;
        ASSERT_TRUE(h.click("[data-action=print]"));
        ASSERT_TRUE(h.engine().pumpUntil([&] { return held != nullptr; }, testing::kPageWaitMs));
        platform::runAndCapture({"xdotool", "windowfocus", "--sync", window.substr(0, window.find('\n')), "key", "ctrl+w"});
        ASSERT_TRUE(h.waitFor("!!" + question));
        EXPECT_EQ(h.evalString(question + ".querySelector('[data-field=close-job]').textContent").value_or(""),
                  "Der Bericht wird noch als PDF gespeichert.");
        EXPECT_EQ(h.evalString("document.activeElement.dataset.action").value_or(""), "dialog-continue");
    };

    printAndClose();
    ASSERT_TRUE(h.evalAwait("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))"));
    EXPECT_TRUE(std::filesystem::exists(shot("window-close-during-print.png")));
    ASSERT_TRUE(h.click("[data-action=dialog-continue]"));
    ASSERT_TRUE(h.waitFor("!" + question));
    EXPECT_TRUE(h.engine().running());
    held();
    ASSERT_TRUE(h.waitFor("!!document.querySelector('[data-banner=saved]')", 2 * testing::kPageWaitMs));
    const std::string pdf = h.evalString("document.querySelector('[data-field=saved-path]').textContent").value_or("");
    const std::string info = platform::runAndCapture({"pdfinfo", pdf}).output;
    int pages = 0;
    const std::size_t at = info.find("Pages:");
    if (at != std::string::npos) pages = std::atoi(info.c_str() + at + 6);
    EXPECT_GE(pages, 10) << info;
    const auto whole = namesIn(reports);
    // The close is no longer held once the print has ended.
    EXPECT_EQ(h.evalAwait("(() => { const e = new Event('beforeunload', { cancelable: true });"
                          " dispatchEvent(e); return e.defaultPrevented; })()").value_or(""),
              "false");

    // A print that ends while its question is up: the question goes with it (it would say the
    // report is still being written), the window stays, and the PDF is there.
    printAndClose();
    held();
    ASSERT_TRUE(h.waitFor("!" + question, 2 * testing::kPageWaitMs));
    EXPECT_TRUE(h.engine().running());
    ASSERT_TRUE(h.waitFor("!!document.querySelector('[data-banner=saved]') && document.querySelector("
                          "'[data-field=saved-path]').textContent !== " + jsonString(pdf), 2 * testing::kPageWaitMs));
    EXPECT_EQ(namesIn(reports).size(), 2 * whole.size()) << "a second PDF with its sources, as the first";
    const auto twice = namesIn(reports);

    // Once more, now quitting: the program ends as it ends after a close, its print browser in
    // the middle of the job (the job goes on only through the window's loop, which has ended).
    printAndClose();
    ASSERT_TRUE(h.click("[data-action=dialog-quit]"));
    ASSERT_TRUE(h.engine().pumpUntil([&] { return !h.engine().running(); }, testing::kPageWaitMs));
    held();
    shutDownDashboard(shell, {});
    host.setPdfPrinter(nullptr);
    printer.reset();
    host.setEngine(nullptr);
    EXPECT_EQ(printsEnded, 2) << "the second and third prints ended";
    EXPECT_EQ(namesIn(reports), twice);
    archive::setFileArchiveFolder({});
}

// The screen's area below the element (where the browser shows its bubble) as an ImageMagick
// crop geometry; empty when it cannot be found. The page fills the window, as
// NothingShowsAboveThePageAndDatesFollowItsLanguage shows.
std::string belowOnScreen(testing::PageHarness& h, const std::string& element) {
    const std::string window =
        testing::waitForOutput({"xdotool", "search", "--onlyvisible", "--name", "^QUORVELIN DDD$"}, kWindowWaitMs);
    if (window.empty()) return {};
    const std::string geometry = platform::runAndCapture(
        {"xdotool", "getwindowgeometry", "--shell", window.substr(0, window.find('\n'))}).output;
    int x = 0, y = 0;
    const std::size_t atX = geometry.find("X="), atY = geometry.find("Y=");
    if (atX == std::string::npos || atY == std::string::npos) return {};
    x = std::atoi(geometry.c_str() + atX + 2);
    y = std::atoi(geometry.c_str() + atY + 2);
    const auto rect = h.evalString("(() => { const r = " + element + ".getBoundingClientRect();"
                                   " return Math.round(r.left) + ' ' + Math.round(r.bottom); })()");
    int left = 0, bottom = 0;
    if (!rect || std::sscanf(rect->c_str(), "%d %d", &left, &bottom) != 2) return {};
    return "360x80+" + std::to_string(x + left) + "+" + std::to_string(y + bottom);
}

// The browser's own messages follow the page's language: a half-typed date in the finder's day
// field is refused in the window's language (the browser's language set at its start, as the
// program starts it), and the field keeps that language's date format. The refusal's bubble is
// kept as a screenshot.
TEST_F(WindowTest, TheBrowsersOwnMessagesFollowThePageLanguage) {
    struct Case {
        const char* lang;
        const char* message;
        const char* day;
    } cases[] = {{"de", "Gib einen gültigen Wert ein.", "28.04.2023"}, {"en", "Please enter a valid value.", "04/28/2023"}};
    for (const Case& c : cases) {
        AppSettings settings;
        settings.langChosen = true;
        settings.uiLang = c.lang;
        settings.scanWholeDisk = false;
        ASSERT_TRUE(saveSettings(settings));
        testing::PageHarness h(false, testing::PageHarness::Launch::asProgram);
        ASSERT_TRUE(h.started()) << h.startDetail();
        LinuxShellHost host;
        host.setEngine(&h.engine());
        FinderRuntime runtime;
        bindFinder(h.engine(), runtime, host);
        const std::string page = mainPageHtml(StartWindow::finder, false);
        h.loader().setPage(page);
        ASSERT_TRUE(h.loadPage(page));
        ASSERT_TRUE(h.waitFor("document.documentElement.dataset.ready === 'finder'"));
        const std::string field = "document.querySelector('[data-field=date]')";
        ASSERT_TRUE(h.click("[data-field=date]"));
        for (const char* digit : {"1", "2"}) {
            ASSERT_TRUE(h.command("Input.dispatchKeyEvent",
                                  std::string("{\"type\":\"keyDown\",\"key\":\"") + digit + "\",\"text\":\"" + digit + "\"}"));
            ASSERT_TRUE(h.command("Input.dispatchKeyEvent", std::string("{\"type\":\"keyUp\",\"key\":\"") + digit + "\"}"));
        }
        ASSERT_TRUE(h.waitFor(field + ".validity.badInput")) << c.lang;
        const std::string message = h.evalString(field + ".validationMessage").value_or("");
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.lang << ": " << message;
        // The bubble as the user sees it, once the place below the field has changed and then
        // stands still (the bubble fades in; the rest of the page may move meanwhile).
        const std::string below = belowOnScreen(h, field);
        ASSERT_FALSE(below.empty());
        const std::string crop = (dir.path() / "below.png").string();
        const auto belowNow = [&] {
            platform::runAndCapture({"import", "-window", "root", "-crop", below, crop});
            return testing::fileText(crop);
        };
        const std::string before = belowNow();
        ASSERT_TRUE(h.evalAwait(field + ".reportValidity() || 1"));
        std::string last;
        EXPECT_TRUE(testing::waitUntil([&] {
            const std::string now = belowNow();
            const bool settled = now != before && now == last;
            last = now;
            return settled;
        })) << c.lang;
        EXPECT_TRUE(std::filesystem::exists(shot(std::string("window-date-refused-") + c.lang + ".png")));
        // A whole date shows in the page language's format.
        ASSERT_TRUE(h.evalAwait("(() => { const f = " + field + "; f.value = '2023-04-28'; return true; })()"));
        EXPECT_EQ(h.drawnText("[data-field=date]"), c.day) << c.lang;
        stopFinder(runtime);
        host.setEngine(nullptr);
    }
}

// The window's browser keeps the language it started with; after the page's language changed
// while the window is open, a half-typed date is refused in the new language all the same (here
// in the attestation form's "employed since" field of a window started in English).
TEST_F(WindowTest, AfterALanguageChangeADateIsRefusedInTheNewLanguage) {
    namespace fs = std::filesystem;
    archive::setFileArchiveFolder({});
    ScopedEnv home("HOME", (dir.path() / "home").string());
    const fs::path card = dir.path() / "karten" / "Muster Anna.ddd";
    testing::SyntheticDriver driver;
    driver.start = testing::utc(2024, 1, 1);
    testing::writeFileBytes(card, testing::syntheticDriverCard(driver));
    AppSettings settings;
    settings.scanWholeDisk = false;
    settings.cardRoots = {card.parent_path().string()};
    settings.onboardingDone = true;
    settings.langChosen = true;
    settings.tosVersion = 1;
    settings.companyCountry = "DE";
    settings.uiLang = "en";
    ASSERT_TRUE(saveSettings(settings));
    testing::PageHarness h(false, testing::PageHarness::Launch::asProgram);
    ASSERT_TRUE(h.started()) << h.startDetail();
    ShellState shell;
    shell.startupFile = card.string();
    LinuxShellHost host;
    host.setEngine(&h.engine());
    bindDashboard(h.engine(), shell, host);
    const std::string page = mainPageHtml(StartWindow::dashboard, false);
    h.loader().setPage(page);
    ASSERT_TRUE(h.loadPage(page));
    ASSERT_TRUE(h.waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')"));
    EXPECT_EQ(h.evalString("navigator.language").value_or(""), "en-US");
    ASSERT_TRUE(h.click("[data-nav=settings]"));
    ASSERT_TRUE(h.waitFor("!!document.querySelector('#set-lang')"));
    ASSERT_TRUE(h.evalAwait("(() => { const s = document.querySelector('#set-lang'); s.value = 'de';"
                            " s.dispatchEvent(new Event('change')); return true; })()"));
    ASSERT_TRUE(h.waitFor("document.documentElement.lang === 'de'"));
    ASSERT_TRUE(h.click("[data-nav=driver]"));
    ASSERT_TRUE(h.click("[data-action=form]"));
    ASSERT_TRUE(h.waitFor("!!document.querySelector('dialog[data-dialog=form][open]')"));
    const std::string field = "document.querySelector('[data-field=form-since]')";
    ASSERT_TRUE(h.click("[data-field=form-since]"));
    for (const char* digit : {"1", "2"}) {
        ASSERT_TRUE(h.command("Input.dispatchKeyEvent",
                              std::string("{\"type\":\"keyDown\",\"key\":\"") + digit + "\",\"text\":\"" + digit + "\"}"));
        ASSERT_TRUE(h.command("Input.dispatchKeyEvent", std::string("{\"type\":\"keyUp\",\"key\":\"") + digit + "\"}"));
    }
    ASSERT_TRUE(h.waitFor(field + ".validity.badInput"));
    // "Write" as a user would: the form is refused with the field's message.
    ASSERT_TRUE(h.click("[data-action=dialog-write]"));
    ASSERT_TRUE(h.waitFor("!!document.querySelector('dialog[data-dialog=form][open]')"));
    EXPECT_EQ(h.evalString(field + ".validationMessage").value_or(""), "Geben Sie ein vollständiges, gültiges Datum ein.");
    ASSERT_TRUE(h.evalAwait("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))"));
    EXPECT_TRUE(std::filesystem::exists(shot("window-date-refused-after-change.png")));
    shutDownDashboard(shell, {});
    host.setEngine(nullptr);
    archive::setFileArchiveFolder({});
}

}  // namespace
}  // namespace ddd::app
