// The vehicle, fleet and tools views in the real engine with the program's own functions, over
// synthetic card and vehicle-unit downloads in a temporary tree, driven as a user would: click,
// then wait for the view's state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <filesystem>
#include <variant>
#include <string>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/print/ReportCache.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/Pages.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "ddd/platform/Trash.h"
#include "ddd/report/export/BatchFiles.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/JsonRead.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Patterns.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "tests/vehicle/VehicleFixtures.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using namespace vehicle::fixtures;

std::string text(const testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One download of the vehicle: `days` days from `first`, each with a card session, an hour
// driven without a card, a fault, an overspeeding and a minute of speed.
std::string vehicleDownload(std::uint32_t first, int days, std::uint32_t odometer) {
    VuSpec spec{.vin = "WDB1234567890ABCD", .nation = 0x0D, .plate = "B-XY 123"};
    VuEventsSpec events;
    for (int i = 0; i < days; ++i) {
        const std::uint32_t day = first + static_cast<std::uint32_t>(i) * 86400;
        const std::uint32_t km = odometer + static_cast<std::uint32_t>(i) * 300;
        spec.days.push_back({.date = day, .odometerMidnight = km,
                             .cardIw = {card("Muster", "DF00000123456789", day + 6 * 3600, day + 14 * 3600, km, km + 200)},
                             .activityWords = {change(0, 0, kRest, false), change(5, 0, kDriving, false), change(6, 0, kDriving),
                                               change(14, 0, kRest), change(15, 0, kDriving, false), change(16, 0, kRest, false)}});
        events.faults.push_back({.type = 0x31, .purpose = 1, .begin = day + 7 * 3600, .end = day + 7 * 3600 + 600});
        events.overspeeds.push_back({.begin = day + 9 * 3600, .end = day + 9 * 3600 + 120, .maxSpeed = 97, .averageSpeed = 91});
        spec.speed.push_back({testing::vuSpeedMinute(day + 9 * 3600, 95)});
    }
    events.lastControlTime = first;
    events.firstOverspeedSince = first + 9 * 3600;
    events.overspeedCountSince = static_cast<std::uint8_t>(days);
    spec.events = events;
    spec.currentTime = first + static_cast<std::uint32_t>(days) * 86400 + 600;
    spec.lastDownloadTime = spec.currentTime;
    return text(testing::writeVuGen1(spec));
}

std::string driverDownload(const std::string& surname, const std::string& number) {
    testing::DriverCardSpec spec;
    spec.identification.surname = surname;
    spec.identification.firstNames = "Anna";
    spec.identification.cardNumber = number;
    return text(testing::driverCardDownload(spec));
}

using TestHost = testing::NoFinderHost;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t filesBelow(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file() ? 1 : 0;
    return n;
}

class FleetViewsPage : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "settings").string()};
    testing::ScopedEnv home{"HOME", (temp.path() / "home").string()};
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", (temp.path() / "home" / ".local" / "share").string()};
    testing::PageHarness page;
    testing::FakeTools tools;
    ShellState shell;
    TestHost host;
    std::unique_ptr<PdfRenderer> printer;

    fs::path cards() const { return temp.path() / "karten"; }
    fs::path units() const { return temp.path() / "fahrzeuge"; }
    fs::path out() const { return temp.path() / "ausgabe"; }

    void SetUp() override {
        archive::setFileArchiveFolder({});
        fs::create_directories(temp.path() / "home");
        fs::create_directories(out());
        temp.write("karten/muster.ddd", driverDownload("Muster", "DF00000123456789"));
        temp.write("karten/beispiel.ddd", driverDownload("Beispiel", "DF00000987654321"));
        temp.write("fahrzeuge/a.ddd", vehicleDownload(utc(2024, 3, 4), 2, 1000));
        temp.write("fahrzeuge/b.ddd", vehicleDownload(utc(2024, 4, 8), 2, 5000));
        temp.write("fahrzeuge/c.ddd", vehicleDownload(utc(2024, 5, 13), 1, 9000));
        configure([](AppSettings&) {});
        tools.answer("zenity", "", 1);
    }
    void TearDown() override {
        host.setEngine(nullptr);
        shutDownDashboard(shell, {});
        printer.reset();
        archive::setFileArchiveFolder({});
    }
    void configure(const std::function<void(AppSettings&)>& change) {
        AppSettings settings;
        settings.cardRoots = {cards().string()};
        settings.vuRoots = {units().string()};
        settings.onboardingDone = true;
        settings.langChosen = true;
        settings.uiLang = "de";
        settings.scanWholeDisk = false;
        change(settings);
        fs::create_directories(settingsFolder());
        ASSERT_TRUE(saveSettings(settings));
    }
    // Folder dialogs answered by their title: the first title word that the text contains.
    void folderAnswers(const std::vector<std::pair<std::string, fs::path>>& answers) {
        std::string script = "#!/bin/sh\nargs=\"$*\"\necho \"$args\" >> '" + (tools.folder() / "zenity.titles").string() + "'\n";
        for (const auto& [word, folder] : answers)
            script += "case \"$args\" in *'" + word + "'*) echo '" + folder.string() + "'; exit 0;; esac\n";
        script += "exit 1\n";
        const fs::path zenity = tools.folder() / "zenity";
        std::ofstream(zenity, std::ios::trunc) << script;
        fs::permissions(zenity, fs::perms::owner_all);
    }

    void bindAll() {
        host.setEngine(&page.engine());
        engine::Engine* e = &page.engine();
        printer = std::make_unique<PdfRenderer>([e](std::function<void()> task) { e->dispatch(std::move(task)); });
        host.setPdfPrinter([this](const std::string& html, const std::string& path, bool replace,
                                  std::function<void(bool, const std::string&)> done) {
            launchPdfRender(*printer, html, path, replace, std::move(done));
        });
        bindDashboard(page.engine(), shell, host);
    }

    bool open(const std::string& language = "de") {
        bindAll();
        StartPageValues values{language, themeAttribute("light"), true, false};
        return page.loadPage(fillStartPage(startPageTemplate(), startTextTable(), values)) &&
               page.waitFor("document.documentElement.dataset.ready === 'dashboard'");
    }
    bool waitView(const std::string& view, const std::string& state) {
        return page.waitFor("!!document.querySelector('[data-view=" + view + "][data-state=" + state + "]')");
    }
    ::testing::AssertionResult waitPart(const std::string& part, const std::string& state) {
        if (page.waitFor("!!document.querySelector('[data-part=" + part + "][data-state=" + state + "]')"))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "part " << part << " is "
               << textOf("document.querySelector('[data-part=" + part + "]')?.dataset.state ?? 'not shown'");
    }
    std::string value(const std::string& expression) { return page.evalAwait(expression).value_or("<none>"); }
    std::string textOf(const std::string& expression) { return page.evalString(expression).value_or("<none>"); }
    int number(const std::string& expression) { return std::atoi(value(expression).c_str()); }
    int count(const std::string& selector) { return number("document.querySelectorAll(\"" + selector + "\").length"); }
    // Clicks the primary button of the open dialog.
    bool confirm() {
        return page.waitFor("!!document.querySelector('dialog[open] [data-action=dialog-go]')") &&
               page.click("dialog[open] [data-action=dialog-go]");
    }
    // Opens the window, sorts the chosen source into the chosen target and asks to put the
    // duplicates it found into the Trash.
    ::testing::AssertionResult sortThenOfferTrash() {
        if (!open() || !page.click("[data-nav=tools]") || !page.click("[data-action=sort-source]"))
            return ::testing::AssertionFailure() << "the tools view did not open";
        if (auto planned = waitPart("sortPlan", "ready"); !planned) return planned;
        if (!page.click("[data-action=sort-apply]") || !confirm())
            return ::testing::AssertionFailure() << "the sort was not confirmed";
        if (auto ran = waitPart("sortRun", "ready"); !ran) return ran;
        if (!page.click("[data-action=sort-trash]")) return ::testing::AssertionFailure() << "no Trash offer";
        return ::testing::AssertionSuccess();
    }

    // The download search of the fleet view, run until it is ready.
    ::testing::AssertionResult searchDrivers() {
        if (!page.click("[data-nav=fleet]") || !page.click("[data-tab=search]") ||
            !page.click("[data-action=search-start]"))
            return ::testing::AssertionFailure() << "the search did not start";
        return waitPart("search", "ready");
    }

    // Screenshots of the view in both themes at 1024 pixels when DDD_PAGE_SHOTS names a folder.
    void shots(const std::string& name) {
        const char* folder = std::getenv("DDD_PAGE_SHOTS");
        if (folder == nullptr || *folder == '\0') return;
        const int height = std::max(768, number("Math.ceil(document.querySelector('.main').scrollHeight + 80)"));
        page.command("Emulation.setDeviceMetricsOverride",
                                  "{\"width\":1024,\"height\":" + std::to_string(std::min(height, 6000)) +
                                      ",\"deviceScaleFactor\":1,\"mobile\":false}");
        for (const char* theme : {"light", "dark"}) {
            value(std::string("document.documentElement.dataset.theme='") + theme + "'");
            page.pump(150);
            page.screenshot(std::string(folder) + "/" + name + "-" + theme + ".png");
        }
        value("document.documentElement.dataset.theme='light'");
    }
};

