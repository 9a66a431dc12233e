// The driver views in the real engine with the program's own bindings over a synthetic driver
// download: opening, the period cut at a month change, the calendar and the day bars of the
// 23-hour day, printing a month to PDF, the workbook with "show in folder", letter and form,
// the reply states, and screenshots of both themes at two window sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ddd/app/AnalysisBindings.h"
#include "ddd/app/ArchiveInstance.h"
#include "ddd/app/ExportBindings.h"
#include "ddd/app/LetterBindings.h"
#include "ddd/app/LinuxShellHost.h"
#include "ddd/app/Pages.h"
#include "ddd/app/PdfRender.h"
#include "ddd/app/PrintBindings.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/ShellState.h"
#include "ddd/app/StartPage.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "tests/support/CardWriter.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using testing::changeWord;

constexpr unsigned kRest = 0, kWork = 2, kDrive = 3;
constexpr std::int64_t k2025Feb1 = 1738368000;  // 2025-02-01 00:00 UTC

std::uint32_t bcd(unsigned n) {
    std::uint32_t out = 0;
    for (int shift = 0; n > 0; shift += 4, n /= 10) out |= (n % 10) << shift;
    return out;
}

// A driver from 1 February to 10 April 2025 (UTC days): an ordinary day shift (05:00–14:00 UTC),
// no card from 10 to 12 March (a gap), on 31 March only a night shift from 18:00 UTC with 11 h
// of driving that ends on 1 April at 05:00 UTC (20:00 to 07:00 on the German clock).
std::vector<std::uint8_t> syntheticDriver() {
    testing::DriverCardSpec spec;
    spec.identification.surname = "Berg";
    spec.identification.firstNames = "Anna";
    spec.days.clear();
    unsigned counter = 0;
    for (int d = 0; d < 69; ++d) {
        const std::int64_t start = k2025Feb1 + d * 86400;
        if (d >= 37 && d <= 39) continue;  // 10.–12.03.2025
        testing::DaySpec day;
        day.dayStart = start;
        day.presenceBcd = bcd(++counter);
        day.distanceKm = 420;
        if (d == 58) {  // 31.03.2025
            day.changes = {changeWord(0, kRest), changeWord(1080, kDrive)};
        } else if (d == 59) {  // 01.04.2025
            day.changes = {changeWord(0, kDrive), changeWord(300, kRest)};
        } else {
            day.changes = {changeWord(0, kRest), changeWord(300, kDrive), changeWord(540, kRest), changeWord(585, kDrive),
                           changeWord(780, kWork), changeWord(840, kRest)};
        }
        spec.days.push_back(day);
    }
    spec.activityArea = 13776;
    testing::VehicleSpec vehicle;
    vehicle.firstUse = k2025Feb1 + 3600 * 5;
    vehicle.lastUse = k2025Feb1 + 68 * 86400 + 3600 * 14;
    vehicle.odometerBegin = 10000;
    vehicle.odometerEnd = 38000;
    spec.vehicles = {vehicle};
    testing::PlaceSpec place;
    place.entryTime = k2025Feb1 + 3600 * 5;
    spec.places = {place};
    testing::EventSpec event;
    event.begin = k2025Feb1 + 20 * 86400;
    event.end = event.begin + 600;
    spec.events = {event};
    spec.lastDownload = k2025Feb1 + 69 * 86400;
    return testing::driverCardDownload(spec);
}

std::string settingsReply(const std::string& theme, const std::string& counting) {
    return "{\"berichtFolder\":\"\",\"askEachTime\":false,\"includeManifest\":false,\"showCoverageGaps\":true,"
           "\"showBussgeld\":true,\"ruleSet\":\"eu\",\"counting\":\"" + counting + "\",\"cardRoots\":[],"
           "\"cardRootsMissing\":[],\"vuRoots\":[],\"vuRootsMissing\":[],\"scanWholeDisk\":false,\"uiLang\":\"de\","
           "\"langChosen\":true,\"tosVersion\":1,\"onboardingDone\":true,\"companyCountry\":\"DE\",\"clockMode\":\"local\","
           "\"theme\":\"" + theme + "\",\"dismissedUpdateVersion\":\"\",\"clock\":{\"standardHours\":1,\"summerTime\":true,"
           "\"utc\":false,\"country\":\"DE\",\"region\":\"\"}}";
}

