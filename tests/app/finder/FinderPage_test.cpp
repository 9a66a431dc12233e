// The finder page in the real engine with the finder's own page calls behind it, over a folder
// of synthetic downloads: the hand-over preset, a day query with lanes and speed, the badges,
// the folder choices, a download copied in while the window is open, a reload during a scan,
// the English page, the report PDF and screenshots in both themes and two window sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/Pages.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

constexpr std::uint32_t kFinderPageDay = 1715904000;  // 2024-05-17 00:00 UTC
constexpr std::uint32_t kHour = 3600;

// Minutes of a day's activity changes: (minute, activity) for one slot.
std::vector<std::uint16_t> changes(std::initializer_list<std::pair<unsigned, unsigned>> list, bool second, bool card) {
    std::vector<std::uint16_t> words;
    for (const auto& [minute, activity] : list) words.push_back(testing::changeWord(minute, activity, second, false, !card));
    return words;
}

// A vehicle unit's day with both slots, places, a border crossing, a load, events, overspeeding
// and detailed speed from 06:00 to 12:00 UTC with a gap at 09:00.
Bytes richVehicleUnit(const std::string& coDriver) {
    testing::VuSpec spec;
    spec.vin = "WDB96340310123456";
    spec.plate = "B-XY 123";
    spec.nation = 13;
    spec.currentTime = kFinderPageDay + 2 * 86400;
    testing::VuDaySpec day;
    day.date = kFinderPageDay;
    day.odometerMidnight = 120400;
    day.cardIw = {testing::insertion("Adler", "DF00000123456789", kFinderPageDay + 5 * kHour,
                                     kFinderPageDay + 15 * kHour),
                  testing::insertion(coDriver, "DF00000999999999", kFinderPageDay + 5 * kHour,
                                     kFinderPageDay + 11 * kHour, 1)};
    day.activityWords = changes({{0, 0}, {300, 2}, {330, 3}, {540, 2}, {570, 3}, {720, 0}, {780, 3}, {900, 2}, {930, 0}},
                                false, true);
    const auto co = changes({{0, 0}, {300, 1}, {660, 0}}, true, true);
    day.activityWords.insert(day.activityWords.end(), co.begin(), co.end());
    const auto late = changes({{1200, 3}, {1260, 0}}, false, false);  // driving without a card in the evening
    day.activityWords.insert(day.activityWords.end(), late.begin(), late.end());
    day.places = {{kFinderPageDay + 5 * kHour, 0, 0x0D, 0, 120410},
                  {kFinderPageDay + 15 * kHour, 1, 0x01, 0, 120790}};
    day.conditions = {{kFinderPageDay + 13 * kHour, 3}};
    day.borderCrossings = {{kFinderPageDay + 10 * kHour, 0x0D, 0x01, 120600}};
    day.loadUnload = {{kFinderPageDay + 6 * kHour, 1, 120450}};
    spec.days = {day};
    testing::VuEventsSpec events;
    events.events = {{0x05, 0, kFinderPageDay + 5 * kHour + 600, kFinderPageDay + 5 * kHour + 660}};
    events.overspeeds = {{kFinderPageDay + 7 * kHour, kFinderPageDay + 7 * kHour + 300, 97, 91}};
    spec.events = events;
    std::vector<testing::VuSpeedSpec> minutes;
    for (std::uint32_t m = 330; m < 720; ++m) {
        if (m >= 540 && m < 570) continue;
        testing::VuSpeedSpec s = testing::vuSpeedMinute(
            kFinderPageDay + m * 60, static_cast<std::uint8_t>(60 + (m * 7) % 30));
        s.speeds[m % 60] = static_cast<std::uint8_t>(80 + m % 9);
        minutes.push_back(s);
    }
    spec.speed = {minutes};
    return testing::writeVuGen2(spec);
}