TEST_F(FleetViewsPage, VehicleFromTheDirectoryWithItsListsMonthsAndDocuments) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    // A vehicle folder that is gone: the vehicle's search says it fell short.
    configure([&](AppSettings& s) { s.vuRoots.push_back((temp.path() / "weg").string()); });
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(page.click("[data-tab=directory]"));
    ASSERT_TRUE(page.click("[data-action=directory-start]"));
    ASSERT_TRUE(waitPart("directory", "ready"));
    EXPECT_EQ(count("[data-table=dir-drivers] tbody tr"), 2);
    // The card knows a vehicle of its own, without any vehicle-unit download.
    EXPECT_EQ(count("[data-table=dir-vehicles] tbody tr"), 2);
    EXPECT_EQ(textOf("document.querySelector('[data-tile=drivers] .tile-value').textContent"), "2");
    shots("fleet-directory");

    // The open is held back as a long search would hold it: the search's counts show meanwhile.
    ASSERT_EQ(value("(() => { const real = window.tachoAnalyze; window.tachoAnalyze = (p) => new Promise((done) => {"
                    " window.__finishOpen = () => { window.tachoAnalyze = real; real(p).then(done); }; }); return true; })()"),
              "true");
    ASSERT_TRUE(page.click("[data-table=dir-vehicles] tr[data-plate='B-XY 123']"));
    ASSERT_TRUE(waitView("vehicle", "busy"));
    value("(__openProgress({phase:'walk',folders:4,files:12,tacho:9,read:0,toRead:0}),1)");
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=open-progress]')"));
    EXPECT_EQ(textOf("document.querySelector('[data-banner=open-progress]').textContent"),
              "Weitere Downloads: 4 Ordner, 9 Tachodateien");
    shots("vehicle-opening");
    value("(__finishOpen(),1)");
    ASSERT_TRUE(waitView("vehicle", "ready"));
    EXPECT_EQ(textOf("document.querySelector('[data-field=plate]').textContent"), "B-XY 123");
    EXPECT_EQ(textOf("document.querySelector('[data-field=downloads]').textContent"), "3");
    EXPECT_EQ(count("[data-banner=search]"), 1);
    // The signature badge shows its whole text (the finder window's fixed-width badges stay there).
    EXPECT_EQ(value("(() => { const b = document.querySelector('.vehicle-head [data-badge]');"
                    " return !!b && b.scrollWidth <= b.clientWidth; })()"),
              "true");
    // Rows as the counters say: sessions, log and speed days; the no-card rows of kind 0.
    const auto rowsMatchCounts = [&] {
        const int tile = number("+document.querySelector('[data-tile=sessions] .tile-value').textContent");
        EXPECT_EQ(count("[data-table=sessions] tbody tr"), tile);
        EXPECT_EQ(count("[data-table=log] tbody tr"), number("+document.querySelector('[data-tile=log] .tile-value').textContent"));
        EXPECT_EQ(count("[data-table=speed] tbody tr"), number("+document.querySelector('[data-tile=speedDays] .tile-value').textContent"));
        EXPECT_EQ(count("[data-table=noCard] tbody tr[data-kind='0']"), number("+document.querySelector('[data-tile=noCard] .tile-value').textContent"));
        return tile;
    };
    EXPECT_EQ(rowsMatchCounts(), 5);
    EXPECT_GT(count("[data-table=odometer] tr.gap"), 0);
    shots("vehicle");

    // The month choice asks the program for that month.
    ASSERT_TRUE(value("(() => { const s = document.querySelector('[data-control=month]'); s.value = '04.2024';"
                      " s.dispatchEvent(new Event('change')); return true; })()") == "true");
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-control=month]').value === '04.2024' &&"
                             " document.querySelector('[data-view=vehicle]').dataset.state === 'ready'"));
    EXPECT_EQ(rowsMatchCounts(), 2);

    // The documents through the save dialog.
    tools.answer("zenity", (out() / "fahrzeug.xlsx").string() + "\n");
    ASSERT_TRUE(page.click("[data-action=vehicle-xlsx]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=xlsx-done]')"));
    EXPECT_EQ(fileText(out() / "fahrzeug.xlsx").substr(0, 2), "PK");
    tools.answer("zenity", (out() / "fahrzeug.pdf").string() + "\n");
    ASSERT_TRUE(page.click("[data-action=vehicle-pdf]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=pdf-done], [data-banner=error]')"));
    ASSERT_EQ(count("[data-banner=pdf-done]"), 1) << textOf("document.querySelector('[data-banner=error]').textContent");
    EXPECT_EQ(std::system(("pdfinfo '" + (out() / "fahrzeug.pdf").string() + "' > /dev/null 2>&1").c_str()), 0);
}

TEST_F(FleetViewsPage, DeadlinesAndRetentionAsTheRepliesSay) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    // Loads on opening: the office's daily question.
    ASSERT_TRUE(waitPart("deadlines", "ready"));
    const std::string statuses = "(list) => [...document.querySelectorAll(`[data-table=deadlines-${list}] tbody tr`)].map(r => r.dataset.status).join()";
    const std::string fromReply = "tachoFristenJson().then(r => [r.drivers.map(x => x.statusKey).join(), r.units.map(x => x.statusKey).join()].join('|'))";
    EXPECT_EQ(value("(" + statuses + ")('drivers') + '|' + (" + statuses + ")('units')"), value(fromReply));
    EXPECT_EQ(count("[data-table=deadlines-drivers] tbody tr"), 2);
    EXPECT_EQ(count("[data-table=deadlines-units] tbody tr"), 1);
    // The German page shows the program's disclaimer as it is: the page tables hold it.
    const std::string caveat = "(part) => document.querySelector(`[data-part=${part}] [data-part=caveat] p`).textContent";
    EXPECT_EQ(value("(" + caveat + ")('deadlines')"), value("tachoFristenJson().then(r => r.caveat)"));
    shots("fleet-deadlines");
    // A chip shows only its rows; a second click shows all again.
    const std::string first = textOf("document.querySelector('[data-table=deadlines-drivers] tbody tr').dataset.status");
    ASSERT_TRUE(page.click("[data-chip=" + first + "]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-chip=" + first + "]').getAttribute('aria-pressed') === 'true'"));
    EXPECT_EQ(count("[data-part=deadlines] tbody tr:not([data-status=" + first + "])"), 0);
    EXPECT_EQ(count("[data-part=deadlines] tbody tr"), number("tachoFristenJson().then(r => [...r.drivers, ...r.units].filter(x => x.statusKey === '" + first + "').length)"));
    ASSERT_TRUE(page.click("[data-chip=" + first + "]"));
    ASSERT_TRUE(page.waitFor("document.querySelectorAll('[data-part=deadlines] tbody tr').length === 3"));
    // The CSV through the folder dialog holds the reply's rows.
    tools.answer("zenity", out().string() + "\n");
    ASSERT_TRUE(page.click("[data-action=deadlines-csv]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=csv-done]')"));
    const fs::path csv = out() / "Fristen.csv";
    std::istringstream lines(fileText(csv));
    int rows = -1;
    for (std::string line; std::getline(lines, line);) rows += line.find_first_not_of("\r") != std::string::npos;
    EXPECT_EQ(rows, 3);

    // Retention months edited inline change keepUntil after the reload.
    ASSERT_TRUE(page.click("[data-tab=retention]"));
    ASSERT_TRUE(waitPart("retention", "ready"));
    const std::string keep = "document.querySelector('[data-table=retention-drivers] tbody tr td:nth-child(6)').textContent";
    const std::string before = textOf(keep);
    shots("fleet-retention");
    ASSERT_TRUE(value("(() => { const i = document.querySelector('#ret-months'); i.value = '1'; return !i.disabled; })()") == "true");
    ASSERT_TRUE(page.click("[data-action=apply-months]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-table=retention-drivers]') && " + keep + " !== " +
                             jsonString(before) + " && document.querySelector('[data-part=retention]').dataset.state === 'ready'"));
    EXPECT_EQ(loadSettings().retentionMonths, 1);
    // The page words the retention period itself; in German exactly as the program does.
    EXPECT_EQ(value("(" + caveat + ")('retention')"), value("tachoRetentionJson().then(r => r.caveat)"));
    EXPECT_NE(value("(" + caveat + ")('retention')").find("Frist von 1 Monat;"), std::string::npos);
    EXPECT_EQ(textOf("document.querySelector('#ret-months').value"), "1");
}

// One folder chosen for cards and units, holding both kinds and two files of neither: the
// banner counts those two once and names them.
TEST_F(FleetViewsPage, AFolderOfBothKindsCountsItsUnreadableFilesOnceAndNamesThem) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    temp.write("karten/kaputt.ddd", "not a download");
    temp.write("karten/leer.ddd", "");
    for (const auto& unit : fs::directory_iterator(units())) fs::copy(unit.path(), cards() / unit.path().filename());
    configure([&](AppSettings& s) { s.vuRoots = {cards().string()}; });
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(waitPart("deadlines", "ready"));
    const std::string banner = textOf("document.querySelector('[data-part=deadlines] [data-banner=scan]').textContent");
    EXPECT_NE(banner.find("2 Dateien nicht lesbar"), std::string::npos) << banner;
    EXPECT_EQ(banner.find("übersprungen"), std::string::npos) << banner;
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-part=deadlines] [data-field=unreadable-files] li')]"
                     ".map((li) => li.textContent.split('/').pop()).sort().join()"),
              "kaputt.ddd,leer.ddd");
    shots("fleet-unreadable-files");
}

