// The page functions of both windows: the tables, and the real pages calling them.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/CommandLine.h"
#include "ddd/app/finder/FinderRuntime.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/bindings/QuickCalls.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/engine/Engine.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// Works for both row tables because it needs only a name member. The names keep the table's order,
// so an index into the result is also an index into the rows; the position checks and the finder
// lookup below depend on that.
template <class Rows>
std::vector<std::string> namesOf(const Rows& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.emplace_back(row.name);
    return names;
}

TEST(BindingTables, NamesKindsAndOrder) {
    const auto dashboard = dashboardRows();
    // Fatal on purpose: the spots below read up to index 92, which a shorter table would not have.
    ASSERT_EQ(dashboard.size(), 93u);
    const auto names = namesOf(dashboard);
    // A set drops repeats, so 93 names left in it means that no name is bound twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 93u);
    // Pins single positions, so a row inserted or moved ahead of one of these shows up even when
    // the total stays the same.
    const std::pair<std::size_t, const char*> spots[] = {
        {0, "tachoCheckUpdate"}, {3, "tachoPageTexts"},          {47, "tachoGetSettings"},
        {53, "tachoCopyText"},   {54, "tachoSetTheme"},           {55, "tachoGetTheme"},
        {74, "tachoSetShowCoverageGaps"}, {75, "tachoSetShowBussgeld"}, {84, "tachoQuitApp"},
        {92, "tachoRetentionCsv"}};
    for (const auto& [at, name] : spots) EXPECT_EQ(names[at], name);
    // The calls answered later; tachoSync and tachoBelehrungCheck run as jobs of their own, the
    // exports and the letter data on the document worker, "show in folder" once its helper said
    // whether it could.
    const std::set<std::string> async = {
        "tachoCheckUpdate", "tachoReadCard",        "tachoAnalyze",   "tachoSearchDdd",   "tachoSortPlan",
        "tachoSortApply",   "tachoSortApplyInPlace", "tachoSortTrashDuplicates", "tachoVehicleFinder",
        "tachoVehiclePdf",  "tachoExportAll",       "tachoSync",      "tachoSavePdf",     "tachoPrint",
        "tachoBelehrung",   "tachoBelehrungCheck",  "tachoBescheinigung",   "tachoArchiveVerify", "tachoDirectory", "tachoSetupFolders",
        "tachoFristenJson", "tachoFristenCsv",      "tachoRetentionJson", "tachoRetentionCsv",
        "tachoExportCsv",   "tachoExportXlsx",      "tachoLetterInfo",    "tachoReveal"};
    for (const DashboardRow& row : dashboard) {
        // Checks both directions: an async row absent from the set fails, and so does a listed row
        // that is of another kind.
        EXPECT_EQ(row.kind == BindingKind::async, async.count(row.name) == 1) << row.name;
    }

    const auto finder = finderRows();
    ASSERT_EQ(finder.size(), 25u);
    const auto finderNames = namesOf(finder);
    EXPECT_EQ(finderNames[0], "tf_clock");
    EXPECT_EQ(finderNames[4], "deruzOvodudLang");
    EXPECT_EQ(finderNames[5], "tachoPageTexts");
    EXPECT_EQ(finderNames[21], "tf_preset_done");
    EXPECT_EQ(finderNames[24], "tf_close");
    EXPECT_EQ(finder[24].kind, BindingKind::sync);
    for (const char* name :
         {"tf_scan", "tf_rescan", "tf_report", "tf_reveal", "tf_verify", "tf_scanned", "tf_scan_folder"}) {
        // The finder's async calls are looked up by name. The distance from begin() is then used
        // as the row index, so a name that is not found has to end the test before that
        // subtraction.
        const auto it = std::find(finderNames.begin(), finderNames.end(), name);
        ASSERT_NE(it, finderNames.end());
        EXPECT_EQ(finder[static_cast<std::size_t>(it - finderNames.begin())].kind, BindingKind::async) << name;
    }
}

// The start-up file of a command line started in another folder: once, then null.
TEST(QuickCalls, StartupFileOnce) {
    // The first word is the program's name. Both a plain path and one after --open are given, and
    // the reply below shows that the one after --open is taken.
    const CommandLine line = parseCommandLine({"brelvan", "rel/a.ddd", "--open", "rel/b.ddd"});
    ShellState shell;
    // The base folder is passed in rather than read from the process: rel/b.ddd against /X becomes
    // /X/rel/b.ddd, wherever the test itself runs.
    shell.startupFile = absolutePath(line.startupFile, "/X");
    EXPECT_EQ(startupFileReply(shell), "\"/X/rel/b.ddd\"");
    EXPECT_TRUE(shell.currentFile.empty());  // shown once its analysis is delivered
    EXPECT_EQ(startupFileReply(shell), "null");
}