class FinderPageUse : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "settings").string()};
    testing::ScopedEnv home{"HOME", (temp.path() / "home").string()};
    testing::ScopedEnv config{"XDG_CONFIG_HOME", (temp.path() / "home/.config").string()};
    fs::path data = temp.path() / "data";
    std::unique_ptr<testing::PageHarness> h;
    std::unique_ptr<testing::FakeTools> tools;
    LinuxShellHost host;
    FinderRuntime runtime;
    std::unique_ptr<PdfRenderer> printer;
    // A visible window on a display of the test's own, with the real dialogs (no stand-ins).
    bool window = false;
    std::unique_ptr<testing::XvfbDisplay> display;

    void SetUp() override {
        archive::setFileArchiveFolder({});
        fs::create_directories(settingsFolder());
        std::ofstream(settingsFilePath()) << "scanWholeDisk=0\nclockMode=utc\n";
        temp.write("data/vu.ddd", testing::text(richVehicleUnit("Berg <b>&\"x\"")));
        temp.write("data/card.ddd", testing::text(testing::cardFile("DF00000123456789", "Adler", {{}})));
        if (window) {
            if (!testing::haveTools({"zenity", "xdotool", "Xvfb"})) GTEST_SKIP() << "zenity, xdotool or Xvfb missing";
            display = std::make_unique<testing::XvfbDisplay>();
            if (!display->started()) GTEST_SKIP() << "no virtual display";
        }
        h = std::make_unique<testing::PageHarness>(!window);
        if (!h->started()) GTEST_SKIP() << "no browser: " << h->startDetail();
        if (!window) tools = std::make_unique<testing::FakeTools>();
        host.setEngine(&h->engine());
        engine::Engine* e = &h->engine();
        printer = std::make_unique<PdfRenderer>([e](std::function<void()> task) { e->dispatch(std::move(task)); });
        host.setPdfPrinter([this](const std::string& html, const std::string& path, bool replace,
                                  std::function<void(bool, const std::string&)> done) {
            launchPdfRender(*printer, html, path, replace, std::move(done));
        });
        bindFinder(h->engine(), runtime, host);
    }
    void TearDown() override {
        stopFinder(runtime);
        host.setPdfPrinter(nullptr);
        printer.reset();
        archive::setFileArchiveFolder({});
    }

    bool open(const std::string& lang, const std::string& theme = "light") {
        StartPageValues values{lang, themeAttribute(theme), true, false};
        const std::string page = fillStartPage(startPageTemplate(StartWindow::finder), startTextTable(), values);
        h->loader().setPage(page);  // what a reload serves, as in the program
        return h->loadPage(page) &&
               h->waitFor("document.documentElement.dataset.ready === 'finder'");
    }
    std::string text(const std::string& expression) { return h->evalString(expression).value_or("<none>"); }
    std::string value(const std::string& expression) { return h->evalAwait(expression).value_or("<none>"); }
    void type(const std::string& selector, const std::string& what) {
        ASSERT_TRUE(h->click(selector)) << selector;
        h->evalAwait("document.querySelector('" + selector + "').select?.(),1");
        ASSERT_TRUE(h->command("Input.insertText", "{\"text\":\"" + what + "\"}"));
    }
    bool key(const std::string& name, int code) {
        // Enter carries its text, so that the form is submitted as by a real key.
        const bool enter = name == "Enter";
        for (const char* kind : {enter ? "keyDown" : "rawKeyDown", "keyUp"}) {
            const bool down = std::string(kind) != "keyUp";
            const std::string params = std::string("{\"type\":\"") + kind + "\",\"key\":\"" + name + "\",\"code\":\"" +
                                       name + "\",\"windowsVirtualKeyCode\":" + std::to_string(code) +
                                       (enter && down ? ",\"text\":\"\\r\"" : "") + "}";
            if (!h->command("Input.dispatchKeyEvent", params)) return false;
        }
        return true;
    }
    // The date field takes its value as a user's date picker leaves it, with its events.
    void setDate(const std::string& isoDay) {
        h->evalAwait("(()=>{const d=document.querySelector('[data-field=date]');d.value='" + isoDay + "';"
                     "for(const e of ['input','change'])d.dispatchEvent(new Event(e,{bubbles:true}));return 1;})()");
    }
    bool viewport(int width, int height) {
        return h->command("Emulation.setDeviceMetricsOverride",
                         "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                             ",\"deviceScaleFactor\":1,\"mobile\":false}")
            .has_value();
    }
    // A download and a folder whose names are no valid text (a Latin-1 "ä") in the data folder.
    void writeNamesNotText() {
        temp.write("data/M\xe4rz.ddd", testing::text(testing::cardFile("DF00000999999999", "Berg", {{}})));
        temp.write("data/F\xe4lle/card.ddd", testing::text(testing::cardFile("DF00000888888888", "Kahn", {{}})));
    }
    // The scan's notice: not complete, naming both with what to do; its screenshot.
    void expectNamesNotTextNotice(const std::string& shotName) {
        const std::string shown = text("document.querySelector('[data-notice=scan-result]').textContent");
        EXPECT_NE(shown.find("Die Suche wurde nicht vollständig abgeschlossen"), std::string::npos) << shown;
        EXPECT_EQ(text("[...document.querySelectorAll('[data-notice=scan-result] [data-field=names-not-text] li')]"
                       ".map((li) => li.textContent).join('|')"),
                  "Ordnername ist kein gültiger Text, bitte umbenennen: " + (data / "F\uFFFDlle").string() +
                      "|Dateiname ist kein gültiger Text, bitte umbenennen: " + (data / "M\uFFFDrz.ddd").string());
        const fs::path shots = fs::path(::testing::TempDir()) / "finder-page";
        fs::create_directories(shots);
        ASSERT_TRUE(h->screenshot((shots / shotName).string()));
    }
    // Searches the day 17.05.2024 from hour to hour and waits for the drawn result.
    void searchDay(int from, int to) {
        type("[data-field=hStart]", std::to_string(from));
        type("[data-field=hEnd]", std::to_string(to));
        setDate("2024-05-17");
        h->evalAwait("(window.__drawn=document.querySelector('[data-view=result]').firstChild,1)");
        ASSERT_TRUE(key("Enter", 13));
        ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').firstChild!==window.__drawn&&"
                               "document.querySelector('[data-view=result]').dataset.state==='results'"));
    }
};

// A second-generation card read on the morning its driver was at work (inserted at 04:58, its
// record still open), whose first block holds neither its vehicles nor its holder: searched by
// plate and by VIN on that morning, its trip is the row the page shows, still open.
TEST_F(FinderPageUse, ACardReadThatMorningIsFoundByPlateAndByVin) {
    testing::DriverCardSpec spec;
    spec.gen2 = true;
    spec.gen1Without = {0x0505, 0x0520};
    spec.identification.cardNumber = "DF00000777777777";
    spec.identification.firstNames = "Lena";
    spec.identification.surname = "Wrobel";
    spec.days = testing::sampleDays(kFinderPageDay - 6 * 86400, 7);
    testing::VehicleSpec before;
    before.registration = "WGM 7101";
    before.vin = "YV2RT40A6SB500001";
    before.firstUse = kFinderPageDay - 86400 + 5 * kHour;
    before.lastUse = kFinderPageDay - 86400 + 17 * kHour;
    testing::VehicleSpec newest = before;
    newest.firstUse = kFinderPageDay + 4 * kHour + 58 * 60;
    newest.lastUse = 0;
    spec.vehicles = {before, newest};
    spec.lastDownload = kFinderPageDay - 20 * 86400;
    temp.write("morning/card.ddd", testing::text(testing::driverCardDownload(spec)));
    ASSERT_TRUE(open("de"));
    startFinderScans(h->engine(), runtime, {(temp.path() / "morning").string()}, FinderPreset{}, {});
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-stat=files] .stat-value').textContent==='1'"));
    const fs::path shots = fs::path(::testing::TempDir()) / "finder-page-morning";
    fs::create_directories(shots);
    for (const auto& [field, key] : {std::pair{"plate", "WGM 7101"}, std::pair{"vin", "YV2RT40A6SB500001"}}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(h->click("[data-field=vin]"));
        ASSERT_TRUE(this->key("Escape", 27));
        type(std::string("[data-field=") + field + "]", key);
        type("[data-field=hStart]", "4");
        type("[data-field=hEnd]", "6");
        setDate("2024-05-17");
        h->evalAwait("(window.__drawn=document.querySelector('[data-view=result]').firstChild,1)");
        ASSERT_TRUE(this->key("Enter", 13));
        ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').firstChild!==window.__drawn&&"
                               "document.querySelector('[data-view=result]').dataset.state==='results'"));
        EXPECT_EQ(value("document.querySelectorAll('[data-table=matches] tbody tr').length"), "1");
        EXPECT_EQ(text("[...document.querySelectorAll('[data-table=matches] tbody tr td')].slice(0,8)"
                       ".map((c)=>c.textContent).join('|')"),
                  "Lena Wrobel|Fahrer (Karte)|WGM 7101|17.05.2024 04:58|offen|1.000|DF000007777777|Fahrerkarte");
        h->pump(200);
        ASSERT_TRUE(h->screenshot((shots / (std::string("finder-morning-") + field + ".png")).string()));
    }
}