// A folder configured for unit downloads that holds a driver card's download: the overview reads
// it, finds no vehicle in it and counts it as skipped, never as unreadable, nor names it.
TEST_F(FleetViewsPage, ACardDownloadInAUnitFolderIsSkipped) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    fs::copy(cards() / "muster.ddd", units() / "muster.ddd");
    configure([&](AppSettings& s) { s.cardRoots.clear(); });
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(waitPart("deadlines", "ready"));
    const std::string banner = textOf("document.querySelector('[data-part=deadlines] [data-banner=scan]')?.textContent ?? ''");
    EXPECT_NE(banner.find("1 Datei übersprungen"), std::string::npos) << banner;
    EXPECT_EQ(banner.find("nicht lesbar"), std::string::npos) << banner;
    EXPECT_EQ(count("[data-part=deadlines] [data-field=unreadable-files] li"), 0);
    shots("fleet-card-in-unit-folder");
}

// A card file that holds two downloads, a card download followed by bytes of no record and a unit
// file of two vehicles: the banner counts them as not evaluated, apart from the unreadable
// files, and names each with its reason; no row comes of them.
TEST_F(FleetViewsPage, FilesOfMoreThanOneDownloadAreNamedWithTheirReason) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    testing::DriverCardSpec other;
    other.gen2 = true;
    other.identification.surname = "Zweiter";
    other.identification.cardNumber = "DF00000222222222";
    const testing::Bytes second = testing::driverCardDownload(other);
    testing::writeFileBytes(cards() / "zwei.ddd", testing::concat({testing::driverCardDownload({}), second}));
    testing::writeFileBytes(cards() / "aufgefuellt.ddd", testing::concat({second, testing::Bytes(512, 0)}));
    testing::VuSpec a;
    a.vin = "WDB11111111111111";
    a.plate = "B-AB 100";
    testing::VuSpec b;
    b.vin = "WDB22222222222222";
    b.plate = "M-XY 200";
    testing::writeFileBytes(units() / "zwei-fahrzeuge.ddd", testing::concat({testing::writeVuGen1(a), testing::writeVuGen1(b)}));
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(waitPart("deadlines", "ready"));
    const std::string banner = textOf("document.querySelector('[data-part=deadlines] [data-banner=scan]').textContent");
    EXPECT_NE(banner.find("3 Dateien nicht ausgewertet"), std::string::npos) << banner;
    EXPECT_EQ(banner.find("nicht lesbar"), std::string::npos) << banner;
    EXPECT_EQ(count("[data-part=deadlines] [data-field=unreadable-files] li"), 0);
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-part=deadlines] [data-field=set-aside-files] li')]"
                     ".map((li) => li.textContent.split('/').pop()).sort().join('|')"),
              "aufgefuellt.ddd: auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet|"
              "zwei-fahrzeuge.ddd: enthält mehr als einen Download, nicht ausgewertet|"
              "zwei.ddd: enthält mehr als einen Download, nicht ausgewertet");
    const std::string rows = textOf("document.querySelector('[data-part=deadlines]').textContent");
    EXPECT_EQ(rows.find("Zweiter"), std::string::npos);
    EXPECT_EQ(rows.find("WDB22222222222222"), std::string::npos);
    shots("fleet-set-aside-files");
}

// A download changed after it was made (its check fails) beside a genuine download of its card
// or unit is named among the files not evaluated with its verdict (the rows' figures: FleetScan).
TEST_F(FleetViewsPage, AChangedDownloadBesideGenuineOnesIsNamedWithItsVerdict) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    testing::DriverCardSpec card;
    card.gen1 = false;  // the test hierarchy shows a change of a second-generation record
    card.gen2 = true;
    testing::writeFileBytes(cards() / "alt.ddd", testing::signCardDownload(testing::driverCardDownload(card)));
    card.days = testing::sampleDays(testing::kDay2024, 20);
    testing::writeFileBytes(cards() / "neu.ddd",
                            testing::flippedInText(testing::signCardDownload(testing::driverCardDownload(card)), "Authority"));
    testing::VuSpec unit = testing::testHierarchyUnit(static_cast<std::uint32_t>(testing::kDay2024));
    testing::writeFileBytes(units() / "alt.ddd", testing::signVuGen2(testing::writeVuGen2(unit)));
    unit.currentTime += 30 * 86400;
    testing::writeFileBytes(units() / "neu.ddd", testing::flippedInText(testing::signVuGen2(testing::writeVuGen2(unit)), "4711"));
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(waitPart("deadlines", "ready"));
    const std::string banner = textOf("document.querySelector('[data-part=deadlines] [data-banner=scan]').textContent");
    EXPECT_NE(banner.find("2 Dateien nicht ausgewertet"), std::string::npos) << banner;
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-part=deadlines] [data-field=set-aside-files] li')]"
                     ".map((li) => li.textContent.split('/').slice(-2).join('/')).sort().join('|')"),
              "fahrzeuge/neu.ddd: nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht ausgewertet|"
              "karten/neu.ddd: nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht ausgewertet");
    shots("fleet-changed-download");
}

// Unit files that are not one download, and a damaged copy, beside the vehicle's genuine
// downloads: the deadline overview gives the vehicle its own newest download and names the file
// of two vehicles' downloads apart; the vehicle view analyses the genuine downloads and names
// both files with their reasons.
TEST_F(FleetViewsPage, UnitFilesThatAreNotOneDownloadAreNamedBesideTheVehicle) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const std::string newest = fileText(units() / "c.ddd");
    testing::Bytes damaged(newest.begin(), newest.end());
    for (const VuBlockSpan& span : vuBlockSpans(damaged)) {
        if (span.trep != 0x02) continue;
        damaged[span.offset + 2 + 7] ^= 0x40;  // the count of card insertions: the block no longer frames
        break;
    }
    temp.write("fahrzeuge/kopie.ddd", text(damaged));
    // Another vehicle's download, cut after its first 1,000 bytes, appended to the newest one.
    const std::string other = text(testing::writeVuGen1({.vin = "VF122222222222222", .plate = "M-XY 200",
                                                          .currentTime = utc(2024, 6, 20), .lastDownloadTime = utc(2024, 6, 20),
                                                          .days = {{.date = utc(2024, 6, 19), .activityWords = {change(0, 0, kRest)}}},
                                                          .events = VuEventsSpec{}, .calibrations = 1}));
    temp.write("fahrzeuge/zwei.ddd", newest + other.substr(0, 1000));
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(waitPart("deadlines", "ready"));
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-part=deadlines] [data-field=set-aside-files] li')]"
                     ".map((li) => li.textContent.split('/').pop()).join('|')"),
              "zwei.ddd: enthält mehr als einen Download, nicht ausgewertet");
    const std::string rows = textOf("document.querySelector('[data-part=deadlines]').textContent");
    EXPECT_EQ(rows.find("VF122222222222222"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("M-XY 200"), std::string::npos) << rows;
    EXPECT_NE(rows.find("14.05.2024"), std::string::npos) << "the newest genuine download's day";
    shots("fleet-unit-file-set-aside");

    ASSERT_TRUE(page.click("[data-tab=directory]"));
    ASSERT_TRUE(page.click("[data-action=directory-start]"));
    ASSERT_TRUE(waitPart("directory", "ready"));
    ASSERT_TRUE(page.click("[data-table=dir-vehicles] tr[data-plate='B-XY 123']"));
    ASSERT_TRUE(waitView("vehicle", "ready"));
    EXPECT_EQ(textOf("document.querySelector('[data-field=downloads]').textContent"), "3");
    const std::string banner = textOf("document.querySelector('[data-banner=search]')?.textContent ?? ''");
    EXPECT_NE(banner.find("zwei.ddd: enthält mehr als einen Download, nicht ausgewertet"), std::string::npos) << banner;
    EXPECT_NE(banner.find("kopie.ddd: beschädigt, nicht ausgewertet"), std::string::npos) << banner;
    shots("vehicle-unit-files-set-aside");
}

// The export of all drivers names a driver whose downloads were read but none could be used as
// not usable, with the driver the card names, apart from the files it could not read.
TEST_F(FleetViewsPage, TheExportNamesADriverWhoseDownloadsAreAllUnusable) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 1, 1);
    testing::SyntheticDriver broken;
    broken.surname = "Kaputt";
    broken.cardNumber = "DF00000555555555";
    broken.start = utc(2024, 3, 18);
    std::vector<std::uint8_t> bytes = testing::syntheticDriverCard(broken);
    const auto split = readTlvRecords(bytes);
    for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
        // The activity record's pointers outside its buffer: read, but not usable.
        if (r.fid == 0x0504 && r.length >= 4) std::fill_n(bytes.begin() + (r.value - bytes.data()), 4, std::uint8_t{0xFF});
    }
    temp.write("fahrer/kaputt.ddd", std::string(bytes.begin(), bytes.end()));
    temp.write("fahrer/notiz.ddd", "not a download");
    folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", out()}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    ASSERT_TRUE(page.click("[data-action=export-all]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 2 * testing::kPageWaitMs));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-list=unusable]')"))
        << textOf("document.querySelector('[data-part=exportAll]').textContent");
    EXPECT_EQ(textOf("document.querySelector('[data-list=unusable] h3').textContent"), "Nicht verwendbare Dateien (1)");
    EXPECT_EQ(textOf("document.querySelector('[data-list=unusable] [data-field=driver]').textContent"),
              "Anna Kaputt DF00000555555555");
    EXPECT_NE(textOf("document.querySelector('[data-list=unusable] li').textContent").find("kaputt.ddd"), std::string::npos);
    EXPECT_EQ(textOf("document.querySelector('[data-list=skipped] h3').textContent"), "Nicht gelesene Dateien (1)");
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-list=skipped] li')].map((li) => li.textContent).join()")
                  .find("kaputt.ddd"),
              std::string::npos);
    shots("tools-export-unusable");
}