TEST(QuickCalls, YearFolderTakesFourDigitsOnly) {
    testing::TempDir dir;
    // Both variables point into the temporary folder, so neither the user's own folder
    // configuration nor the real home takes part, and the folders made here land in the temporary
    // one.
    testing::ScopedEnv home("HOME", dir.path().string());
    testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string() + "/config");
    // The argument is the raw JSON array of the page's call. With no user-dirs.dirs present, the
    // year folder goes under Downloads in HOME, and the call creates it.
    EXPECT_EQ(yearFolderReply("[\"2024\"]"), "\"" + dir.path().string() + "/Downloads/Tacho Berichte 2024\"");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Downloads/Tacho Berichte 2024"));
    // Written between two calls: the second reply must follow the new entry, with $HOME expanded,
    // so the download folder cannot be remembered from the first call.
    dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
    EXPECT_EQ(yearFolderReply("[\"2025\"]"), "\"" + dir.path().string() + "/Herunterladen/Tacho Berichte 2025\"");
    for (const char* bad : {"[\"../1\"]", "[\"20245\"]", "[\"202\"]", "[\"20\\u00004\"]", "[]", "[2024]"}) {
        EXPECT_EQ(yearFolderReply(bad), "null") << bad;
    }
}

using testing::NoFinderHost;

// Runs the dashboard's calls in a real page, with settings and home in a temporary folder and the
// dialog tool replaced by a scripted answer. Each test binds what it needs itself, because some
// put their own function over one from the table before loading the page.
class DashboardPage : public ::testing::Test {
  protected:
    void SetUp() override {
        h = std::make_unique<testing::PageHarness>();
        // A skip here leaves out the test body, but TearDown still runs, so TearDown has to cope
        // with a harness that never started and a host that was never given an engine.
        if (!h->started()) GTEST_SKIP() << "no headless browser: " << h->startDetail();
        host.setEngine(&h->engine());
        // The default answer is no output and exit code 1, which the calls treat as a closed
        // dialog. A test that wants a choice made sets another answer first.
        tools.answer("zenity", "", 1);
    }
    void TearDown() override {
        // The host lets go of the engine first, since the engine goes away with the harness soon
        // after.
        host.setEngine(nullptr);
        shutDownDashboard(shell, {});
    }
    std::string reply(const std::string& call) {
        return h->evalAwait(call + ".then(JSON.stringify)").value_or("no reply");
    }

    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", dir.path().string()};
    testing::ScopedEnv home{"HOME", (dir.path() / "home").string()};
    testing::FakeTools tools;
    ShellState shell;
    NoFinderHost host;
    // Declared last and therefore destroyed first: the page functions were bound with shell and
    // host, which must outlive the engine that can call them.
    std::unique_ptr<testing::PageHarness> h;
};