// A second-generation card whose blocks record 17.05. otherwise (the first: A 00:00-11:45,
// B 11:51-13:32, A 13:40-23:59; the second: A all day), read on 18.05. with its newest record
// still open (office clock UTC): the page names one use at 14:00, B at noon, the open record to
// the end of 18.05., and nothing on 19.05.
TEST_F(FinderPageUse, EachMomentIsOneUseAndNothingIsNamedAfterTheDownloadDay) {
    const auto useOf = [](const std::string& plate, std::int64_t from, std::int64_t to, std::uint32_t km) {
        testing::VehicleSpec v;
        v.registration = plate;
        v.vin = plate == "A 1" ? "WDB11111111111111" : "";
        v.firstUse = from;
        v.lastUse = to;
        v.odometerBegin = km;
        v.odometerEnd = to == 0 ? 0 : km + 100;
        return v;
    };
    const std::int64_t day = kFinderPageDay;
    const testing::VehicleSpec newest = useOf("A 1", day + 86400 + 5 * kHour, 0, 1400);
    testing::DriverCardSpec spec;
    spec.gen2 = true;
    spec.identification.cardNumber = "DF00000777777777";
    spec.identification.firstNames = "Lena";
    spec.identification.surname = "Wrobel";
    spec.days = testing::sampleDays(day - 5 * 86400, 7);  // the newest on 18.05.
    spec.vehicles = {useOf("A 1", day, day + 42300, 1000), useOf("B 2", day + 42660, day + 48720, 1100),
                     useOf("A 1", day + 49200, day + 86399, 1200), newest};
    spec.gen2Vehicles = std::vector<testing::VehicleSpec>{useOf("A 1", day, day + 86399, 1000), newest};
    temp.write("split/card.ddd", testing::text(testing::driverCardDownload(spec)));
    ASSERT_TRUE(open("de"));
    startFinderScans(h->engine(), runtime, {(temp.path() / "split").string()}, FinderPreset{}, {});
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-stat=files] .stat-value').textContent==='1'"));
    const fs::path shots = fs::path(::testing::TempDir()) / "finder-page-uses";
    fs::create_directories(shots);
    struct Ask {
        const char* plate;
        const char* date;
        const char* from;
        const char* to;
        const char* state;
        std::string rows;  // plate and start of each row
    };
    const Ask asks[] = {
        {"A 1", "2024-05-17", "14", "15", "results", "A 1 17.05.2024 13:40"},
        {"B 2", "2024-05-17", "12", "13", "results", "B 2 17.05.2024 11:51"},
        {"A 1", "2024-05-17", "12", "13", "nomatch", ""},
        {"A 1", "2024-05-17", "0", "24", "results", "A 1 17.05.2024 00:00|A 1 17.05.2024 13:40"},
        {"A 1", "2024-05-18", "23", "24", "results", "A 1 18.05.2024 05:00"},
        {"A 1", "2024-05-19", "0", "1", "nomatch", ""},
    };
    int shot = 0;
    for (const Ask& ask : asks) {
        SCOPED_TRACE(std::string(ask.plate) + " " + ask.date + " " + ask.from + "-" + ask.to);
        ASSERT_TRUE(h->click("[data-field=vin]"));
        ASSERT_TRUE(this->key("Escape", 27));
        type("[data-field=plate]", ask.plate);
        ASSERT_EQ(value("document.querySelector('[data-field=plate]').value"), std::string("\"") + ask.plate + "\"");
        type("[data-field=hStart]", ask.from);
        type("[data-field=hEnd]", ask.to);
        setDate(ask.date);
        h->evalAwait("(window.__drawn=document.querySelector('[data-view=result]').firstChild,1)");
        ASSERT_TRUE(this->key("Enter", 13));
        ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').firstChild!==window.__drawn&&"
                               "['results','nomatch'].includes(document.querySelector('[data-view=result]').dataset.state)"));
        EXPECT_EQ(text("document.querySelector('[data-view=result]').dataset.state"), ask.state);
        EXPECT_EQ(text("[...document.querySelectorAll('[data-table=matches] tbody tr')].map((tr)=>{const c=tr.querySelectorAll('td');"
                       "return c[2].textContent+' '+c[3].textContent;}).join('|')"),
                  ask.rows);
        h->pump(100);
        ASSERT_TRUE(h->screenshot((shots / ("finder-uses-" + std::to_string(++shot) + ".png")).string()));
    }
}