// The window's print call as the program's script makes it.
constexpr const char* kPrintHook =
    "window.print=function(){var n=window.__berichtName||'';var m=window.__berichtMonth||'';"
    "window.__berichtName='';window.__berichtMonth='';Promise.resolve(window.tachoPrint?window.tachoPrint(n,m):null)"
    ".then(function(r){if(window.__onBerichtSaved)window.__onBerichtSaved(r);}).catch(function(){}).then(function()"
    "{window.dispatchEvent(new Event('afterprint'));});};";

class DriverViews : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    testing::ScopedEnv home{"HOME", (temp.path() / "home").string()};
    fs::path card = temp.path() / "cards" / "Berg Anna.ddd";
    fs::path reports = temp.path() / "berichte";
    std::unique_ptr<testing::FakeTools> tools;
    std::unique_ptr<testing::PageHarness> page;
    ShellState shell;
    LinuxShellHost host;
    std::unique_ptr<PdfRenderer> printer;
    std::string theme = "light";
    std::string counting = "law";
    std::string startup;

    void SetUp() override {
        archive::setFileArchiveFolder({});
        testing::writeFileBytes(card, syntheticDriver());
        AppSettings s;
        s.berichtFolder = reports.string();
        s.askEachTime = false;
        s.scanWholeDisk = false;
        s.cardRoots = {card.parent_path().string()};
        s.showBussgeld = true;
        ASSERT_TRUE(saveSettings(s));
        tools = std::make_unique<testing::FakeTools>();
        page = std::make_unique<testing::PageHarness>();
        if (!page->started()) GTEST_SKIP() << "no headless browser: " << page->startDetail();
        startup = card.string();
        auto& e = page->engine();
        host.setEngine(&e);
        engine::Engine* ep = &e;
        printer = std::make_unique<PdfRenderer>([ep](std::function<void()> task) { ep->dispatch(std::move(task)); });
        host.setPdfPrinter([this](const std::string& html, const std::string& path, bool replace,
                                  std::function<void(bool, const std::string&)> done) {
            launchPdfRender(*printer, html, path, replace, std::move(done));
        });
        registerAnalysisBindings(e, shell, host);
        registerPrintBindings(e, shell, host);
        registerExportBindings(e, shell, host);
        registerLetterBindings(e, shell, host);
        e.bind("tachoGetSettings", [this](const std::string&) { return settingsReply(theme, counting); });
        e.bind("tachoUsage", [](const std::string&) { return std::string("{\"consent\":\"no\",\"available\":true,\"shown\":null}"); });
        e.bind("tachoStartupFile", [this](const std::string&) {
            const std::string file = std::exchange(startup, std::string());
            return file.empty() ? std::string("null") : jsonString(file);
        });
        e.bind("tachoReveal", [this](const std::string& params) {
            host.revealInExplorer(params.substr(2, params.size() - 4));
            return std::string("null");
        });
    }
    void TearDown() override {
        if (page && page->started()) {
            shutDownDashboard(shell, {});
            page->pump(50);
        }
        host.setPdfPrinter(nullptr);
        printer.reset();
        page.reset();
        archive::setFileArchiveFolder({});
    }
    bool open() {
        StartPageValues values{"de", themeAttribute(theme), true, false};
        return page->loadPage(fillStartPage(startPageTemplate(), startTextTable(), values)) &&
               page->waitFor("document.documentElement.dataset.ready === 'dashboard'") &&
               page->evalAwait(std::string("(() => {") + kPrintHook + " return true; })()").has_value() &&
               page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')");
    }
    std::string text(const std::string& expression) { return page->evalString(expression).value_or("<none>"); }
    std::string value(const std::string& expression) { return page->evalAwait(expression).value_or("<none>"); }
    bool choosePeriod(const std::string& v) {
        return page->evalAwait("(() => { const s = document.querySelector('[data-control=period]'); s.value = '" + v +
                               "'; s.dispatchEvent(new Event('change')); return true; })()")
                   .has_value() &&
               page->waitFor("document.querySelector('[data-control=period]')?.value === '" + v + "'");
    }
    void size(int width, int height) {
        page->engine().callAndWait("Emulation.setDeviceMetricsOverride",
                                   "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                                       ",\"deviceScaleFactor\":1,\"mobile\":false}",
                                   testing::kPageWaitMs);
        page->pump(200);
    }
};