TEST_F(DashboardPage, RepresentativeCallsOfEachFamily) {
    std::filesystem::create_directories(settingsFolder());
    // A settings file with a byte order mark, CRLF line ends, a repeated root and values outside
    // their range. The mark is a literal of its own because a hex escape runs on through hex
    // digits and would swallow the "ca" of cardRoot.
    dir.write("QUORVELIN DDD/settings.txt",
              "\xEF\xBB\xBF" "cardRoot=C\r\ncardRoot=C\r\nruleSet=CH_ARV1\r\ncounting=Common\r\n"
              "tosVersion=2000000\r\nretentionMonths=-5\r\nnightStartMin=1440\r\nnightBlockStart=1440\r\n");
    bindDashboard(h->engine(), shell, host);
    ASSERT_TRUE(h->loadPage("<!doctype html><p>calls</p>"));
    // Reading repairs each value by itself instead of rejecting the file: the two equal roots
    // become one, CH_ARV1 becomes eu, Common becomes law, 2000000 becomes 1000000, -5 becomes 0,
    // and 1440 becomes 1320 for the night start but -1 for the block start.
    EXPECT_EQ(h->evalAwait("tachoGetSettings().then(s => JSON.stringify([s.cardRoots, s.ruleSet, s.counting,"
                           " s.tosVersion, s.retentionMonths, s.nightStartMin, s.nightBlockStart]))"),
              "\"[[\\\"C\\\"],\\\"eu\\\",\\\"law\\\",1000000,0,1320,-1]\"");
    EXPECT_EQ(h->evalString("typeof window.tachoReadCard"), "function");
    EXPECT_EQ(h->evalString("typeof window.tachoGetSettings"), "function");
    // Key order is part of the check: these three must close the reply.
    EXPECT_EQ(h->evalAwait("tachoGetSettings().then(s => Object.keys(s).slice(-3).join())"),
              "\"clock,computerZone,clockCaption\"");
    EXPECT_EQ(h->evalAwait("tachoSetAskEachTime('1').then(s => s.askEachTime)"), "true");
    // The choice none is stored as an empty country, so the joined text starts with the comma.
    EXPECT_EQ(h->evalAwait("tachoSetCompany('none', 'utc').then(s => [s.companyCountry, s.clock.utc].join())"),
              "\",true\"");
    EXPECT_EQ(h->evalAwait("tachoSetNightRule('block', '1320,480').then(s => s.nightBlockMinutes)"), "480");
    // Country codes are matched as written: lower-case de gives an empty country and no entries
    // rather than an error.
    EXPECT_EQ(h->evalAwait("tachoNightRuleInfo('de')"), "{\"country\":\"\",\"entries\":[]}");
    // The dialog tool prints the chosen path with a newline, which must be gone before the path is
    // judged; only then is this the root folder, which is refused as too large.
    tools.answer("zenity", "/\n");
    EXPECT_EQ(h->evalAwait("tachoSetCardRoot('add').then(s => [s.cardRootStatus, s.cardRootReason, "
                           "s.cardRootTooLarge].join())"),
              "\"rejected,das Wurzelverzeichnis,true\"");
    // Back to a closed dialog, because the last answer stays in force until it is replaced.
    // Closing it counts as unchanged, not as rejected.
    tools.answer("zenity", "", 1);
    EXPECT_EQ(h->evalAwait("tachoSetCardRoot('add').then(s => s.cardRootStatus)"), "\"unchanged\"");
    const std::filesystem::path picked = dir.path() / "Karten";
    std::filesystem::create_directories(picked);
    tools.answer("zenity", picked.string() + "\n");
    // The comma expression keeps the picked path in the page for the next call and hands only ok
    // back to the test.
    EXPECT_EQ(h->evalAwait("tachoSetupPickFolder().then(r => (window.picked = r.path, r.ok))"), "true");
    // The new root is appended after C from the settings file. That exactly two roots are listed
    // also shows that neither the refused root folder nor the closed dialog left an entry.
    EXPECT_EQ(h->evalAwait("tachoSetupApply('card', window.picked, 'whole', '1').then(s => s.cardRoots.join())"),
              "\"C," + picked.string() + "\"");
    EXPECT_EQ(h->evalAwait("tachoSetupApply('vu', '/tmp').then(s => s.vuRoots.length)"), "0");
    // The stored value is already 1000000 from the repaired file, and accepting a lower number
    // does not bring it down.
    EXPECT_EQ(h->evalAwait("tachoAcceptTos('3')"), "1000000");
    EXPECT_EQ(h->evalAwait("tachoStartUpdate()"), "false");
    EXPECT_EQ(h->evalAwait("tachoSupportMail('mail', 'x')"), "false");
}

TEST_F(DashboardPage, PrintBecomesACallOfTheReportPrinter) {
    std::vector<std::string> calls;
    bool fail = false;
    bindDashboard(h->engine(), shell, host);
    // A stand-in printer in place of the table's.
    h->engine().bindAsync("tachoPrint", [&](const std::string& id, const std::string& params) {
        calls.push_back(params);
        // A status other than 0 rejects the page's promise, which is how the failing printer is
        // played.
        h->engine().resolve(id, fail ? 1 : 0, fail ? "false" : "{\"ok\":true}");
    });
    ASSERT_TRUE(h->loadPage("<!doctype html><p>print</p>"));
    // The listener is set before print() is called and removes itself after one event, so the
    // script can be run again. It reports the name, the month and the saved result as they stand
    // once printing is over.
    const std::string print =
        "new Promise(done => { window.saved = null; window.__onBerichtSaved = r => window.saved = r;"
        " window.addEventListener('afterprint', () => done([window.__berichtName, window.__berichtMonth,"
        " JSON.stringify(window.saved)].join('|')), {once: true}); window.__berichtName = 'X'; window.print(); })";
    // The two empty fields show that name and month have been cleared by then, although the name
    // was X at the call; the third is the printer's reply, passed on to __onBerichtSaved.
    EXPECT_EQ(h->evalAwait(print), "\"||{\\\"ok\\\":true}\"");
    ASSERT_EQ(calls.size(), 1u);
    // The month was never set and arrives as an empty string, so the printer gets two arguments in
    // any case.
    EXPECT_EQ(calls[0], "[\"X\",\"\"]");
    fail = true;
    // After a rejected call afterprint still fires, so the page is not left waiting, but
    // __onBerichtSaved is not called and saved stays null.
    EXPECT_EQ(h->evalAwait(print), "\"||null\"");
    EXPECT_EQ(calls.size(), 2u);
    // With the function gone, print() must still end in afterprint; the count below stays at 2.
    // The trailing 1 gives the evaluation a plain value to return.
    EXPECT_EQ(h->evalAwait("(window.tachoPrint = undefined, 1)"), "1");
    EXPECT_EQ(h->evalAwait(print), "\"||null\"");
    EXPECT_EQ(calls.size(), 2u);
}