// A driver whose only downloads are set aside (cut, padded with bytes of no record, two downloads
// in one file) is named with each file and its kind's reason among the files not usable, in the
// page's language; none of them is among the files not read.
TEST_F(FleetViewsPage, TheExportNamesTheDriverOfEveryKindOfFileSetAside) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 1, 1);
    const std::string cut = driverDownload("Schnitt", "DF00000000000111");
    temp.write("fahrer/schnitt.ddd", cut.substr(0, cut.size() - 10));
    temp.write("fahrer/polster.ddd", driverDownload("Polster", "DF00000000000222") + std::string(512, '\0'));
    temp.write("fahrer/doppel.ddd", driverDownload("Doppel", "DF00000000000333") + driverDownload("Zweit", "DF00000000000333"));
    folderAnswers({{"river", drivers}, {"ear", out()}});
    configure([](AppSettings& settings) { settings.uiLang = "en"; });
    ASSERT_TRUE(open("en"));
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    ASSERT_TRUE(page.click("[data-action=export-all]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 2 * testing::kPageWaitMs));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-list=unusable]')"))
        << textOf("document.querySelector('[data-part=exportAll]').textContent");
    EXPECT_EQ(textOf("document.querySelector('[data-list=unusable] h3').textContent"), "Files not usable (3)");
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-list=unusable] li')].map((li) => [...li.children].map((s) => "
                     "s.textContent.replace(/^.*\\//, '')).join(' | ')).sort().join('\\n')"),
              "Anna Doppel DF00000000000333 | doppel.ddd | more than one download in one file\n"
              "Anna Polster DF00000000000222 | polster.ddd | download followed by bytes of no record\n"
              "Anna Schnitt DF00000000000111 | schnitt.ddd | card download cut short");
    EXPECT_EQ(count("[data-list=skipped]"), 0);
    shots("tools-export-set-aside");
}

// A driver whose folder holds, beside an older and a newer whole download, a download cut inside
// a record, one padded with bytes of no record and a file of two downloads: the search's row is
// named by the newest whole download and opens it, whatever the order of the files, and the view
// names the set-aside files.
TEST_F(FleetViewsPage, ASearchRowOpensTheNewestUsableDownload) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const auto download = [](std::int64_t shift, const char* surname) {
        testing::DriverCardSpec spec;
        spec.identification.surname = surname;
        spec.identification.firstNames = "Anna";
        spec.identification.cardNumber = "DF00000123456789";
        spec.days = testing::sampleDays(testing::kDay2024 + shift, 7);
        spec.vehicles[0].firstUse += shift;
        spec.vehicles[0].lastUse += shift;
        spec.places[0].entryTime += shift;
        spec.lastDownload += shift;
        return testing::driverCardDownload(spec);
    };
    const std::vector<std::uint8_t> newer = download(30 * 86400, "Muster");
    const std::vector<std::uint8_t> older = download(0, "Muster-Alt");
    const std::string cut(newer.begin(), newer.end() - 10);
    // Set-aside files first in every listing order the folder may give.
    for (const char* name : {"0-cut.ddd", "1-cut.ddd"}) temp.write(std::string("karten/") + name, cut);
    temp.write("karten/2-padded.ddd", text(newer) + std::string(512, '\0'));
    temp.write("karten/3-beide.ddd", text(older) + text(newer));
    temp.write("karten/muster.ddd", text(older));
    temp.write("karten/neu.ddd", text(newer));
    ASSERT_TRUE(open());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "files read" : "facts from the archive");
        ASSERT_TRUE(searchDrivers());
        EXPECT_EQ(textOf("[...document.querySelectorAll('[data-table=search-drivers] tbody tr')].map((r) => r.textContent).join('|')"),
                  "Anna MusterDF000001234567896|Anna BeispielDF000009876543211");
        ASSERT_TRUE(page.click("[data-table=search-drivers] tbody tr:first-child"));
        ASSERT_TRUE(waitView("driver", "ready"));
        EXPECT_EQ(shell.currentFile, (cards() / "neu.ddd").string());
        ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=completeness]')"));
        const std::string banner = textOf("document.querySelector('[data-banner=completeness]').textContent");
        for (const char* line : {"0-cut.ddd: abgeschnitten", "2-padded.ddd: auf den Download folgen Bytes", "3-beide.ddd: enthält mehr als einen Download"})
            EXPECT_NE(banner.find(line), std::string::npos) << banner;
        if (round == 0) shots("search-row-opens-newest-usable");
    }
}

// A folder of one file of three cards' downloads and the first card's whole download beside it:
// every row of the download search and of the directory, clicked, shows only its own driver: the
// first his analysis of his whole download (name, card and period as that download alone gives
// them), the others their name and card as their own records give them, with the file and its
// reason, and no analysis of anyone.
TEST_F(FleetViewsPage, EveryRowOfAFileOfThreeCardsOpensItsOwnDriver) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const auto download = [](const char* surname, const char* number, std::int64_t shift, std::size_t days) {
        testing::DriverCardSpec spec;
        spec.identification.surname = surname;
        spec.identification.firstNames = "Anna";
        spec.identification.cardNumber = number;
        spec.days = testing::sampleDays(testing::kDay2024 + shift, days);
        return text(testing::driverCardDownload(spec));
    };
    const std::string first = download("Erster", "DF00000000001000", 0, 7);
    temp.write("drei/Alle.ddd", first + download("Zweiter", "DF00000000002000", -40 * 86400, 3) +
                                    download("Dritter", "DF00000000003000", -90 * 86400, 12));
    temp.write("drei/Erster.ddd", first);
    temp.write("allein/Erster.ddd", first);
    const std::string alone = buildFilesReportJson({(temp.path() / "allein" / "Erster.ddd").string()});
    const auto expected = testing::parseJson(alone);
    ASSERT_TRUE(expected && (*expected)["ok"].boolean) << alone.substr(0, 300);
    configure([&](AppSettings& settings) {
        settings.cardRoots = {(temp.path() / "drei").string()};
        settings.vuRoots = {};
    });
    ASSERT_TRUE(open());
    const std::string driverShown = "document.querySelector('[data-view=driver] [data-field=driver]')?.textContent";
    const std::string panel = "document.querySelector('[data-panel=set-aside-driver]')";
    // The row clicked, the view shows its driver alone.
    const auto expectDriver = [&](const std::string& row, const std::string& name, const std::string& card) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(page.click(row));
        if (name == "Anna Erster") {
            ASSERT_TRUE(page.waitFor("document.querySelector('[data-view=driver][data-state=ready]') && " + driverShown +
                                     " === 'Anna Erster'"))
                << textOf("document.querySelector('.main').textContent");
            EXPECT_EQ(textOf("document.querySelector('[data-fact=period] dd').textContent"), (*expected)["period"].text);
            EXPECT_NE(textOf("document.querySelector('[data-section=header]').textContent").find(card), std::string::npos);
            return;
        }
        ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-view=driver][data-state=error]') && !!" + panel +
                                 " && " + panel + ".textContent.includes('" + card + "')"))
            << textOf("document.querySelector('.main').textContent");
        EXPECT_EQ(textOf(panel + ".querySelector('[data-field=driver]').textContent"),
                  "Keiner der Downloads von " + name + " " + card + " kann ausgewertet werden:");
        EXPECT_EQ(textOf(panel + ".querySelector('[data-field=set-aside-files]').textContent"),
                  "Alle.ddd: enthält mehr als einen Download, nicht ausgewertet");
        EXPECT_EQ(count("[data-view=driver] [data-section=header]"), 0) << "another driver's analysis is shown";
        EXPECT_EQ(textOf("document.querySelector('.main').textContent").find("Erster"), std::string::npos);
    };
    const std::vector<std::pair<std::string, std::string>> drivers = {
        {"Anna Dritter", "DF00000000003000"}, {"Anna Erster", "DF00000000001000"}, {"Anna Zweiter", "DF00000000002000"}};
    ASSERT_TRUE(searchDrivers());
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-table=search-drivers] tbody tr')].map((r) => r.textContent).sort().join('|')"),
              "Anna DritterDF000000000030001|Anna ErsterDF000000000010002|Anna ZweiterDF000000000020001");
    for (const auto& [name, card] : drivers) {
        const int at = number("[...document.querySelectorAll('[data-table=search-drivers] tbody tr')].findIndex((r) => r.textContent.includes('" +
                              card + "'))");
        expectDriver("[data-table=search-drivers] tbody tr:nth-child(" + std::to_string(at + 1) + ")", name, card);
        if (name == "Anna Zweiter") shots("search-row-of-a-second-card");
        ASSERT_TRUE(page.click("[data-nav=fleet]"));
        ASSERT_TRUE(waitPart("search", "ready"));
    }
    ASSERT_TRUE(page.click("[data-tab=directory]"));
    ASSERT_TRUE(page.click("[data-action=directory-start]"));
    ASSERT_TRUE(waitPart("directory", "ready"));
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-table=dir-drivers] tbody tr')].map((r) => r.dataset.card + ' ' + "
                     "r.cells[0].textContent).join('|')"),
              "DF00000000003000 Anna Dritter|DF00000000001000 Anna Erster|DF00000000002000 Anna Zweiter");
    for (const auto& [name, card] : drivers) {
        expectDriver("[data-table=dir-drivers] tbody tr[data-card='" + card + "']", name, card);
        ASSERT_TRUE(page.click("[data-nav=fleet]"));
        ASSERT_TRUE(waitPart("directory", "ready"));
    }
}