TEST_F(FinderPageUse, PresetDayQueryBadgesAndScreenshots) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(open("de"));
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{"B-XY 123", "", ""}, {});
    // The hand-over fills the form and searches once.
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').dataset.state==='results'"));
    EXPECT_EQ(text("document.querySelector('[data-field=plate]').value"), "B-XY 123");
    const std::string rows = value("document.querySelectorAll('[data-table=matches] tbody tr').length");
    h->pump(300);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("finder preset: the search ran, " + rows + " rows"), std::string::npos) << log;
    EXPECT_NE(rows, "0");
    EXPECT_TRUE(h->waitFor("document.querySelector('[data-stat=files] .stat-value').textContent==='2'"));
    // Names stay text.
    EXPECT_EQ(value("[...document.querySelectorAll('.who')].some((e)=>e.textContent.includes('<b>&\"x\"'))"), "true");
    EXPECT_EQ(value("document.querySelectorAll('.who b').length"), "0");

    // A day query: the rows equal the count of the same query asked directly; the moment's row
    // stands out; the lanes outline it; the speed curve is there exactly when the reply says so.
    searchDay(7, 8);
    const std::string q = "{plate:'B-XY 123',name:'',vin:'',y:2024,mo:5,d:17,hStart:7,hEnd:8}";
    EXPECT_EQ(value("document.querySelectorAll('[data-table=matches] tbody tr').length"),
              value("DeruzOvodud.query(" + q + ").then((r)=>Math.min(r.count,500))"));
    EXPECT_EQ(value("document.querySelectorAll('tr[data-hit=true]').length"),
              value("DeruzOvodud.query(" + q + ").then((r)=>r.matches.filter((m)=>m.timeExact).length)"));
    EXPECT_NE(value("document.querySelectorAll('tr[data-hit=true]').length"), "0");
    EXPECT_EQ(value("DeruzOvodud.query(" + q + ").then((r)=>String(r.activity.at.from))"),
              value("document.querySelector('[data-chart=lanes] [data-at]').dataset.begin"));
    EXPECT_EQ(value("document.querySelectorAll('[data-chart=lanes] [data-slot=\"1\"]').length>0"), "true");
    ASSERT_EQ(value("DeruzOvodud.query(" + q + ").then((r)=>r.vuDetail.speedAvailable)"), "true");
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-chart=speed]')"));
    EXPECT_EQ(text("document.querySelector('[data-chart=speed]').dataset.runs"), "2");  // the gap breaks the line
    EXPECT_EQ(value("document.querySelectorAll('[data-list]').length"), "6");
    EXPECT_EQ(text("document.title"), "B-XY 123 \u00b7 17.05.2024");

    // Badges in row order, one check at a time; a new query resets the queue and no old badge
    // is drawn.
    h->evalAwait("(window.__asked=[],window.__real=DeruzOvodud.verify,DeruzOvodud.verify=(f)=>{__asked.push(f);"
                 "return new Promise((r)=>setTimeout(r,150)).then(()=>__real(f));},1)");
    searchDay(6, 9);
    searchDay(7, 8);
    ASSERT_TRUE(h->waitFor("document.querySelectorAll('[data-badge=pending]').length===0"));
    h->evalAwait("(window.__files=[...new Set([...document.querySelectorAll('[data-table=matches] tbody tr')]"
                 ".map((r)=>r.dataset.file))],1)");
    EXPECT_EQ(text("__asked.slice(-__files.length).join('|')"), text("__files.join('|')"));
    EXPECT_EQ(value("document.querySelectorAll('[data-badge]').length===document.querySelectorAll('[data-table=matches] tbody tr').length"), "true");
    EXPECT_EQ(value("document.querySelectorAll('[data-badge=unverifiable],[data-badge=authentic],[data-badge=tampered]').length>0"),
              "true");

    // "Show in folder" on a desktop without a file manager says so, with the folder to open.
    tools->answer("gdbus", "", 1);
    tools->answer("xdg-open", "", 3);
    const std::string shownFile = text("document.querySelector('[data-table=matches] tbody tr').dataset.file");
    ASSERT_TRUE(h->click("[data-table=matches] tbody tr [data-action=reveal]"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=reveal-failed]')"));
    EXPECT_EQ(text("document.querySelector('[data-notice=reveal-failed] .banner-text').textContent"),
              "Kein Dateimanager gefunden. Öffnen Sie den Ordner mit einem Programm Ihrer Wahl: " +
                  fs::path(shownFile).parent_path().string());

    // Escape clears the form; Enter on an empty form searches nothing.
    ASSERT_TRUE(h->click("[data-field=vin]"));
    ASSERT_TRUE(key("Escape", 27));
    EXPECT_EQ(text("document.querySelector('[data-field=plate]').value+document.querySelector('[data-field=date]').value"), "");

    // Screenshots of a result day in both themes and two window sizes.
    searchDay(7, 8);
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-chart=speed]')&&!document.querySelector('[data-badge=pending]')"));
    const fs::path shots = fs::path(::testing::TempDir()) / "finder-page";
    fs::create_directories(shots);
    for (const auto& [w, ht] : {std::pair{1240, 840}, std::pair{1024, 700}}) {
        for (const char* theme : {"light", "dark"}) {
            ASSERT_TRUE(viewport(w, ht));
            h->evalAwait(std::string("(document.documentElement.dataset.theme='") + theme + "',1)");
            h->pump(200);
            const fs::path png = shots / ("finder-" + std::to_string(w) + "-" + theme + ".png");
            ASSERT_TRUE(h->screenshot(png.string()));
            EXPECT_GT(fs::file_size(png), 20000u);
            // No horizontal scrolling of the page at either size.
            EXPECT_EQ(value("document.documentElement.scrollWidth<=window.innerWidth"), "true") << w;
            // The day's lanes take most of the window's width (a style of another page once
            // squeezed them into a narrow column).
            EXPECT_EQ(value("document.querySelector('[data-chart=lanes]').getBoundingClientRect().width>window.innerWidth/2"),
                      "true") << w;
        }
    }
    h->evalAwait("(document.querySelector('.fmain').scrollTop=1e6,1)");
    h->pump(200);
    ASSERT_TRUE(h->screenshot((shots / "finder-1024-dark-lists.png").string()));
}