// Every synchronous call answers odd arguments with JSON: each gets a few shapes every reader
// must survive (none, numbers and objects, lone surrogates and NUL bytes); the calls that read
// their arguments also get the shapes of their own family, with one large string each. Quitting
// comes last.
TEST_F(DashboardPage, OddArgumentsAlwaysGiveJson) {
    bindDashboard(h->engine(), shell, host);
    ASSERT_TRUE(h->loadPage("<!doctype html><p>odd</p>"));
    std::string names = "[";
    for (const DashboardRow& row : dashboardRows()) {
        const std::string name = row.name;
        // Leaves out the async calls, rows without a function, and quitting, which would end the
        // loop in the middle of the list.
        if (row.kind != BindingKind::sync || !row.filled() || name == "tachoQuitApp") continue;
        if (name.rfind("tachoExport", 0) == 0 || name.rfind("tachoVehicle", 0) == 0) continue;  // need an analysis
        names += (names.size() > 1 ? ",\"" : "\"") + name + "\"";
    }
    names += "]";
    // name: the argument arrays of its family; B is a 1 MiB string, S a 64 KiB one for the calls
    // that store free text (a settings.txt of megabytes would slow every later call).
    const std::pair<const char*, const char*> own[] = {
        {"tachoSetCardRoot", "[['clear'], ['remove', B]]"},
        {"tachoSetupApply", "[['card', '/', 'whole', '1'], ['vu', B, 'whole', '1']]"},
        {"tachoSetNightRule", "[['block', '1,1'], ['listAdd', B]]"},
        {"tachoNightRuleInfo", "[['DE'], [B]]"},
        {"tachoSetCompany", "[['DE', B]]"},
        {"tachoSetBelehrung", "[['text', 'de', S]]"},
        {"tachoSetLetterLanguage", "[['c', B, S]]"},
        {"tachoKeepFormChoice", "[['c', 'since', B]]"},
        {"tachoSetBussgeld", "[['rates', S]]"},
        {"tachoMarkFxSeen", "[[B]]"},
        {"tachoSetUiLang", "[[B]]"},
        {"tachoSetDismissedUpdateVersion", "[[S]]"},
        {"tachoAcceptTos", "[['99999999999999'], ['-3']]"},
        {"tachoSetNightWindow", "[['1440', '-1']]"},
        {"tachoYearFolder", "[['2024'], ['20\\u00004']]"},
        {"tachoOpenDownload", "[[B]]"},
        {"tachoSupportMail", "[[B, 'x', 'y']]"},
        {"tachoCopyText", "[[B]]"},
        {"tachoReveal", "[[B]]"},
        {"tachoBelehrungDefaults", "[[B]]"},
    };
    // Joined as JavaScript source, not JSON: B and S inside the shapes are variables of the
    // script, so the large strings are made in the page and do not swell the script text.
    std::string table = "{";
    for (const auto& [name, shapes] : own) table += std::string(table.size() > 1 ? "," : "") + name + ": " + shapes;
    table += "}";
    // Each name gets the three common argument lists and then its own, so tachoSetCardRoot is
    // called five times. Failures are collected with their names instead of stopping at the first,
    // and a single run reports them together.
    const std::string script =
        "(async () => { const B = 'x'.repeat(1 << 20), S = 'x'.repeat(1 << 16); const own = " + table + ";"
        " const common = [[], [5, {a: 1}, null, true], ['\\ud800x', 'a\\u0000b', '\\udfff']];"
        " const failures = []; for (const name of " + names + ") for (const args of common.concat(own[name] || [])) {"
        " try { const r = await window[name](...args); JSON.stringify(r); }"
        " catch (e) { failures.push(name + ' ' + String(e)); } } return failures.join('; '); })()";
    // An empty list of failures arrives as the JSON text of an empty string. The wait is doubled
    // because one evaluation covers all these calls.
    EXPECT_EQ(h->evalAwait(script, 2 * testing::kPageWaitMs), "\"\"");
    // Quitting ends the loop: the page's call is not answered any more, the program closes.
    h->evalAwait("tachoQuitApp()", testing::kPageWaitMs);
    // The result of the quitting call is ignored, as it may never come; the stopped loop is what
    // proves that it worked.
    EXPECT_FALSE(h->engine().running());
}