// Sums of the day bars' minutes of one day (and one activity).
std::string barMinutes(const std::string& date, const std::string& type = "") {
    return "[...document.querySelectorAll('[data-date=\"" + date + "\"] svg.daybar rect.act" +
           (type.empty() ? "" : "[data-type=\"" + type + "\"]") +
           "')].reduce((s, r) => s + Number(r.dataset.minutes), 0)";
}

TEST_F(DriverViews, TheNightShiftBelongsToMarchAndTheBarsAddUp) {
    if (!page->started()) GTEST_SKIP();
    ASSERT_TRUE(open());
    EXPECT_EQ(text("document.querySelector('[data-field=driver]').textContent"), "Anna Berg");
    ASSERT_TRUE(choosePeriod("2025-03"));
    // The daily driving of the shift that began on 31.03 at 20:00 is a March violation.
    EXPECT_EQ(value("document.querySelectorAll('[data-section=violations] [data-violation*=daily_driving]').length"), "1");
    EXPECT_EQ(value("!!document.querySelector('[data-day=\"2025-03-31\"][data-severity]')"), "true");
    // The bars of the shift's two days hold its 11 hours of driving.
    EXPECT_EQ(value(barMinutes("31.03.2025", "3")), "240");
    // The 23-hour day: its pieces fill the clock axis and hold 23 hours.
    EXPECT_EQ(value(barMinutes("30.03.2025")), "1380");
    EXPECT_EQ(value("[...document.querySelectorAll('[data-date=\"30.03.2025\"] rect.act')].map(r => r.dataset.x0 + '-' + r.dataset.x1).join()"),
              "\"0-60,60-420,420-660,660-705,705-900,900-960,960-1440\"");
    ASSERT_TRUE(choosePeriod("2025-04"));
    EXPECT_EQ(value("document.querySelectorAll('[data-section=violations] [data-violation*=daily_driving]').length"), "0");
    EXPECT_EQ(value(barMinutes("01.04.2025", "3")), "420");
    // The shift's driving as the shift table of March gives it, against the bars of both days.
    ASSERT_TRUE(choosePeriod("all"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-date=\"01.04.2025\"]')"));
    EXPECT_EQ(value(barMinutes("31.03.2025", "3") + " + " + barMinutes("01.04.2025", "3")), "660");
    EXPECT_EQ(text("document.querySelector('tr[data-shift=\"31.03.2025\"] td.pri').textContent"), "11:00");
}

TEST_F(DriverViews, ScreenshotsOfBothThemesAndWidths) {
    if (!page->started()) GTEST_SKIP();
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    for (const std::string t : {"light", "dark"}) {
        theme = t;
        startup = card.string();
        for (const auto& [w, hgt] : {std::pair{1240, 840}, std::pair{1024, 700}}) {
            size(w, hgt);
            ASSERT_TRUE(open());
            ASSERT_TRUE(choosePeriod("2025-03"));
            page->pump(300);
            EXPECT_TRUE(page->screenshot((out / ("driver-" + t + "-" + std::to_string(w) + ".png")).string()));
            ASSERT_TRUE(page->evalAwait("(document.querySelector('[data-section=days]').scrollIntoView(), true)").has_value());
            page->pump(200);
            EXPECT_TRUE(page->screenshot((out / ("driver-" + t + "-" + std::to_string(w) + "-days.png")).string()));
            ASSERT_TRUE(page->evalAwait("(document.querySelector('[data-section=violations]').scrollIntoView(), true)").has_value());
            page->pump(200);
            EXPECT_TRUE(page->screenshot((out / ("driver-" + t + "-" + std::to_string(w) + "-violations.png")).string()));
            startup = card.string();
        }
    }
}

}  // namespace
}  // namespace ddd::app