// Closing the finder window while its report is written (from the save dialog on) asks first,
// naming the report, with "continue" as the default; continued, the report is saved; a question
// still up when the report ends goes with it; answered "quit", the window ends.
TEST_F(FinderPageUse, ClosingDuringTheReportAsksFirst) {
    ASSERT_TRUE(open("de"));
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{"B-XY 123", "", ""}, {});
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').dataset.state==='results'"));
    // The real print, held at its start until the test lets it go.
    std::function<void()> held;
    host.setPdfPrinter([&](const std::string& html, const std::string& path, bool replace,
                           std::function<void(bool, const std::string&)> done) {
        held = [this, html, path, replace, done] { launchPdfRender(*printer, html, path, replace, done); };
    });
    const std::string question = "document.querySelector('dialog[data-dialog=close-running]')";
    const std::string closeHeld =
        "(() => { const e = new Event('beforeunload', { cancelable: true }); dispatchEvent(e); return e.defaultPrevented; })()";
    const auto reportAndClose = [&](const fs::path& pdf) {
        held = nullptr;
        tools->answer("zenity", pdf.string() + "\n");
        ASSERT_TRUE(h->click("[data-action=report]"));
        ASSERT_TRUE(h->engine().pumpUntil([&] { return held != nullptr; }, testing::kPageWaitMs));
        EXPECT_EQ(value(closeHeld), "true") << "the window's close is held";
        // What the engine does with a held close: it asks the page.
        h->evalAwait("(__onCloseHeld(), 1)");
        ASSERT_TRUE(h->waitFor("!!" + question));
        EXPECT_EQ(text(question + ".querySelector('h2').textContent"), "Fahrerermittlung schließen?");
        EXPECT_EQ(text(question + ".querySelector('[data-field=close-job]').textContent"),
                  "Der Bericht wird noch als PDF gespeichert.");
        EXPECT_EQ(text("document.activeElement.dataset.action"), "dialog-continue");
    };
    const auto saved = [&](const fs::path& pdf) {
        return h->waitFor("!!document.querySelector('[data-notice=report-saved]')", 2 * testing::kPageWaitMs) &&
               fs::exists(pdf);
    };

    reportAndClose(temp.path() / "Bericht 1.pdf");
    const fs::path shots = fs::path(::testing::TempDir()) / "finder-page";
    fs::create_directories(shots);
    EXPECT_TRUE(h->screenshot((shots / "finder-close-during-report.png").string()));
    ASSERT_TRUE(h->click("[data-action=dialog-continue]"));
    ASSERT_TRUE(h->waitFor("!" + question));
    held();
    EXPECT_TRUE(saved(temp.path() / "Bericht 1.pdf"));
    EXPECT_EQ(value(closeHeld), "false") << "no longer held once the report is saved";
    EXPECT_TRUE(h->engine().running());

    // The report ends while the question is up: the question goes, the window stays.
    h->evalAwait("(document.querySelector('[data-notice=report-saved]')?.remove(), 1)");
    reportAndClose(temp.path() / "Bericht 2.pdf");
    held();
    EXPECT_TRUE(h->waitFor("!" + question, 2 * testing::kPageWaitMs));
    EXPECT_TRUE(saved(temp.path() / "Bericht 2.pdf"));
    EXPECT_TRUE(h->engine().running());

    // Answered "quit": the window ends.
    reportAndClose(temp.path() / "Bericht 3.pdf");
    ASSERT_TRUE(h->click("[data-action=dialog-quit]"));
    EXPECT_TRUE(h->engine().pumpUntil([&] { return !h->engine().running(); }, testing::kPageWaitMs));
    host.setPdfPrinter(nullptr);
}

class FinderWindowUse : public FinderPageUse {
  protected:
    FinderWindowUse() { window = true; }
};

// The finder's window closed as a user closes it (Ctrl+W) while the real save dialog of its report
// is open: the finder's own question comes at once, in the window's language, with "continue" as
// the default, while the dialog still shows (the window's thread waits on it meanwhile). Continued,
// the path chosen in the dialog gets the report.
TEST_F(FinderWindowUse, ClosingDuringTheRealSaveDialogAsksTheFindersQuestion) {
    ASSERT_TRUE(open("de"));
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{"B-XY 123", "", ""}, {});
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').dataset.state==='results'"));
    const std::string question = "document.querySelector('dialog[data-dialog=close-running]')";
    // The window's title says when the question shows: the only sign of the page a helper thread
    // can see while the window's thread waits on the dialog.
    ASSERT_TRUE(h->evalAwait("(document.title = 'finder-under-test', new MutationObserver(() => {"
                             " if (" + question + ") document.title = 'finder-question-shown'; })"
                             ".observe(document.body, { childList: true, subtree: true }), 1)"));
    const std::string window = testing::waitForOutput({"xdotool", "search", "--onlyvisible", "--name", "^finder-under-test$"},
                                                      testing::kPageWaitMs);
    ASSERT_FALSE(window.empty());
    const fs::path pdf = temp.path() / "Bericht.pdf";
    const fs::path shot = fs::path(::testing::TempDir()) / "finder-page" / "finder-close-during-save-dialog.png";
    fs::create_directories(shot.parent_path());
    bool asked = false;
    bool typed = false;
    std::thread user([&] {
        if (testing::awaitDialog(1).empty()) return;
        platform::runAndCapture({"xdotool", "windowfocus", "--sync", window.substr(0, window.find('\n')), "key", "ctrl+w"});
        asked = !testing::waitForOutput({"xdotool", "search", "--name", "^finder-question-shown$"}, testing::kPageWaitMs)
                     .empty();
        platform::runAndCapture({"import", "-window", "root", shot.string()});
        typed = testing::typeDialogPath(pdf.string());
    });
    ASSERT_TRUE(h->click("[data-action=report]"));
    // The dialog holds this thread inside the report's call until the user thread has answered it.
    const bool shown = h->waitFor("!!" + question, 2 * testing::kPageWaitMs);
    user.join();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(asked) << "the finder's question came while the save dialog was open";
    EXPECT_TRUE(typed);
    EXPECT_EQ(text(question + ".querySelector('h2').textContent"), "Fahrerermittlung schließen?");
    EXPECT_EQ(text(question + ".querySelector('[data-field=close-job]').textContent"),
              "Der Bericht wird noch als PDF gespeichert.");
    EXPECT_EQ(text("document.activeElement.dataset.action"), "dialog-continue");
    ASSERT_TRUE(h->click("[data-action=dialog-continue]"));
    ASSERT_TRUE(h->waitFor("!" + question));
    EXPECT_TRUE(h->waitFor("!!document.querySelector('[data-notice=report-saved]')", 2 * testing::kPageWaitMs));
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(h->engine().running());
}