TEST_F(FleetViewsPage, SearchListsTheDriversAndOpensOne) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(page.click("[data-tab=search]"));
    ASSERT_TRUE(page.click("[data-action=search-start]"));
    ASSERT_TRUE(waitPart("search", "ready"));
    EXPECT_EQ(count("[data-table=search-drivers] tbody tr"), 2);
    shots("fleet-search");
    ASSERT_TRUE(page.click("[data-table=search-drivers] tbody tr"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-view=driver]')"));
}

// The download search counts a file whose name is no valid UTF-8 as unreadable and names it in its
// banner: its folder, its name with the bad byte as a replacement character, and what to do.
TEST_F(FleetViewsPage, TheSearchNamesAFileWhoseNameIsNoText) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    // In the own home folder: a path in a folder of other users' homes is shown only up to that folder.
    const fs::path folder = temp.path() / "home" / "karten";
    temp.write("home/karten/muster.ddd", driverDownload("Muster", "DF00000123456789"));
    temp.write("home/karten/M\xfcller.ddd", driverDownload("Beispiel", "DF00000987654321"));
    configure([&](AppSettings& s) { s.cardRoots = {folder.string()}; });
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(page.click("[data-tab=search]"));
    ASSERT_TRUE(page.click("[data-action=search-start]"));
    ASSERT_TRUE(waitPart("search", "ready"));
    EXPECT_NE(textOf("document.querySelector('[data-banner=walk]')?.textContent ?? ''").find("1 Datei nicht lesbar"),
              std::string::npos);
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-banner=walk] [data-field=unreadable-files] li')]"
                     ".map((li) => li.textContent).join('|')"),
              "Dateiname ist kein gültiger Text, bitte umbenennen: " + (folder / "M\uFFFDller.ddd").string());
    shots("fleet-search-name-no-text");
}

// A job that ends while the mouse is down on a button draws the view again: the press still
// becomes that button's click, as the view waits for the release before it draws.
TEST_F(FleetViewsPage, AButtonPressedWhileAnotherJobEndsStillClicks) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    ASSERT_TRUE(open());
    // The deadlines overview that the fleet view loads at once ends when the test says so.
    ASSERT_EQ(value("(() => { const real = window.tachoFristenJson; window.tachoFristenJson = (...a) => new Promise("
                    "(done) => { window.__endDeadlines = () => real(...a).then((r) => { done(r);"
                    " window.__deadlinesEnded = true; }); }); return true; })()"),
              "true");
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(waitPart("deadlines", "busy"));
    ASSERT_TRUE(page.click("[data-tab=search]"));
    ASSERT_TRUE(page.press("[data-action=search-start]"));
    value("(__endDeadlines(), 1)");
    ASSERT_TRUE(page.waitFor("window.__deadlinesEnded === true"));
    value("new Promise((done) => setTimeout(() => done(1), 0))");  // the draw the end asked for
    ASSERT_TRUE(page.release());
    ASSERT_TRUE(waitPart("search", "ready"));
    EXPECT_EQ(count("[data-table=search-drivers] tbody tr"), 2);
}

TEST_F(FleetViewsPage, DirectoryCancelledShowsWhatItHad) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    for (int i = 0; i < 30; ++i) fs::create_directories(cards() / ("leer" + std::to_string(i)));
    walk::testing::Faults faults;
    faults.listFolder = [](const fs::path&) -> std::uint32_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    };
    walk::testing::ScopedFaults slow(faults);
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=fleet]"));
    ASSERT_TRUE(page.click("[data-tab=directory]"));
    ASSERT_TRUE(page.click("[data-action=directory-start]"));
    ASSERT_TRUE(waitPart("directory", "busy"));
    ASSERT_TRUE(page.click("[data-action=directory-cancel]"));
    ASSERT_TRUE(waitPart("directory", "cancelled"));
    EXPECT_EQ(count("[data-part=directory] [data-banner=cancelled]"), 1);
}

TEST_F(FleetViewsPage, SyncTwiceCopiesNothingTheSecondTime) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path archiveFolder = temp.path() / "archiv";
    fs::create_directories(archiveFolder);
    folderAnswers({{"Quellordner", units()}, {"Zielordner", archiveFolder}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=sync]"));
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(waitPart("sync", "ready"));
    EXPECT_EQ(textOf("document.querySelector('[data-tile=copied] .tile-value').textContent"), "3");
    shots("tools-sync");
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=sync]').dataset.state === 'ready' &&"
                             " document.querySelector('[data-tile=copied] .tile-value').textContent === '0'"));
    EXPECT_EQ(filesBelow(archiveFolder), 3u);
    // A dialog closed: no message, no counts.
    tools.answer("zenity", "", 1);
    folderAnswers({});
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=sync]').dataset.state === 'idle'"));
    EXPECT_EQ(count("[data-part=sync] [data-tile], [data-part=sync] [data-banner]"), 0);
}

// A sync into a folder that is not there says so once; a sort whose copies fail is a failure
// that names the files and their reasons, beside what it did place.
TEST_F(FleetViewsPage, FailedSyncAndSortShowTheirReasons) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path missing = temp.path() / "weg";
    const fs::path src = temp.path() / "quelle";
    const fs::path dst = temp.path() / "ziel";
    temp.write("quelle/muster.ddd", driverDownload("Muster", "DF00000123456789"));
    temp.write("quelle/beispiel.ddd", driverDownload("Beispiel", "DF00000987654321"));
    temp.write("quelle/lkw.ddd", vehicleDownload(utc(2024, 3, 4), 1, 1000));
    temp.write("quelle/alt/lkw kopie.ddd", vehicleDownload(utc(2024, 3, 4), 1, 1000));
    // A file where the drivers' folder would go: every driver's copy fails, the vehicle's does not.
    temp.write("ziel/Fahrer", "kein Ordner");
    folderAnswers({{"Quellordner", units()}, {"(Archiv)", missing}, {"ddd-Dateien", src}, {"sortierten", dst}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=sync]"));
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(waitPart("sync", "error"));
    EXPECT_EQ(textOf("document.querySelector('[data-part=sync] [data-banner=error] p').textContent"),
              "Ordner nicht gefunden: " + missing.string());
    EXPECT_EQ(count("[data-part=sync] [data-tile]"), 0) << "said once, not as failed files";
    shots("tools-sync-failed");

    ASSERT_TRUE(page.click("[data-tab=sort]"));
    ASSERT_TRUE(page.click("[data-action=sort-source]"));
    ASSERT_TRUE(waitPart("sortPlan", "ready"));
    ASSERT_TRUE(page.click("[data-action=sort-apply]"));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(waitPart("sortRun", "error"));
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortRun] [data-tile=copied] .tile-value').textContent"), "1");
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortRun] [data-tile=failed] .tile-value').textContent"), "2");
    EXPECT_NE(textOf("document.querySelector('[data-part=sortRun] [data-banner=error] p').textContent")
                  .find("Ordner nicht gefunden: " + (dst / "Fahrer").string()),
              std::string::npos);
    EXPECT_EQ(count("[data-part=sortRun] [data-list=failures] li"), 2);
    // The duplicate the run found is still offered for the Trash.
    EXPECT_EQ(count("[data-action=sort-trash]"), 1);
    shots("tools-sort-failed");
}

// A sort target inside its source is refused as the target is chosen, in the page's language,
// before the page says how many files it would copy; nothing is made there.
TEST_F(FleetViewsPage, ASortTargetInsideItsSourceIsRefusedBeforeThePlanIsOffered) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "quelle";
    const fs::path inside = src / "sortiert";
    temp.write("quelle/muster.ddd", driverDownload("Muster", "DF00000123456789"));
    // The dialogs' titles in German and English.
    folderAnswers({{"ddd-Dateien", src}, {"sortierten", inside}, {".ddd files", src}, {"sorted folders", inside}});
    const std::pair<const char*, std::string> languages[] = {
        {"de", "In Zielordner sortieren|Der Zielordner darf nicht im Quellordner liegen (oder umgekehrt). Bitte einen "
               "Ordner außerhalb wählen."},
        {"en", "Sort into target folder|The target folder must not lie inside the source folder (or the other way "
               "round). Please choose a folder outside it."}};
    for (const auto& entry : languages) {
        const char* language = entry.first;
        const std::string& expected = entry.second;
        SCOPED_TRACE(language);
        configure([language](AppSettings& settings) { settings.uiLang = language; });
        ASSERT_TRUE(open(language));
        ASSERT_TRUE(page.click("[data-nav=tools]"));
        ASSERT_TRUE(page.click("[data-action=sort-source]"));
        ASSERT_TRUE(waitPart("sortPlan", "ready"));
        ASSERT_TRUE(page.click("[data-action=sort-apply]"));
        ASSERT_TRUE(waitPart("sortRun", "error"));
        EXPECT_EQ(textOf("(b => b.querySelector('strong').textContent + '|' + b.querySelector('p').textContent)"
                         "(document.querySelector('[data-part=sortRun] [data-banner=error]'))"),
                  expected);
        EXPECT_EQ(count("dialog[open]"), 0) << "no count of files to copy is offered";
        EXPECT_FALSE(fs::exists(inside));
        if (std::string(language) == "de") shots("tools-sort-target-inside");
    }
}