TEST_F(DashboardPage, LanguageOfTheStartStepIsStoredAndKept) {
    bindDashboard(h->engine(), shell, host);
    // The settings folder is new and no language has been chosen, so the page begins with the
    // picker.
    ASSERT_TRUE(h->loadPage(mainPageHtml(StartWindow::dashboard, false)));
    ASSERT_TRUE(h->waitFor("document.documentElement.dataset.ready === 'picker'"));
    ASSERT_TRUE(h->click("button.lang[lang=fr]"));
    // The start step's "app" lasts only until the dashboard has booted: the test waits for what
    // follows it.
    ASSERT_TRUE(h->waitFor("document.documentElement.dataset.ready === 'dashboard'"));
    // Polls the stored settings while the loop runs, since the page reaching the dashboard does
    // not by itself prove that the choice has been written.
    ASSERT_TRUE(h->engine().pumpUntil([] { return loadSettings().langChosen; }, testing::kPageWaitMs));
    EXPECT_EQ(loadSettings().uiLang, "fr");
    // The second load gets no click: it can reach the dashboard only if the stored choice makes it
    // pass over the picker.
    ASSERT_TRUE(h->loadPage(mainPageHtml(StartWindow::dashboard, false)));
    ASSERT_TRUE(h->waitFor("document.documentElement.dataset.ready === 'dashboard'"));
    EXPECT_EQ(h->evalString("document.documentElement.lang"), "fr");
}

TEST(FinderPage, PageObjectCallsItsFunctionsWithTheirArguments) {
    testing::TempDir dir;
    testing::ScopedEnv appData("APPDATA", dir.path().string());
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    LinuxShellHost host;
    FinderRuntime runtime;
    // Stops the finder on every way out, including a failed ASSERT that returns early. Declared
    // after the harness and the runtime, it is destroyed before both, while they can still be
    // used.
    struct Stop {
        FinderRuntime& runtime;
        ~Stop() { stopFinder(runtime); }
    } stop{runtime};
    bindFinder(h.engine(), runtime, host);
    ASSERT_TRUE(h.loadPage("<!doctype html><p>finder</p>"));
    EXPECT_EQ(h.evalAwait("Object.keys(window.DeruzOvodud).length"), "19");
    EXPECT_EQ(h.evalAwait("deruzOvodudLang()"), "\"de\"");
    EXPECT_EQ(h.evalAwait("DeruzOvodud.clock().then(c => typeof c.utc)"), "\"boolean\"");
    // Page-side stand-ins for the finder's own functions record what reaches them.
    const std::string script =
        "(() => { const seen = []; for (const f of ['tf_stats','tf_options','tf_query','tf_scan','tf_rescan',"
        "'tf_report','tf_speed','tf_reveal','tf_title','tf_preset','tf_scanned','tf_preset_done',"
        "'tf_start_scanning','tf_progress','tf_verify','tf_verify_reset','tf_offered','tf_scan_folder'])"
        " window[f] = (...a) => { seen.push(f + JSON.stringify(a)); return a; };"
        " const d = window.DeruzOvodud; d.stats(); d.options(); d.query({q: 1}); d.scan(); d.rescan();"
        " d.report('r'); d.speed('s'); d.reveal('/f'); d.title('t'); d.preset(); d.scanned(); d.presetDone(3);"
        " d.startScanning(); d.progress(); d.verify('v'); d.verifyReset(); d.offered(); d.scanFolder('/o');"
        " return seen.join(' '); })()";
    EXPECT_EQ(h.evalAwait(script),
              "\"tf_stats[] tf_options[] tf_query[{\\\"q\\\":1}] tf_scan[] tf_rescan[] tf_report[\\\"r\\\"] "
              "tf_speed[\\\"s\\\"] tf_reveal[\\\"/f\\\"] tf_title[\\\"t\\\"] tf_preset[] tf_scanned[] "
              "tf_preset_done[3] tf_start_scanning[] tf_progress[] tf_verify[\\\"v\\\"] tf_verify_reset[] tf_offered[] "
              "tf_scan_folder[\\\"/o\\\"]\"");
}

}  // namespace
}  // namespace ddd::app