// The finder window ends (its browser gone) while the report's save dialog is open: the report is
// not written, and a warning box of its own, in the window's language, says so.
class WindowGoneDuringDialog : public LinuxShellHost {
  public:
    engine::Engine* engine = nullptr;
    std::string chosen;
    std::string choosePdfSavePath(const std::string&) override {
        const int browser = engine->browserPid();
        engine->call("Browser.close", "{}", {}, false);
        // The dialog holds the window's thread: the end waits in its queue until it returns.
        const auto ended = [browser] {
            std::ifstream stat("/proc/" + std::to_string(browser) + "/stat");
            std::string line;
            std::getline(stat, line);
            return line.empty() || line.find(") Z ") != std::string::npos;
        };
        testing::waitUntil([&] { return browser > 0 && ended(); });
        return chosen;
    }
};

TEST(FinderReport, AWindowGoneDuringTheSaveDialogIsSaidAndNothingIsSaved) {
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "settings").string()};
    testing::ScopedEnv home{"HOME", (temp.path() / "home").string()};
    archive::setFileArchiveFolder({});
    fs::create_directories(settingsFolder());
    std::ofstream(settingsFilePath()) << "scanWholeDisk=0\nuiLang=en\n";
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    testing::FakeTools tools;
    WindowGoneDuringDialog gone;
    gone.engine = &h.engine();
    gone.chosen = (temp.path() / "Report.pdf").string();
    gone.setEngine(&h.engine());
    FinderRuntime runtime;
    bindFinder(h.engine(), runtime, gone);
    StartPageValues values{"en", themeAttribute("light"), true, false};
    const std::string page = fillStartPage(startPageTemplate(StartWindow::finder), startTextTable(), values);
    h.loader().setPage(page);
    ASSERT_TRUE(h.loadPage(page) && h.waitFor("document.documentElement.dataset.ready === 'finder'"));
    h.evalAwait("(DeruzOvodud.report({plate:'B-XY 123',name:'',vin:''}), 1)");
    ASSERT_TRUE(h.engine().pumpUntil([&] { return !h.engine().running(); }, testing::kPageWaitMs));
    bool warned = false;
    for (const auto& call : tools.calls("zenity")) {
        if (std::find(call.begin(), call.end(), "--warning") == call.end()) continue;
        warned = true;
        EXPECT_NE(std::find(call.begin(), call.end(),
                            "--text=The window was closed while the save dialog was open; the report was not saved."),
                  call.end());
    }
    EXPECT_TRUE(warned) << "a warning box said it";
    EXPECT_FALSE(fs::exists(gone.chosen));
    stopFinder(runtime);
    gone.setEngine(nullptr);
    archive::setFileArchiveFolder({});
}

TEST_F(FinderPageUse, FolderChoicesLiveChangesReloadAndReport) {
    ASSERT_TRUE(open("de"));
    // A scan that waits at its start until the test lets it run.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    runtime.startThread = [&opened](std::function<void()> body) {
        std::shared_future<void> wait = opened;
        return std::thread([wait, body = std::move(body)] {
            wait.wait();
            body();
        });
    };
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{}, {});
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=finder]').dataset.scan==='scanning'"));
    // A reload during the scan comes back scanning.
    postScanProgress(h->engine(), runtime, walkProgressScript(3, 9, 2));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-walk]')"));
    ASSERT_TRUE(h->command("Page.reload", "{}"));
    ASSERT_TRUE(h->waitFor("performance.getEntriesByType('navigation')[0].type==='reload'&&"
                           "document.documentElement.dataset.ready==='finder'&&"
                           "document.querySelector('[data-view=finder]').dataset.scan==='scanning'"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-walk]')"));
    // Its own folder: the test of the screenshots in both themes may not have run before.
    const fs::path shots = fs::path(::testing::TempDir()) / "finder-page";
    fs::create_directories(shots);
    ASSERT_TRUE(h->screenshot((shots / "finder-scanning.png").string()));
    // A folder chosen while the scan runs is queued.
    fs::create_directories(temp.path() / "other");
    tools->answer("zenity", (temp.path() / "other").string() + "\n");
    ASSERT_TRUE(h->click("[data-action=scan]"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=queued]')"));
    temp.write("other/second.ddd", testing::text(testing::cardFile("DF00000555555555", "Celik", {{}})));
    gate->set_value();
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=finder]').dataset.scan==='idle'"));
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-stat=files] .stat-value').textContent==='3'"))
        << text("document.querySelector('[data-region=stats]').textContent");

    // Folder choices: inside a searched folder, too large.
    tools->answer("zenity", (data / "sub").string() + "\n");
    fs::create_directories(data / "sub");
    ASSERT_TRUE(h->click("[data-action=scan]"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=covered]')"));
    tools->answer("zenity", "/\n");
    ASSERT_TRUE(h->click("[data-action=scan]"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=tooLarge]')"));

    // A download copied into the watched folder: new counts and a new result without a click.
    type("[data-field=name]", "Adler");
    ASSERT_TRUE(key("Enter", 13));
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').dataset.state==='results'"));
    h->evalAwait("(window.__drawn=document.querySelector('[data-view=result]').firstChild,1)");
    temp.write("data/card2.ddd", testing::text(testing::cardFile("DF00000777777777", "Dorn", {{}})));
    EXPECT_TRUE(h->waitFor("document.querySelector('[data-stat=files] .stat-value').textContent==='4'", testing::kPageWaitMs))
        << text("document.querySelector('[data-region=stats]').textContent");
    EXPECT_TRUE(h->waitFor("document.querySelector('[data-view=result]').firstChild!==window.__drawn", testing::kPageWaitMs));
    EXPECT_EQ(text("document.querySelector('[data-field=name]').value"), "Adler");

    // The theme button changes the window's colours and the saved setting.
    ASSERT_TRUE(h->click("[data-action=theme]"));
    EXPECT_TRUE(h->waitFor("document.documentElement.dataset.theme==='dark'"));
    EXPECT_EQ(loadSettings().theme, "dark");

    // The report PDF of the shown query.
    const fs::path pdf = temp.path() / "Bericht.pdf";
    tools->answer("zenity", pdf.string() + "\n");
    ASSERT_TRUE(h->click("[data-action=report]"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=report-saved]')", testing::kPageWaitMs));
    std::ifstream in(pdf, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
}

// Opened from a driver before any folder was searched: the window says a folder is needed
// (not "no match") and offers the folders of the first-run step; searching one finds the driver.
// A download and a folder whose names are no valid text (a Latin-1 "ä"): the finder's search says
// it is not complete and names each with what to do; the trips of the download are not shown as
// if none were missing.
TEST_F(FinderPageUse, TheScanNamesFilesAndFoldersWhoseNamesAreNoText) {
    writeNamesNotText();
    ASSERT_TRUE(open("de"));
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{}, {});
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=scan-result]')", testing::kPageWaitMs));
    expectNamesNotTextNotice("finder-names-not-text.png");
}

// The window's first search, started as the program starts it (with the window, before its page
// has loaded) over a download and a folder whose names are no valid text: once the page is up,
// it names both and says the search is not complete, without a "Read again".
TEST_F(FinderPageUse, TheWindowsFirstSearchNamesWhatItPassedOver) {
    writeNamesNotText();
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{}, {});
    // The search ends before the page is there to hear of it.
    ASSERT_TRUE(testing::waitUntil([&] {
        h->pump(20);
        return !runtime.scanning.load();
    }));
    ASSERT_TRUE(open("de"));
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-notice=scan-result]')", testing::kPageWaitMs));
    expectNamesNotTextNotice("finder-first-search-names-not-text.png");
}