// The sort's plan names a download whose name is no valid UTF-8: its folder, its name with the
// bad byte as a replacement character, and what to do; the sync copies it.
TEST_F(FleetViewsPage, AFileWhoseNameIsNoTextIsNamedByTheSortAndCopiedByTheSync) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "quelle";
    const fs::path archiveFolder = temp.path() / "archiv";
    fs::create_directories(archiveFolder);
    temp.write("quelle/muster.ddd", driverDownload("Muster", "DF00000123456789"));
    temp.write("quelle/M\xfcller.ddd", driverDownload("Beispiel", "DF00000987654321"));
    temp.write("quelle/F\xe4lle/kahn.ddd", driverDownload("Kahn", "DF00000888888888"));
    folderAnswers({{"ddd-Dateien", src}, {"Quellordner", src}, {"Zielordner", archiveFolder}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-action=sort-source]"));
    ASSERT_TRUE(waitPart("sortPlan", "ready"));
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortPlan] [data-list=unreadable] h3').textContent"),
              "Nicht lesbare Dateien: 1");
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortPlan] [data-list=unreadable] li').textContent"),
              "Dateiname ist kein gültiger Text, bitte umbenennen: " + src.string() + "/M\uFFFDller.ddd");
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortPlan] [data-list=unreadable-folders] h3').textContent"),
              "Nicht lesbare Ordner: 1");
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortPlan] [data-list=unreadable-folders] li').textContent"),
              "Ordnername ist kein gültiger Text, bitte umbenennen: " + src.string() + "/F\uFFFDlle");
    shots("tools-sort-name-no-text");

    ASSERT_TRUE(page.click("[data-tab=sync]"));
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(waitPart("sync", "ready"));
    EXPECT_EQ(textOf("document.querySelector('[data-tile=copied] .tile-value').textContent"), "3");
    EXPECT_TRUE(fs::exists(archiveFolder / "M\xfcller.ddd"));
}

// The export of all drivers names a download whose name is no valid UTF-8 among the files it could
// not use: its folder, its name with the bad byte as a replacement character, and what to do; so
// it names a folder so named, whose driver it could not export, and says it is incomplete.
TEST_F(FleetViewsPage, TheExportNamesAFileWhoseNameIsNoText) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 1, 1);
    temp.write("fahrer/M\xfcller.ddd", driverDownload("Beispiel", "DF00000987654321"));
    temp.write("fahrer/F\xe4lle/kahn.ddd", driverDownload("Kahn", "DF00000888888888"));
    folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", out()}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    ASSERT_TRUE(page.click("[data-action=export-all]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 2 * testing::kPageWaitMs));
    ASSERT_EQ(textOf("document.querySelector('[data-part=exportAll]').dataset.state"), "ready")
        << textOf("document.querySelector('[data-part=exportAll]').textContent");
    EXPECT_EQ(textOf("[...document.querySelectorAll('[data-list=skipped] li span')].map(s => s.textContent).join('|')"),
              (drivers / "M\uFFFDller.ddd").string() + "|Dateiname ist kein gültiger Text, bitte umbenennen|" +
                  (drivers / "F\uFFFDlle").string() + "|Ordnername ist kein gültiger Text, bitte umbenennen");
    const std::string banner = textOf("document.querySelector('[data-part=exportResult] [data-banner=incomplete]')?.textContent ?? ''");
    EXPECT_NE(banner.find("1 Unterordner nicht lesbar"), std::string::npos) << banner;
    shots("tools-export-name-no-text");
}

// A run into the export's folder was stopped (its mark is there): the next export names what it
// left, in the page's language: a pending letter no ledger row names (thrown away, written again)
// and a letter under its name that no row names (left where it is).
TEST_F(FleetViewsPage, TheExportNamesWhatAStoppedRunLeft) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 1, 1);
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        const fs::path target = out() / language;
        const fs::path folder = target / "2023" / "Alt";
        fs::create_directories(folder);
        ASSERT_TRUE(report::writeUnfinishedMark(target.string(), 1700000000));
        ASSERT_TRUE(report::writeTextFile((folder / "Alt_2023-11_Belehrung.pdf").string(), "%PDF-1.4\n"));
        ASSERT_TRUE(report::writeTextFile((folder / ".Alt_2023-12_Belehrung.pdf.999999999.lauf.offen").string(), "%PDF-1.4\n"));
        // A letter saved on its own that a stopped save left pending: its rows are in its own
        // ledger, not the export's, so the export leaves it to the next save.
        ASSERT_TRUE(report::writeTextFile((folder / ".Alt_2023-10_Belehrung.pdf.999999999.offen").string(), "%PDF-1.4\n"));
        configure([language](AppSettings& settings) { settings.uiLang = language; });
        folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", target}, {"year folders", target},
                       {"subfolders", drivers}});
        ASSERT_TRUE(open(language));
        ASSERT_TRUE(page.click("[data-nav=tools]"));
        ASSERT_TRUE(page.click("[data-tab=export]"));
        ASSERT_TRUE(page.click("[data-action=export-all]"));
        ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 2 * testing::kPageWaitMs));
        const bool german = std::string(language) == "de";
        EXPECT_EQ(textOf("document.querySelector('[data-list=stoppedRun] h3').textContent"),
                  german ? "Von einem abgebrochenen Lauf hinterlassen (2)" : "Left by a run that was stopped (2)");
        EXPECT_EQ(textOf("[...document.querySelectorAll('[data-list=stoppedRun] li')].map(l => l.textContent).join('|')"),
                  (german ? "Nicht protokollierter Brief eines abgebrochenen Laufs verworfen: "
                          : "Unrecorded letter of a stopped run discarded: ") +
                      (folder / "Alt_2023-12_Belehrung.pdf").string() + "|" +
                      (german ? "Brief ohne Zeile im Belehrungsprotokoll: " : "Letter without a row in the instruction log: ") +
                      (folder / "Alt_2023-11_Belehrung.pdf").string());
        EXPECT_FALSE(fs::exists(folder / ".Alt_2023-12_Belehrung.pdf.999999999.lauf.offen"));
        EXPECT_TRUE(fs::exists(folder / ".Alt_2023-10_Belehrung.pdf.999999999.offen"));
        EXPECT_TRUE(fs::exists(folder / "Alt_2023-11_Belehrung.pdf"));
        if (german) shots("tools-export-stopped-run");
        host.setEngine(nullptr);
        shutDownDashboard(shell, {});
        printer.reset();
    }
}

// The export of all drivers into a full disk, printed by the window's own printer: the first PDF
// that does not fit ends the run, and the page says so with the disk named, in its language.
TEST_F(FleetViewsPage, TheExportIntoAFullDiskEndsAndSaysSo) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 2, 1);
    testing::SmallDisk small(out() / "voll", "16k");
    if (!small.mounted()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "cannot mount a tmpfs here";
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const fs::path target = out() / "voll" / "export";
    folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", target}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    ASSERT_TRUE(page.click("[data-action=export-all]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 4 * testing::kPageWaitMs));
    const std::string banner = textOf("document.querySelector('[data-part=exportResult] [data-banner=error] p')?.textContent ?? 'none'");
    EXPECT_EQ(banner.rfind("Datenträger voll: " + target.string(), 0), 0u) << banner;
    EXPECT_FALSE(fs::exists(target / kFolderRunLockName));
    shots("tools-export-full-disk");
}

// A file the export of all drivers cannot write (a folder lies under a table's name) does not
// end the run, but the run is not finished: the page names the file with its cause, the banner
// says the export failed, and the folder keeps its "not finished" mark.
TEST_F(FleetViewsPage, TheExportNamesAFileItCouldNotWrite) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 1, 1);
    const fs::path target = out() / "export";
    folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", target}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    const auto exportAll = [&] {
        return page.click("[data-action=export-all]") &&
               page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 2 * testing::kPageWaitMs) &&
               page.waitFor("!!document.querySelector('[data-part=exportResult]')");
    };
    ASSERT_TRUE(exportAll());
    fs::path table;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        if (entry.path().extension() == ".csv") table = entry.path();
    }
    ASSERT_FALSE(table.empty());
    fs::remove(table);
    fs::create_directories(table / "belegt");
    ASSERT_TRUE(exportAll());
    EXPECT_EQ(textOf("document.querySelector('[data-list=notWritten] h3').textContent"), "Nicht geschriebene Dateien (1)");
    const std::string line = textOf("document.querySelector('[data-list=notWritten] li').textContent");
    EXPECT_NE(line.find(table.string()), std::string::npos) << line;
    const std::string banner = textOf("document.querySelector('[data-part=exportResult] [data-banner=error] p')?.textContent ?? 'none'");
    EXPECT_EQ(banner, line);
    EXPECT_TRUE(fs::exists(target / report::kUnfinishedMarkName));
    shots("tools-export-not-written");
}

TEST_F(FleetViewsPage, ExportOfAllDriversAndTheArchive) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 2, 1);
    folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", out()}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    ASSERT_TRUE(page.click("[data-action=export-all]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-part=exportAll]').dataset.state !== 'busy'", 2 * testing::kPageWaitMs));
    ASSERT_EQ(textOf("document.querySelector('[data-part=exportAll]').dataset.state"), "ready")
        << textOf("document.querySelector('[data-part=exportAll]').textContent");
    EXPECT_EQ(textOf("document.querySelector('[data-part=exportResult] [data-tile=drivers] .tile-value').textContent"), "2");
    EXPECT_EQ(textOf("document.querySelector('[data-part=exportResult] [data-tile=pdf] .tile-value').textContent"),
              textOf("document.querySelector('[data-part=exportResult] [data-tile=months] .tile-value').textContent"));
    shots("tools-export");

    ASSERT_TRUE(page.click("[data-tab=archive]"));
    ASSERT_TRUE(page.waitFor("document.querySelector('[data-field=archiveSize]').textContent !== '–'"));
    ASSERT_TRUE(page.click("[data-action=archive-verify]"));
    ASSERT_TRUE(waitPart("archive", "ready"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-part=archive] [data-tile=checked]')"));
    shots("tools-archive");
    const std::size_t downloads = filesBelow(cards()) + filesBelow(units()) + filesBelow(drivers);
    ASSERT_TRUE(page.click("[data-action=archive-clear]"));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=cleared]')"));
    EXPECT_EQ(filesBelow(cards()) + filesBelow(units()) + filesBelow(drivers), downloads);

    ASSERT_TRUE(page.click("[data-tab=finder]"));
    ASSERT_TRUE(page.click("[data-action=open-finder]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-part=finder] [role=status]')"));
    shots("tools-finder");
}

// Closing the window while the export of all drivers runs asks first, in the page's language and
// naming the job, with "continue" as the default: the window's close (the page holds it through
// "beforeunload"; the engine dismisses the browser's own question) and the page's "quit" alike,
// every time. Continuing keeps the job running to its end, after which a close is no longer
// held. The target keeps its unfinished-run mark until the last PDF.
TEST_F(FleetViewsPage, ClosingWhileTheExportRunsAsksFirst) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path drivers = temp.path() / "fahrer";
    testing::writeDriverFolder(drivers, 2, 1);
    folderAnswers({{"Fahrer-Ordner", drivers}, {"Jahres-Ordner", out()}});
    ASSERT_TRUE(open());
    std::vector<std::function<void()>> waitingPrints;
    host.setPdfPrinter([&waitingPrints](const std::string&, const std::string& path, bool,
                                        std::function<void(bool, const std::string&)> done) {
        waitingPrints.push_back([path, done] { done(report::writeTextFile(path, "%PDF-1.4\n"), path); });
    });
    std::vector<std::string> dialogs;
    page.engine().onEvent("Page.javascriptDialogOpening",
                          [&dialogs](const std::string& params) { dialogs.push_back(params); });
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=export]"));
    ASSERT_TRUE(page.click("[data-action=export-all]"));
    ASSERT_TRUE(page.engine().pumpUntil([&] { return !waitingPrints.empty(); }, testing::kPageWaitMs));
    EXPECT_TRUE(report::hasUnfinishedMark(out().string()));

    const std::string question = "document.querySelector('dialog[data-dialog=close-running]')";
    // Each way of closing, twice over: asked each time, "continue" focused, and continuing keeps
    // the window and the job.
    const std::function<void()> closes[] = {
        [&] { page.engine().call("Page.close", "{}"); },
        [&] { page.engine().call("Page.close", "{}"); },
        [&] { ASSERT_TRUE(page.click("[data-action=quit]")); },
        [&] { ASSERT_TRUE(page.click("[data-action=quit]")); },
    };
    int round = 0;
    for (const auto& close : closes) {
        ++round;
        close();
        ASSERT_TRUE(page.waitFor("!!" + question)) << round;
        EXPECT_TRUE(testing::matchWhole(
            textOf(question + ".querySelector('[data-field=close-job]').textContent"),
            "Der Export aller Fahrer läuft noch \\(Fahrer [12] von 2\\)\\."))
            << textOf(question + ".textContent");
        EXPECT_EQ(textOf("document.activeElement.dataset.action"), "dialog-continue") << round;
        if (round == 1) shots("close-question");
        ASSERT_TRUE(page.click("[data-action=dialog-continue]"));
        ASSERT_TRUE(page.waitFor("!" + question));
        EXPECT_TRUE(page.engine().running());
        EXPECT_EQ(textOf("document.querySelector('[data-part=exportAll]').dataset.state"), "busy") << round;
    }
    // The browser's own question came for the window's closes only, and was dismissed.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_NE(dialogs[0].find("\"type\":\"beforeunload\""), std::string::npos) << dialogs[0];

    // The prints go on and the export ends as usual.
    while (textOf("document.querySelector('[data-part=exportAll]').dataset.state") == "busy") {
        std::vector<std::function<void()>> now;
        now.swap(waitingPrints);
        for (auto& print : now) print();
        page.engine().pumpUntil(
            [&] { return !waitingPrints.empty(); }, 200);
    }
    EXPECT_EQ(textOf("document.querySelector('[data-part=exportAll]').dataset.state"), "ready");
    EXPECT_FALSE(report::hasUnfinishedMark(out().string()));
    EXPECT_EQ(value("(() => { const e = new Event('beforeunload', { cancelable: true });"
                    " dispatchEvent(e); return e.defaultPrevented; })()"),
              "false");
}

TEST_F(FleetViewsPage, SortingRecyclesDuplicatesAndALaterRunMakesTheOfferStale) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "quelle";
    const fs::path dst = temp.path() / "ziel";
    fs::create_directories(dst);
    const std::string muster = driverDownload("Muster", "DF00000123456789");
    temp.write("quelle/muster.ddd", muster);
    temp.write("quelle/alt/muster kopie.ddd", muster);
    temp.write("quelle/lkw.ddd", vehicleDownload(utc(2024, 3, 4), 1, 1000));
    folderAnswers({{"ddd-Dateien", src}, {"sortierten", dst}});
    const fs::path trash = temp.path() / "home" / ".local" / "share" / "Trash" / "files";
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    // A new result is one whose run number grew.
    const auto runOf = [&](const std::string& part) {
        return number("+(document.querySelector('[data-part=" + part + "]')?.dataset.run ?? 0)");
    };
    const auto newRun = [&](const std::string& part, int before) {
        return page.waitFor("(() => { const p = document.querySelector('[data-part=" + part + "]');"
                            " return !!p && +p.dataset.run > " + std::to_string(before) + " && p.dataset.state === 'ready'; })()");
    };
    const auto plan = [&] {
        const int before = runOf("sortPlan");
        ASSERT_TRUE(page.click("[data-action=sort-source]"));
        ASSERT_TRUE(newRun("sortPlan", before));
    };
    const auto apply = [&] {
        const int before = runOf("sortRun");
        ASSERT_TRUE(page.click("[data-action=sort-apply]"));
        ASSERT_TRUE(confirm());
        ASSERT_TRUE(newRun("sortRun", before));
    };
    plan();
    EXPECT_EQ(textOf("document.querySelector('[data-tile=filesScanned] .tile-value').textContent"), "3");
    apply();
    // The reply's counts: two files placed, one duplicate left for the Trash.
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortRun] [data-tile=copied] .tile-value').textContent"), "2");
    EXPECT_EQ(textOf("document.querySelector('[data-part=sortRun] [data-tile=duplicates] .tile-value').textContent"), "1");
    shots("tools-sort");

    // A new plan alone leaves the offer standing: the duplicate goes to the Trash.
    plan();
    ASSERT_TRUE(page.click("[data-action=sort-trash]"));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=trash-done]')", testing::kPageWaitMs))
        << textOf("document.querySelector('[data-part=sortTrash]').textContent");
    EXPECT_EQ(filesBelow(trash), 1u);
    EXPECT_FALSE(fs::exists(src / "alt" / "muster kopie.ddd"));

    // Another duplicate and a run that offers it; then a run that keeps its duplicates ends the
    // earlier offer: taking it up is explained as stale, with a new sort offered.
    const std::string beispiel = driverDownload("Beispiel", "DF00000987654321");
    temp.write("quelle/neu/beispiel.ddd", beispiel);
    temp.write("quelle/neu/zweit/beispiel kopie.ddd", beispiel);
    plan();
    apply();
    EXPECT_EQ(count("[data-action=sort-trash]"), 1);
    ASSERT_TRUE(page.click("[data-option=keep] input"));
    apply();
    ASSERT_TRUE(page.click("[data-action=sort-trash]"));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-part=sortTrash] [data-banner=stale]')"));
    EXPECT_EQ(count("[data-action=sort-again]"), 1);
    EXPECT_EQ(filesBelow(trash), 1u);
    EXPECT_TRUE(fs::exists(src / "neu" / "zweit" / "beispiel kopie.ddd"));
    shots("tools-sort-stale");
}