TEST_F(FinderPageUse, WithoutAFolderItAsksForOneAndOffersTheSetupFolders) {
    std::ofstream(settingsFilePath(), std::ios::app) << "cardRoot=" << data.string() << "\nvuRoot=" << data.string()
                                                     << "\n";
    // As the program starts a finder window: the hand-over first, then the page.
    startFinderScans(h->engine(), runtime, {}, FinderPreset{"", "", "Adler"}, {});
    ASSERT_TRUE(open("de"));
    // The hand-over's search ran and found nothing: the window says what it needs instead.
    ASSERT_TRUE(h->waitFor("performance.getEntriesByName('finder:render:result').length>0&&"
                           "document.querySelector('[data-view=result]').dataset.state==='needFolder'"))
        << text("document.querySelector('[data-view=result]').textContent");
    EXPECT_EQ(text("document.querySelector('[data-field=name]').value"), "Adler");
    const std::string shown = text("document.querySelector('[data-view=result]').textContent");
    EXPECT_NE(shown.find("Ein Ordner mit Downloads wird gebraucht"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Keine Übereinstimmung"), std::string::npos) << shown;
    // The card and the unit folder are one folder here: offered once.
    EXPECT_EQ(text("[...document.querySelectorAll('[data-action=scan-offered]')].map((b)=>b.dataset.folder).join('|')"),
              data.string());
    const fs::path shots = fs::path(::testing::TempDir()) / "finder-page";
    fs::create_directories(shots);
    ASSERT_TRUE(h->screenshot((shots / "finder-needs-folder.png").string()));
    // Only an offered folder is searched this way.
    EXPECT_EQ(value("DeruzOvodud.scanFolder('/etc').then(()=>'ran',(e)=>String(e))"),
              "\"Dieser Ordner steht nicht mehr zur Wahl.\"");

    ASSERT_TRUE(h->click("[data-action=scan-offered]"));
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').dataset.state==='results'", testing::kPageWaitMs));
    EXPECT_NE(text("document.querySelector('[data-table=matches]').textContent").find("Adler"), std::string::npos);
    EXPECT_EQ(value("document.querySelectorAll('[data-action=scan-offered]').length"), "0");
    EXPECT_EQ(value("DeruzOvodud.offered().then((o)=>o.folders.length)"), "0");
}

// The day field shows the page language's format (the browser carries en-US only); pictures
// for review go to page-shots/.
TEST_F(FinderPageUse, DayFieldShowsThePageLanguagesFormat) {
    const std::filesystem::path out = std::filesystem::current_path() / "page-shots";
    std::filesystem::create_directories(out);
    struct Case {
        const char* lang;
        const char* day;
    } cases[] = {{"de", "28.04.2023"}, {"en", "04/28/2023"}, {"pl", "28.04.2023"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.lang));
        setDate("2023-04-28");
        EXPECT_EQ(h->drawnText("[data-field=date]"), c.day) << c.lang;
        ASSERT_TRUE(h->screenshot((out / (std::string("finder-day-field-") + c.lang + ".png")).string()));
    }
}

// An empty date field shows the placeholder of the page's texts, not the browser's "dd.mm.yyyy":
// in every language, in the order and with the separators the field shows a date in.
// A day field that holds only part of a date is refused in the page's language also where the
// browser's own language is another (the browser keeps the language it started with when the
// page's changes): the page's sentence then, the browser's own message where both agree.
TEST_F(FinderPageUse, AHalfTypedDayIsRefusedInThePageLanguage) {
    const std::string field = "document.querySelector('[data-field=date]')";
    const std::pair<const char*, const char*> cases[] = {
        {"de", "Geben Sie ein vollständiges, gültiges Datum ein."},
        {"pl", "Wprowadź pełną, prawidłową datę."},
        {"en", "Enter a complete, valid date."},
    };
    for (const auto& [lang, sentence] : cases) {
        ASSERT_TRUE(open(lang)) << lang;
        const std::string browser = text("navigator.language.split('-')[0]");
        ASSERT_TRUE(h->click("[data-field=date]"));
        for (const char* digit : {"1", "2"}) {
            ASSERT_TRUE(h->command("Input.dispatchKeyEvent",
                                   std::string("{\"type\":\"keyDown\",\"key\":\"") + digit + "\",\"text\":\"" + digit + "\"}"));
            ASSERT_TRUE(h->command("Input.dispatchKeyEvent", std::string("{\"type\":\"keyUp\",\"key\":\"") + digit + "\"}"));
        }
        ASSERT_TRUE(h->waitFor(field + ".validity.badInput")) << lang;
        EXPECT_EQ(value(field + ".reportValidity()"), "false");
        const std::string message = text(field + ".validationMessage");
        if (browser != lang) EXPECT_EQ(message, sentence) << lang;
        else EXPECT_FALSE(message.empty() || message == sentence) << lang << ": the browser's own message, " << message;
        // A whole date is taken again.
        ASSERT_TRUE(h->evalAwait("(() => { const f = " + field + "; f.value = '2023-04-28';"
                                 " f.dispatchEvent(new Event('input', { bubbles: true })); return true; })()"));
        EXPECT_EQ(value(field + ".checkValidity()"), "true") << lang;
    }
}

TEST_F(FinderPageUse, EmptyDayFieldShowsThePageLanguagesPlaceholder) {
    const fs::path out = fs::current_path() / "page-shots";
    fs::create_directories(out);
    const std::string field = "document.querySelector('[data-field=date]')";
    const std::string shown = "getComputedStyle(" + field + ",'::before').content";
    // Digits of a date and the letters standing for them alike, any blank as one, the rest as it is.
    const std::string shape = "((t)=>t.replace(/\\p{L}{2,}|\\d+/gu,(m)=>'#'.repeat([...m].length)).replace(/\\s/gu,' '))";
    // Every language in the release build. The page and the browser are the same in the sanitizer
    // build, where a sample (English, Latin letters with marks, Greek, Cyrillic, and the languages
    // checked by name below) looks at this program's part for memory faults with a sixth of the
    // page loads.
    const std::vector<const char*> every = {"bg", "ca", "cs", "da", "de", "de-CH", "el", "en", "es", "et",
                                            "fi", "fr", "ga", "hr", "hu", "is", "it", "lb", "lt", "lv",
                                            "mt", "nb", "nl", "pl", "pt", "ro", "sk", "sl", "sv"};
    const std::vector<const char*> sample = {"bg", "de", "el", "en", "pl"};
    for (const char* lang : testing::kSanitizerBuild ? sample : every) {
        ASSERT_TRUE(open(lang)) << lang;
        const std::string placeholder = text(field + ".placeholder");
        EXPECT_EQ(text(shown), "\"" + placeholder + "\"") << lang;
        const std::string code = lang;
        if (code == "de") {
            EXPECT_EQ(placeholder, "TT.MM.JJJJ");
        } else if (code == "pl") {
            EXPECT_EQ(placeholder, "dd.mm.rrrr");
        }
        if (code == "de" || code == "pl" || code == "en") {
            ASSERT_TRUE(h->screenshot((out / ("finder-day-placeholder-" + code + ".png")).string()));
        }
        setDate("2023-04-28");
        EXPECT_EQ(text(shown), "none") << lang;
        const std::string drawn = h->drawnText("[data-field=date]");
        EXPECT_EQ(text(shape + "(" + jsonString(placeholder) + ")"), text(shape + "(" + jsonString(drawn) + ")"))
            << lang << ": " << placeholder << " for " << drawn;
        // Emptied again, by the form's clear key, the placeholder is back.
        ASSERT_TRUE(h->click("[data-field=plate]"));
        ASSERT_TRUE(key("Escape", 27));
        EXPECT_EQ(text(shown), "\"" + placeholder + "\"") << lang;
    }
}

TEST_F(FinderPageUse, EnglishShowsNoKeyAndNoGermanLabel) {
    ASSERT_TRUE(open("en", "dark"));
    startFinderScans(h->engine(), runtime, {data.string()}, FinderPreset{"B-XY 123", "", ""}, {});
    ASSERT_TRUE(h->waitFor("document.querySelector('[data-view=result]').dataset.state==='results'"));
    searchDay(7, 8);
    ASSERT_TRUE(h->waitFor("!!document.querySelector('[data-chart=speed]')&&!document.querySelector('[data-badge=pending]')"));
    // Everything but the data cells (names, plates, cards, file names).
    const std::string shown = text(
        "(()=>{const c=document.getElementById('dash').cloneNode(true);"
        "c.querySelectorAll('.who,.mono,.strip,title,datalist').forEach((e)=>e.remove());"
        "return c.textContent+[...c.querySelectorAll('[aria-label],[title],[placeholder]')].map((e)=>e.getAttribute('aria-label')+e.title).join(' ');})()");
    EXPECT_EQ(shown.find("finder."), std::string::npos) << shown;
    for (const char* german : {"Treffer", "Fahrer", "Kennzeichen", "Ordner", "Lenken", "Arbeitsbeginn", "Deutschland",
                               "Beladung", "Fahrzeugeinheit", "Geschwindigkeit", "prüfbar", "Einstecken"})
        EXPECT_EQ(shown.find(german), std::string::npos) << german << " in " << shown;
    EXPECT_NE(shown.find("Driving"), std::string::npos);
    EXPECT_NE(shown.find("Germany"), std::string::npos) << shown;
}

}  // namespace
}  // namespace ddd::app