// The home folder as the sort's source, with the card and unit folders the settings name and an
// archive of older copies in it: the question before the trash run says that the copies go from
// the archive and that one copy of each stays in the card and unit folders, marked as such; the
// run then keeps those and takes the archive's.
TEST_F(FleetViewsPage, TheTrashQuestionSaysWhichFolderKeepsItsCopy) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "home";
    const fs::path dst = temp.path() / "ziel";
    fs::create_directories(dst);
    configure([&](AppSettings& s) {
        s.cardRoots = {(src / "Fahrerkarten").string()};
        s.vuRoots = {(src / "Fahrzeuge").string()};
    });
    const std::string muster = driverDownload("Muster", "DF00000123456789");
    const std::string lkw = vehicleDownload(utc(2024, 3, 4), 1, 1000);
    temp.write("home/Fahrerkarten/muster.ddd", muster);
    temp.write("home/Fahrzeuge/lkw.ddd", lkw);
    temp.write("home/Archiv/muster.ddd", muster);
    temp.write("home/Archiv/lkw.ddd", lkw);
    for (const char* name : {"muster.ddd", "lkw.ddd"})
        fs::last_write_time(src / "Archiv" / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    folderAnswers({{"ddd-Dateien", src}, {"sortierten", dst}});
    ASSERT_TRUE(sortThenOfferTrash());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('dialog[open] [data-folders=stay]')"));
    const std::string from = textOf("document.querySelector('dialog[open] [data-folders=go]').innerText");
    EXPECT_EQ(from, (src / "Archiv").string() + "\n2 Dateien") << from;
    const std::string stay = textOf("document.querySelector('dialog[open] [data-folders=stay]').innerText");
    EXPECT_NE(stay.find((src / "Fahrerkarten").string() + "\n1 Datei · Ordner mit Downloads aus den Einstellungen"),
              std::string::npos) << stay;
    EXPECT_NE(stay.find((src / "Fahrzeuge").string() + "\n1 Datei · Ordner mit Downloads aus den Einstellungen"),
              std::string::npos) << stay;
    const std::string question = textOf("document.querySelector('dialog[open]').innerText");
    EXPECT_NE(question.find("2 Duplikate werden in den Papierkorb gelegt.\n\nIn den Papierkorb gehen Kopien aus:"),
              std::string::npos) << question;
    EXPECT_NE(question.find("Je eine Kopie bleibt in:"), std::string::npos) << question;
    shots("tools-trash-question");
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=trash-done]')"))
        << textOf("document.querySelector('[data-part=sortTrash]').textContent");
    EXPECT_TRUE(fs::exists(src / "Fahrerkarten" / "muster.ddd"));
    EXPECT_TRUE(fs::exists(src / "Fahrzeuge" / "lkw.ddd"));
    EXPECT_FALSE(fs::exists(src / "Archiv" / "muster.ddd"));
    EXPECT_FALSE(fs::exists(src / "Archiv" / "lkw.ddd"));
}

// Another copy of the program puts the duplicates into the Trash while this one's question is
// open: the run then says they are there, moved by another run, and counts none as left behind.
TEST_F(FleetViewsPage, DuplicatesAnotherRunMovedAreSaidToBeInTheTrash) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "home";
    const fs::path dst = temp.path() / "ziel";
    fs::create_directories(dst);
    const std::string muster = driverDownload("Muster", "DF00000123456789");
    const std::string beispiel = driverDownload("Beispiel", "DF00000987654321");
    temp.write("home/Karten/muster.ddd", muster);
    temp.write("home/Karten/beispiel.ddd", beispiel);
    temp.write("home/Archiv/muster.ddd", muster);
    temp.write("home/Archiv/beispiel.ddd", beispiel);
    // The archive's copies are older, so they are the ones kept and both duplicates lie in one
    // folder: copies written a moment apart can share their time, and then each pair would be
    // told apart by its path instead, which left one duplicate in each folder.
    for (const char* name : {"muster.ddd", "beispiel.ddd"})
        fs::last_write_time(src / "Archiv" / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    folderAnswers({{"ddd-Dateien", src}, {"sortierten", dst}});
    ASSERT_TRUE(sortThenOfferTrash());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('dialog[open] [data-folders=go]')"));
    const std::string goes = textOf("document.querySelector('dialog[open] [data-folders=go]').innerText");
    const fs::path from = src / (goes.find((src / "Archiv").string()) != std::string::npos ? "Archiv" : "Karten");
    std::size_t moved = 0;
    for (const char* name : {"muster.ddd", "beispiel.ddd"}) moved += platform::moveToRecycleBin(from / name);
    ASSERT_EQ(moved, 2u) << "the other copy moved the two duplicates";
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-banner=trash-done]')"))
        << textOf("document.querySelector('[data-part=sortTrash]').textContent");
    EXPECT_EQ(textOf("document.querySelector('[data-banner=trash-done]').textContent"),
              "0 Duplikate im Papierkorb. Bereits von einem anderen Lauf in den Papierkorb gelegt: 2.");
    shots("tools-trash-moved-by-another-run");
}

// A duplicate the Trash cannot take (its record's name would be too long) is a failure the page
// shows with its cause, beside what was moved; the file stays and is offered again.
TEST_F(FleetViewsPage, ATrashRunThatCouldNotMoveAFileSaysWhy) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "quelle";
    const fs::path dst = temp.path() / "ziel";
    fs::create_directories(dst);
    const std::string longName = std::string(250, 'n') + ".ddd";
    const std::string muster = driverDownload("Muster", "DF00000123456789");
    temp.write("quelle/" + longName, muster);
    temp.write("quelle/alt/" + longName, muster);
    folderAnswers({{"ddd-Dateien", src}, {"sortierten", dst}});
    ASSERT_TRUE(sortThenOfferTrash());
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-part=sortTrash] [data-banner=error]')", testing::kPageWaitMs))
        << textOf("document.querySelector('[data-part=sortTrash]')?.textContent ?? ''");
    const std::string shown = textOf("document.querySelector('[data-part=sortTrash] [data-banner=error]').textContent");
    EXPECT_NE(shown.find("Die Duplikate konnten nicht in den Papierkorb gelegt werden."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Nicht in den Papierkorb gelegt: Dateiname zu lang: "), std::string::npos) << shown;
    EXPECT_EQ(textOf("document.querySelector('[data-field=trashCounts]').textContent"), "0 Duplikate im Papierkorb. 1 verbleibt.");
    EXPECT_EQ(count("[data-action=sort-trash]"), 1) << "the duplicate is offered again";
    EXPECT_TRUE(fs::exists(src / "alt" / longName));
    shots("tools-trash-failed");
}

// The trash run takes duplicates out of the sort's source: while another run holds that folder
// (a moving sort of another copy of the program), it answers busy, moves nothing, and the page
// names that run and offers the duplicates again.
TEST_F(FleetViewsPage, ATrashRunFromASourceAnotherRunHoldsNamesIt) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path src = temp.path() / "quelle";
    const fs::path dst = temp.path() / "ziel";
    fs::create_directories(dst);
    const std::string muster = driverDownload("Muster", "DF00000123456789");
    temp.write("quelle/a.ddd", muster);
    temp.write("quelle/alt/a.ddd", muster);
    folderAnswers({{"ddd-Dateien", src}, {"sortierten", dst}});
    ASSERT_TRUE(sortThenOfferTrash());
    FolderRunStart other = startFolderRun(src, kRunSort);
    ASSERT_TRUE(other.lock);
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-part=sortTrash] [data-busy=folder]')", testing::kPageWaitMs))
        << textOf("document.querySelector('[data-part=sortTrash]')?.textContent ?? ''");
    const std::string shown = textOf("document.querySelector('[data-part=sortTrash] [data-busy=folder]').textContent");
    EXPECT_TRUE(shown.starts_with("In diesen Ordner schreibt bereits: Dateien sortieren (Programm ddd_tests, Prozess " +
                                  std::to_string(platform::currentProcessId()) + ", seit "))
        << shown;
    EXPECT_TRUE(fs::exists(src / "alt" / "a.ddd"));
    EXPECT_EQ(count("[data-action=sort-trash]"), 1) << "the duplicate is offered again";
    shots("tools-trash-held");

    other.lock.reset();
    ASSERT_TRUE(page.click("[data-action=sort-trash]"));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(waitPart("sortTrash", "ready"));
    EXPECT_FALSE(fs::exists(src / "alt" / "a.ddd"));
}

// A run into a folder that another run owns answers busy, and the page names that run, its
// program, process and start.
TEST_F(FleetViewsPage, ASyncIntoAFolderAnotherRunOwnsNamesIt) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    const fs::path archiveFolder = temp.path() / "archiv";
    fs::create_directories(archiveFolder);
    FolderRunStart other = startFolderRun(archiveFolder, kRunExportAll);
    ASSERT_TRUE(other.lock);
    folderAnswers({{"Quellordner", units()}, {"Zielordner", archiveFolder}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-nav=tools]"));
    ASSERT_TRUE(page.click("[data-tab=sync]"));
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(page.waitFor("!!document.querySelector('[data-part=sync] [data-busy=folder]')"));
    const std::string shown = textOf("document.querySelector('[data-part=sync] [data-busy=folder]').textContent");
    EXPECT_TRUE(shown.starts_with("In diesen Ordner schreibt bereits: Export aller Fahrer (Programm ddd_tests, Prozess " +
                                  std::to_string(platform::currentProcessId()) + ", seit "))
        << shown;
    EXPECT_EQ(filesBelow(archiveFolder), 1u) << "only the other run's lock file";
    shots("tools-sync-held");

    other.lock.reset();
    ASSERT_TRUE(page.click("[data-action=sync-start]"));
    ASSERT_TRUE(waitPart("sync", "ready"));
    EXPECT_EQ(filesBelow(archiveFolder), 3u);
}

TEST_F(FleetViewsPage, AVehicleDownloadOpenedFromTheHeaderShowsTheVehicle) {
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    tools.answer("zenity", (units() / "b.ddd").string() + "\n");
    ASSERT_TRUE(open());
    ASSERT_TRUE(page.click("[data-action=open-file]"));
    ASSERT_TRUE(waitView("vehicle", "ready"));
    EXPECT_EQ(textOf("document.querySelector('[data-field=plate]').textContent"), "B-XY 123");
    EXPECT_EQ(textOf("document.querySelector('[data-field=downloads]').textContent"), "3");
}

}  // namespace
}  // namespace ddd::app
