// The driver views in the real engine with the program's own bindings over a synthetic driver
// download: opening, the period cut at a month change, the calendar and the day bars of the
// 23-hour day, printing a month to PDF, the workbook with "show in folder", letter and form,
// the reply states, and screenshots of both themes at two window sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include "ddd/common/PageSentences.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/VerifyDownload.h"

#include <filesystem>
#include <chrono>
#include <thread>
#include <atomic>
#include <sstream>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/ClockSettings.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/bindings/PrintBindings.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/Pages.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/common/FreeName.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "ddd/platform/ReadHook.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/Desktop.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Patterns.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReader.h"
#include "tests/support/VuWriter.h"
#include "tests/vehicle/VehicleFixtures.h"
#include "tests/support/ZipRead.h"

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
testing::DriverCardSpec syntheticSpec(const std::string& surname = "Berg", const std::string& card = "DF00000123456789",
                                      std::int64_t firstDay = k2025Feb1, int days = 69, bool gen2 = false,
                                      bool weekendsOff = false) {
    testing::DriverCardSpec spec;
    spec.gen2 = gen2;
    spec.identification.surname = surname;
    spec.identification.firstNames = "Anna";
    spec.identification.cardNumber = card;
    spec.days.clear();
    unsigned counter = 0;
    for (int d = 0; d < days; ++d) {
        const std::int64_t start = firstDay + d * 86400;
        if (firstDay == k2025Feb1 && d >= 37 && d <= 39) continue;  // 10.–12.03.2025
        if (weekendsOff && d % 7 >= 5) continue;                    // from a Monday: no work on weekends
        testing::DaySpec day;
        day.dayStart = start;
        day.presenceBcd = bcd(++counter);
        day.distanceKm = 420;
        if (firstDay == k2025Feb1 && d == 58) {  // 31.03.2025
            day.changes = {changeWord(0, kRest), changeWord(1080, kDrive)};
        } else if (firstDay == k2025Feb1 && d == 59) {  // 01.04.2025
            day.changes = {changeWord(0, kDrive), changeWord(300, kRest)};
        } else {
            day.changes = {changeWord(0, kRest), changeWord(300, kDrive), changeWord(540, kRest), changeWord(585, kDrive),
                           changeWord(780, kWork), changeWord(840, kRest)};
        }
        spec.days.push_back(day);
    }
    spec.activityArea = static_cast<std::size_t>(days) * 32 + 64;
    testing::VehicleSpec vehicle;
    vehicle.firstUse = firstDay + 3600 * 5;
    vehicle.lastUse = firstDay + (days - 1) * 86400 + 3600 * 14;
    vehicle.odometerBegin = 10000;
    vehicle.odometerEnd = 38000;
    spec.vehicles = {vehicle};
    testing::PlaceSpec place;
    place.entryTime = firstDay + 3600 * 5;
    spec.places = {place};
    testing::EventSpec event;
    event.begin = firstDay + 20 * 86400;
    event.end = event.begin + 600;
    spec.events = {event};
    spec.lastDownload = firstDay + days * 86400;
    return spec;
}

std::vector<std::uint8_t> syntheticDriver(const std::string& surname = "Berg", const std::string& card = "DF00000123456789",
                                          std::int64_t firstDay = k2025Feb1, int days = 69, bool gen2 = false,
                                          bool weekendsOff = false) {
    return testing::driverCardDownload(syntheticSpec(surname, card, firstDay, days, gen2, weekendsOff));
}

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
    std::string lang = "de";
    std::string clockMode = "local";  // of the company in Germany
    std::vector<std::string> searchRoots;  // the settings' card folders; empty: the card's folder
    std::vector<std::string> vehicleRoots;  // the settings' vehicle-unit folders

    void SetUp() override {
        archive::setFileArchiveFolder({});
        testing::writeFileBytes(card, syntheticDriver());
        ASSERT_TRUE(writeSettings());
        tools = std::make_unique<testing::FakeTools>();
        page = std::make_unique<testing::PageHarness>();
        if (!page->started()) GTEST_SKIP() << "no headless browser: " << page->startDetail();
        shell.startupFile = card.string();
        auto& e = page->engine();
        host.setEngine(&e);
        engine::Engine* ep = &e;
        printer = std::make_unique<PdfRenderer>([ep](std::function<void()> task) { ep->dispatch(std::move(task)); });
        host.setPdfPrinter([this](const std::string& html, const std::string& path, bool replace,
                                  std::function<void(bool, const std::string&)> done) {
            launchPdfRender(*printer, html, path, replace, std::move(done));
        });
        bindDashboard(e, shell, host);
    }
    // The settings the program reads: a report folder without asking, fines shown, the
    // onboarding done, and the fixture's theme, language and counting.
    bool writeSettings() {
        AppSettings s;
        s.berichtFolder = reports.string();
        s.askEachTime = false;
        s.scanWholeDisk = false;
        s.cardRoots = searchRoots.empty() ? std::vector<std::string>{card.parent_path().string()} : searchRoots;
        s.vuRoots = vehicleRoots;
        s.showBussgeld = true;
        s.onboardingDone = true;
        s.langChosen = true;
        s.tosVersion = 1;
        s.companyCountry = "DE";
        s.clockMode = clockMode;
        s.uiLang = lang;
        s.theme = theme;
        s.counting = counting;
        return saveSettings(s);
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
    // Opens the page and waits until the driver view holds the start-up file's analysis.
    bool open() { return openPage() && page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')"); }
    bool openPage() {
        if (!writeSettings()) return false;
        StartPageValues values{lang, themeAttribute(theme), true, false};
        return page->loadPage(fillStartPage(startPageTemplate(), startTextTable(), values)) &&
               page->waitFor("document.documentElement.dataset.ready === 'dashboard'");
    }
    std::string text(const std::string& expression) { return page->evalString(expression).value_or("<none>"); }
    std::string value(const std::string& expression) { return page->evalAwait(expression).value_or("<none>"); }
    // Prints the shown period with the view's print button, as a user would, and gives the PDF's
    // text; where DDD_SCREENSHOTS names a folder for pictures, its first page is kept as a picture
    // at `picture` (pdftoppm adds "-1.png"; elsewhere nobody would see it). Without a
    // print browser or pdftotext the test is skipped, naming the missing tool, and the text is
    // empty: the caller ends when IsSkipped(), so a check that cannot run never passes.
    std::string printedWords(const fs::path& picture) {
        if (engine::PrintBrowser::program().empty()) {
            skipWithout("the print browser (chromium-headless-shell)");
            return {};
        }
        if (platform::findProgram("pdftotext").empty()) {
            skipWithout("pdftotext (poppler-utils)");
            return {};
        }
        if (!page->click("[data-action=print]") || !page->waitFor("!!document.querySelector('[data-banner=saved]')"))
            return std::string();
        const std::string path = text("document.querySelector('[data-field=saved-path]').textContent");
        std::string words = platform::runAndCapture({"pdftotext", path, "-"}).output;
        if (std::getenv("DDD_SCREENSHOTS") != nullptr && !platform::findProgram("pdftoppm").empty())
            platform::runAndCapture({"pdftoppm", "-png", "-r", "70", "-f", "1", "-l", "1", path, picture.string()});
        return words;
    }
    static void skipWithout(const std::string& tool) { GTEST_SKIP() << "no " << tool; }
    bool choosePeriod(const std::string& v) {
        return page->evalAwait("(() => { const s = document.querySelector('[data-control=period]'); s.value = '" + v +
                               "'; s.dispatchEvent(new Event('change')); return true; })()")
                   .has_value() &&
               page->waitFor("document.querySelector('[data-control=period]')?.value === '" + v + "'");
    }
    // Writes the shown month's letter as a user does; the saved path, else the banner's text.
    std::string writeLetter() {
        if (!page->click("[data-action=letter]") ||
            !page->waitFor("!!document.querySelector('dialog[data-dialog=letter][open]')") ||
            !page->click("[data-action=dialog-write]") ||
            !page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed], [data-banner=info]')"))
            return "no letter written";
        return text("document.querySelector('[data-field=saved-path]')?.textContent ?? document.querySelector('[data-banner]').textContent");
    }
    void size(int width, int height) {
        page->command("Emulation.setDeviceMetricsOverride",
                                   "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                                       ",\"deviceScaleFactor\":1,\"mobile\":false}");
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
    // A day's table is made when it is opened, and lists that day's spans.
    ASSERT_TRUE(page->evalAwait("(document.querySelector('[data-date=\"31.03.2025\"] details.day-table').open = true, true)"));
    EXPECT_TRUE(page->waitFor("document.querySelectorAll('[data-date=\"31.03.2025\"] details.day-table tbody tr').length === 3"));
    EXPECT_EQ(text("document.querySelector('[data-date=\"31.03.2025\"] details.day-table tbody tr:last-child').textContent"),
              "Lenken31.03.2025 20:0002:0006:00");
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
    // Unknown is drawn in the one style of the legend, hatched; nothing else is hatched, a known
    // activity without a card included.
    EXPECT_EQ(value("[...document.querySelectorAll('svg.daybar rect.act')].filter(r => "
                    "r.style.fill.startsWith('url(') !== (r.dataset.type === '4')).length"),
              "0");
}

// A unit download beside the opened one whose name is no valid UTF-8 is counted in the vehicle
// view's banner and named there, its bad byte shown as a replacement character.
// A CSV set an export stopped between its renames (its journal, one table under its name, one
// still under its temporary name, its writer gone): the next CSV export into the folder
// completes it, writes its own set beside it, and the saved notice says so.
TEST_F(DriverViews, TheCsvExportSaysItCompletedASetAStoppedExportLeft) {
    if (!page->started()) GTEST_SKIP();
    const fs::path folder = temp.path() / "csv";
    fs::create_directories(folder);
    const std::string stem = "Berg Anna 03.2025";
    const std::string placed = stem + "_schichten.csv";
    const std::string pending = ".brelvan-999999999-00000000000000a1.part";
    std::ofstream(folder / placed) << "placed";
    std::ofstream(folder / pending) << "pending";
    const auto inode = [&](const std::string& name) {
        struct stat st {};
        return ::lstat((folder / name).c_str(), &st) == 0 ? std::to_string(st.st_ino) : std::string("0");
    };
    std::ofstream(folder / ".brelvan-999999999-00000000000000a0.satz")
        << "0\t\t" << stem << "\n"
        << inode(placed) << "\t.brelvan-999999999-00000000000000a2.part\t" << placed << "\n"
        << inode(pending) << "\t" << pending << "\t" << stem << "_zweite.csv\n";
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("2025-03"));
    tools->answer("zenity", folder.string() + "\n");
    ASSERT_TRUE(page->click("[data-action=csv]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
    EXPECT_EQ(text("document.querySelector('[data-field=saved-path]')?.textContent ?? 'failed'"),
              (folder / (stem + " (2)")).string());
    EXPECT_EQ(text("document.querySelector('[data-list=stoppedRun] li')?.textContent ?? 'none'"),
              "CSV-Satz eines abgebrochenen Exports vervollständigt: " + (folder / stem).string());
    EXPECT_TRUE(fs::exists(folder / (stem + "_zweite.csv")));
    EXPECT_FALSE(fs::exists(folder / pending));
    EXPECT_FALSE(fs::exists(folder / ".brelvan-999999999-00000000000000a0.satz"));
    const fs::path shots = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    EXPECT_TRUE(page->screenshot((shots / "csv-completed-stopped-set.png").string()));
}

TEST_F(DriverViews, TheVehicleBannerNamesAFileWhoseNameIsNoText) {
    if (!page->started()) GTEST_SKIP();
    const fs::path unit = temp.path() / "units" / "Einheit.ddd";
    testing::writeFileBytes(unit, testing::vehicleDownloadOf());
    testing::writeFileBytes(temp.path() / "units" / "M\xfcller.ddd", testing::vehicleDownloadOf());
    searchRoots = {unit.parent_path().string()};
    vehicleRoots = searchRoots;
    shell.startupFile = unit.string();
    ASSERT_TRUE(openPage());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=vehicle][data-state=ready]')"));
    const std::string banner = "document.querySelector('[data-banner=search]')";
    EXPECT_EQ(value(banner + "?.textContent.includes('1 Datei nicht lesbar')"), "true");
    EXPECT_EQ(text(banner + "?.querySelector('[data-field=unreadable-files]')?.textContent ?? ''"),
              (temp.path() / "units").string() + "/M\uFFFDller.ddd");
    const char* shots = std::getenv("DDD_SCREENSHOTS");
    if (shots != nullptr) {
        EXPECT_TRUE(page->screenshot((fs::path(shots) / "vehicle-banner-name-no-text.png").string()));
    }
}

// A download of the card whose name is no valid text (a Latin-1 "ä"), and a folder so named, in
// the card folder: the view may lack them, so it says it may be incomplete, counts and names each
// with what to do, and never shows its findings as clean.
TEST_F(DriverViews, TheBannerNamesADownloadWhoseNameIsNoText) {
    if (!page->started()) GTEST_SKIP();
    struct Case {
        const char* label;
        fs::path written;
        std::string line;
        const char* count;
    };
    const fs::path folder = card.parent_path();
    const Case cases[] = {
        {"a file", folder / "Berg M\xe4rz.ddd", "Dateiname ist kein gültiger Text, bitte umbenennen: " + (folder / "Berg M\uFFFDrz.ddd").string(),
         "Nicht lesbare Dateien: 1"},
        {"a folder", folder / "M\xe4rz" / "Berg.ddd", (folder / "M\uFFFDrz").string(), "Nicht lesbare Ordner: 1"},
    };
    const char* shots = std::getenv("DDD_SCREENSHOTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::writeFileBytes(c.written, syntheticDriver("Berg", "DF00000123456789", k2025Feb1 + 69 * 86400, 28));
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
        const std::string banner = "document.querySelector('[data-banner=completeness]')";
        EXPECT_EQ(text(banner + ".dataset.title"), "drv.incompleteTitle");
        EXPECT_NE(text(banner + ".textContent").find(c.count), std::string::npos) << text(banner + ".textContent");
        EXPECT_EQ(text("[..." + banner + ".querySelectorAll('li')].map((li) => li.textContent).join('|')"), c.line);
        EXPECT_NE(text("document.querySelector('[data-field=no-violations]')?.dataset.result ?? 'none'"), "clean");
        if (shots != nullptr) {
            EXPECT_TRUE(page->screenshot((fs::path(shots) / (std::string("driver-name-no-text-") + c.label + ".png")).string()));
        }
        fs::remove(c.written);
        if (c.written.parent_path() != folder) fs::remove(c.written.parent_path());
    }
}

// A download changed after it was made beside a genuine one of the same card and of the same unit:
// each view analyses the genuine one, names the changed one as changed and not analysed, and its
// badge speaks for the download analysed.
TEST_F(DriverViews, AChangedDownloadBesideAGenuineOneIsNamedNotMerged) {
    if (!page->started()) GTEST_SKIP();
    const auto flipped = [](std::vector<std::uint8_t> bytes, std::uint16_t fid, std::size_t offset) {
        const auto split = readTlvRecords(bytes);
        for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
            if (r.fid != fid || r.appendix != 2) continue;
            const std::size_t at = static_cast<std::size_t>(r.value - bytes.data()) + offset;
            bytes[at] ^= 0x01;
            break;
        }
        return bytes;
    };
    testing::DriverCardSpec older, newer;
    older.gen2 = newer.gen2 = true;
    newer.days = testing::sampleDays(testing::kDay2024, 14);
    newer.lastDownload = testing::kDay2024 + 15 * 86400;
    const fs::path cards = temp.path() / "changed-cards";
    testing::writeFileBytes(cards / "Alt.ddd", testing::signCardDownload(testing::driverCardDownload(older)));
    testing::writeFileBytes(cards / "Neu.ddd",
                            flipped(testing::signCardDownload(testing::driverCardDownload(newer)), 0x0505, 20));
    searchRoots = {cards.string()};
    shell.startupFile = (cards / "Alt.ddd").string();
    size(1240, 840);
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
    const std::string line = "Neu.ddd: nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht ausgewertet";
    EXPECT_NE(text("document.querySelector('[data-banner=completeness]').textContent").find(line), std::string::npos);
    EXPECT_EQ(text("document.querySelector('[data-signature]')?.dataset.signature"), "unverifiable");
    EXPECT_EQ(text("document.querySelector('[data-fact=files] dd')?.textContent"), "1");
    const char* shots = std::getenv("DDD_SCREENSHOTS");
    if (shots != nullptr) {
        EXPECT_TRUE(page->screenshot((fs::path(shots) / "driver-changed-beside.png").string()));
    }

    const testing::TestHierarchy& pki = testing::testHierarchy();
    const auto unit = [&pki](int days) {
        testing::VuSpec spec;
        spec.vin = "WDB96340310123456";
        spec.nation = 0x0D;
        spec.plate = "B-XY 4711";
        spec.memberStateCertificate = pki.gen2MemberCert;
        spec.vuCertificate = pki.gen2VuCert;
        const std::uint32_t first = 1704067200;
        spec.currentTime = first + static_cast<std::uint32_t>(days) * 86400 + 600;
        for (int d = 0; d < days; ++d)
            spec.days.push_back({.date = first + static_cast<std::uint32_t>(d) * 86400,
                                 .odometerMidnight = 1000u + static_cast<std::uint32_t>(d) * 100,
                                 .activityWords = {testing::changeWord(0, 0), testing::changeWord(480, 3)}});
        return spec;
    };
    const fs::path units = temp.path() / "changed-units";
    testing::writeFileBytes(units / "Alt.ddd", testing::signVuGen2(testing::writeVuGen2(unit(2))));
    std::vector<std::uint8_t> changed = testing::signVuGen2(testing::writeVuGen2(unit(4)));
    changed.at(testing::vuGen2Overview(unit(4)).size() + 40) ^= 0x01;
    testing::writeFileBytes(units / "Neu.ddd", changed);
    vehicleRoots = {units.string()};
    shell.startupFile = (units / "Alt.ddd").string();
    ASSERT_TRUE(openPage());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=vehicle][data-state=ready]')"));
    EXPECT_NE(text("document.querySelector('[data-banner=search]')?.textContent ?? ''").find(line), std::string::npos);
    EXPECT_EQ(text("document.querySelector('dd[data-field=downloads]')?.textContent ?? ''"), "1");
    if (shots != nullptr) {
        EXPECT_TRUE(page->screenshot((fs::path(shots) / "vehicle-changed-beside.png").string()));
    }
}

// A search over a whole drive: the folders of others it may not read are said quietly, apart
// from the banner; a refused folder among the chosen ones raises the banner, which names it. The
// driver view's search for the card's other downloads and the vehicle view's for the unit's alike.
TEST_F(DriverViews, TheBannerNamesUnreadableFoldersAndLeavesOthersFoldersOut) {
    if (!page->started()) GTEST_SKIP();
    const fs::path unit = temp.path() / "units" / "Einheit.ddd";
    testing::writeFileBytes(unit, testing::vehicleDownloadOf());
    struct BannerCase {
        std::string view;
        fs::path opened;
        std::string banner;  // the banner that counts the unreadable folders
        std::string count;   // its line of the count
    };
    const BannerCase cases[] = {
        {"driver", card, "completeness", "Nicht lesbare Ordner: 1"},
        {"vehicle", unit, "search", "1 Ordner nicht lesbar"},
    };
    fs::create_directories(temp.path() / "srv" / "secret");
    testing::TempDir elsewhere;
    testing::ScopedEnv ownHome("HOME", elsewhere.path().string());
    walk::testing::ScopedBroadRootOverride drive(temp.path());
    walk::testing::Faults faults;
    faults.listFolder = [](const fs::path& folder) -> std::uint32_t {
        const std::string name = folder.filename().string();
        return name == "locked" || name == "secret" ? 5 : 0;
    };
    walk::testing::ScopedFaults refused(std::move(faults));
    const char* shots = std::getenv("DDD_SCREENSHOTS");
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.view);
        const fs::path locked = c.opened.parent_path() / "locked";
        fs::create_directories(locked);
        searchRoots = {temp.path().string(), c.opened.parent_path().string()};
        vehicleRoots = searchRoots;
        shell.startupFile = c.opened.string();
        ASSERT_TRUE(openPage());
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=" + c.view + "][data-state=ready]')"));
        const std::string banner = "document.querySelector('[data-banner=" + c.banner + "]')";
        EXPECT_EQ(text(banner + "?.querySelector('[data-field=unreadable-folders]')?.textContent ?? ''"), locked.string());
        EXPECT_EQ(value(banner + "?.textContent.includes('" + c.count + "')"), "true");
        EXPECT_EQ(text("document.querySelector('[data-field=folders-foreign]')?.textContent ?? ''"),
                  "Nicht durchsucht (kein Zugriff): System- und fremde Benutzerordner: 1");
        EXPECT_TRUE(page->screenshot((fs::path(shots ? shots : temp.path().string()) / (c.view + "-banner-folders.png")).string()));
        fs::remove(locked);
    }
}

// The night-work rules are named in the page language: the directive's German label is a page
// text, a national rule keeps its own words.
TEST_F(DriverViews, NightWorkRulesAreNamedInThePageLanguage) {
    if (!page->started()) GTEST_SKIP();
    struct NightLabelCase {
        const char* lang;
        const char* directive;
    };
    for (const NightLabelCase& c : {NightLabelCase{"de", "Richtlinie 2002/15/EG Art. 7"},
                                    NightLabelCase{"pl", "Dyrektywa 2002/15/WE art. 7"},
                                    NightLabelCase{"en", "Directive 2002/15/EC Art. 7"}}) {
        lang = c.lang;
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        const std::string labels = text("[...document.querySelectorAll('[data-field=night-rule]')].map(e => e.textContent).join('|')");
        EXPECT_NE(labels.find(c.directive), std::string::npos) << c.lang << ": " << labels;
        EXPECT_NE(labels.find("Arbeitszeitgesetz (ArbZG)"), std::string::npos) << c.lang << ": " << labels;
    }
}

// The page texts of the driver views ("drv.…") of one language, read from its table.
std::map<std::string, std::string> driverPageTexts(const std::string& language) {
    std::map<std::string, std::string> texts;
    std::ifstream in(testing::sourceDir() / "ui" / "i18n" / (language + ".json"));
    const testing::Pattern line(R"re(^ "(drv\.[^"]+)": "((?:[^"\\]|\\.)*)",?$)re");
    for (std::string text; std::getline(in, text);) {
        if (const auto m = testing::matchWhole(text, line)) texts[(*m)[1]] = (*m)[2];
    }
    return texts;
}

// The printout of a month in English, Polish, French and Czech (English and Polish in the
// sanitizer build): the directive's act in the printout's language, and none of the German
// sentences of the driver view's texts.
TEST_F(DriverViews, ThePrintoutHoldsNoGermanSentence) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser";
    const std::map<std::string, std::string> german = driverPageTexts("de");
    // Each language is a print of the same steps; the sanitizer build prints two of them.
    const std::vector<const char*> every = {"en", "pl", "fr", "cs"};
    const std::vector<const char*> sample = {"en", "pl"};
    for (const char* language : testing::kSanitizerBuild ? sample : every) {
        lang = language;
        const std::map<std::string, std::string> own = driverPageTexts(language);
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        ASSERT_TRUE(choosePeriod("2025-03"));
        ASSERT_TRUE(page->click("[data-action=print]"));
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
        const std::string printed = text("document.getElementById('printReport').innerText");
        // The night shift of 31 March works eleven hours without a break.
        EXPECT_NE(printed.find(own.at("drv.actWorkingTime") + " Art. 5(1)"), std::string::npos) << language << printed;
        for (const char* act : {"Directive 2002/15/EC", "RL 2002/15/EG"})
            EXPECT_EQ(printed.find(act), std::string::npos) << language << ": " << act;
        for (const auto& [key, text] : german) {
            const auto translated = own.find(key);
            if (translated == own.end() || translated->second == text) continue;
            if (std::count(text.begin(), text.end(), ' ') < 1 || text.find('{') != std::string::npos) continue;
            EXPECT_EQ(printed.find(text), std::string::npos) << language << " prints German " << key << ": " << text;
        }
        const std::string path = text("document.querySelector('[data-field=saved-path]')?.textContent ?? ''");
        if (const char* out = std::getenv("DDD_SCREENSHOTS"); out && fs::exists(path))
            fs::copy_file(path, fs::path(out) / ("print-" + std::string(language) + ".pdf"), fs::copy_options::overwrite_existing);
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }
}

TEST_F(DriverViews, ScreenshotsOfBothThemesAndWidths) {
    if (!page->started()) GTEST_SKIP();
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    for (const std::string t : {"light", "dark"}) {
        theme = t;
        shell.startupFile = card.string();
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
            shell.startupFile = card.string();
        }
    }
}

int pdfPages(const std::string& pdf) {
    const std::string info = platform::runAndCapture({"pdfinfo", pdf}).output;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// The mean grey of the first page of a PDF (0 black … 255 white), from pdftoppm's PGM.
double pageBrightness(const fs::path& pdf, const fs::path& stem) {
    platform::runAndCapture({"pdftoppm", "-gray", "-r", "20", "-f", "1", "-l", "1", pdf.string(), stem.string()});
    for (const auto& entry : fs::directory_iterator(stem.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem.filename().string(), 0) != 0 || entry.path().extension() != ".pgm") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        double sum = 0;
        for (unsigned char c : pixels) sum += c;
        return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
    }
    return 0;
}

// The download without its activity record (data and signature, both generations), as a
// broken download tool leaves it.
std::vector<std::uint8_t> withoutActivity(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    const auto split = readTlvRecords(bytes);
    for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
        const auto end = static_cast<std::size_t>(r.value - bytes.data()) + r.length;
        if (r.fid != 0x0504) out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.headerOffset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// The download without some of its records (data and signature), as a broken download tool
// leaves it: those of one FID, or the first generation's whole (the master-file records kept).
std::vector<std::uint8_t> withoutRecords(const std::vector<std::uint8_t>& bytes, bool (*drop)(const TlvRecord&)) {
    std::vector<std::uint8_t> out;
    const auto split = readTlvRecords(bytes);
    for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
        const auto end = static_cast<std::size_t>(r.value - bytes.data()) + r.length;
        if (!drop(r)) out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.headerOffset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// A second-generation card's download without its first-generation part says so in the banner,
// beside the genuine records' verdict, and on paper; a download that lacks only a record the
// analysis does not read says that the download lacks it, not that the analysis may be
// incomplete.
TEST_F(DriverViews, WhatADownloadLacksIsNamedInWords) {
    if (!page->started()) GTEST_SKIP();
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    const auto firstPart = [](const TlvRecord& r) { return r.appendix < 2 && r.fid != 0x0002 && r.fid != 0x0005; };
    testing::writeFileBytes(card, withoutRecords(syntheticDriver("Berg", "DF00000123456789", k2025Feb1, 69, true), firstPart));
    size(1240, 840);
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
    const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
    EXPECT_NE(banner.find("Die Auswertung ist möglicherweise unvollständig"), std::string::npos) << banner;
    EXPECT_NE(banner.find("Berg Anna.ddd: nicht im Download: Ganzer Kartenteil der 1. Generation"), std::string::npos) << banner;
    EXPECT_EQ(banner.find("EF 0x"), std::string::npos) << banner;
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-missing]')"));
    EXPECT_NE(text("document.querySelector('[data-missing]').textContent").find("Ganzer Kartenteil der 1. Generation"), std::string::npos);
    EXPECT_TRUE(page->screenshot((out / "driver-without-first-generation.png").string()));
    ASSERT_TRUE(choosePeriod("2025-03"));
    const std::string words = printedWords(out / "print-without-first-generation");
    if (IsSkipped()) return;
    EXPECT_NE(words.find("MÖGLICHERWEISE UNVOLLSTÄNDIG"), std::string::npos) << words;
    EXPECT_NE(words.find("Ganzer Kartenteil der 1. Generation"), std::string::npos) << words;
    ASSERT_TRUE(page->click("[data-action=notice-close]"));

    // A first-generation card's download without its current usage, which the analysis does not read.
    const fs::path lacking = temp.path() / "ohne" / "Ohne Otto.ddd";
    testing::writeFileBytes(lacking, withoutRecords(syntheticDriver("Ohne", "DF00000888888888"),
                                                    [](const TlvRecord& r) { return r.fid == 0x0507; }));
    shell.startupFile = lacking.string();
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("document.querySelector('[data-field=driver]')?.textContent.includes('Ohne')"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
    const std::string note = text("document.querySelector('[data-banner=completeness]').textContent");
    EXPECT_NE(note.find("Unvollständiger Download"), std::string::npos) << note;
    EXPECT_NE(note.find("Ohne Otto.ddd: nicht im Download, für die Auswertung nicht nötig: Aktuelle Kartennutzung (1. Generation)"),
              std::string::npos) << note;
    EXPECT_EQ(note.find("möglicherweise"), std::string::npos) << note;
    EXPECT_TRUE(page->screenshot((out / "driver-without-current-usage.png").string()));
}

// A second-generation card whose second block holds events, a fault and the end of a ferry
// crossing that the first block lacks: the view lists them with the first block's records, the
// record both hold once, in the page's language.
TEST_F(DriverViews, TheEventsOfBothCardBlocksAreListed) {
    if (!page->started()) GTEST_SKIP();
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    testing::DriverCardSpec spec = syntheticSpec("Berg", "DF00000123456789", k2025Feb1, 69, true);
    const std::int64_t day = k2025Feb1 + 20 * 86400;
    spec.gen2OnlyEvents = {{0x0B, day + 7200, day + 7260, "B AB 123"}, {0x0D, day + 9000, day + 9600, "B AB 123"}};
    spec.gen2OnlyFaults = {{0x37, day + 86400, day + 90000, "B AB 123"}};
    spec.conditions = {{day + 36000, 3}};
    spec.gen2OnlyConditions = {{day + 50400, 4}};
    testing::writeFileBytes(card, testing::driverCardDownload(spec));
    for (const std::string language : {"de", "en"}) {
        lang = language;
        shell.startupFile = card.string();
        size(1240, 900);
        ASSERT_TRUE(open()) << language;
        ASSERT_TRUE(choosePeriod("2025-02"));
        ASSERT_TRUE(page->waitFor("document.querySelectorAll('[data-section=events] tbody tr').length === 4")) << language;
        const std::string events = text("[...document.querySelectorAll('[data-section=events] tbody tr td:first-child')]"
                                        ".map(td => td.textContent).join(' | ')");
        const std::string specials = text("[...document.querySelectorAll('[data-section=specials] tbody tr td:last-child')]"
                                          ".map(td => td.textContent).join(' | ')");
        if (language == "de") {
            EXPECT_EQ(events, "Zeitüberlappung | Zeitkonflikt (GNSS und Uhr der Fahrzeugeinheit) | "
                              "Keine Positionsdaten vom GNSS-Empfänger | Fehler der externen GNSS-Ausrüstung");
            EXPECT_EQ(specials, "Fähre/Zug – Beginn | Fähre/Zug – Ende");
        } else {
            EXPECT_EQ(events, "Time overlap | Time conflict (GNSS vs VU clock) | "
                              "Absence of position information from GNSS receiver | External GNSS facility fault");
            EXPECT_EQ(specials, "Ferry/train – begin | Ferry/train – end");
        }
        ASSERT_TRUE(page->evalAwait("(document.querySelector('[data-section=events]').scrollIntoView(), true)"));
        page->pump(200);
        EXPECT_TRUE(page->screenshot((out / ("driver-events-both-blocks-" + language + ".png")).string()));
    }
}

// A newer download of the same card without its activity record beside the complete one: the
// banner names it and what it lacks, and the page's print carries the same lines. A driver
// whose only download lacks it shows that no activity data was found, never "no violations",
// on the screen and on paper.
TEST_F(DriverViews, FilesThatGaveLessAreNamedAndNoDataIsNoClean) {
    if (!page->started()) GTEST_SKIP();
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    testing::writeFileBytes(card.parent_path() / "Berg Anna neu.ddd", withoutActivity(syntheticDriver()));
    size(1240, 840);
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
    const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
    EXPECT_NE(banner.find("Berg Anna neu.ddd: enthält keine Tätigkeitsdaten"), std::string::npos) << banner;
    EXPECT_NE(banner.find("Berg Anna neu.ddd: nicht im Download: Tätigkeiten (1. Generation)"), std::string::npos) << banner;
    EXPECT_EQ(banner.find("Berg Anna.ddd"), std::string::npos) << banner;
    EXPECT_TRUE(page->screenshot((out / "driver-incomplete-banner.png").string()));

    ASSERT_TRUE(choosePeriod("2025-03"));
    const std::string words = printedWords(out / "print-incomplete");
    if (IsSkipped()) return;
    EXPECT_NE(words.find("Berg Anna neu.ddd: enthält keine Tätigkeitsdaten"), std::string::npos) << words;
    EXPECT_NE(words.find("MÖGLICHERWEISE UNVOLLSTÄNDIG"), std::string::npos) << words;
    ASSERT_TRUE(page->click("[data-action=notice-close]"));

    // Another driver whose one download lacks the activity record.
    const fs::path lone = temp.path() / "leer" / "Leer Lena.ddd";
    testing::writeFileBytes(lone, withoutActivity(syntheticDriver("Leer", "DF00000999999999")));
    shell.startupFile = lone.string();
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("document.querySelector('[data-field=driver]')?.textContent.includes('Leer')"));
    const std::string view = text("document.querySelector('[data-view=driver]').textContent");
    EXPECT_EQ(view.find("Keine Verstöße"), std::string::npos) << view.substr(0, 2000);
    EXPECT_NE(view.find("Keine Tätigkeitsdaten im Zeitraum gefunden"), std::string::npos);
    EXPECT_NE(view.find("Leer Lena.ddd: enthält keine Tätigkeitsdaten"), std::string::npos);
    EXPECT_TRUE(page->screenshot((out / "driver-no-activity.png").string()));
    const std::string printed = printedWords(out / "print-no-activity");
    if (IsSkipped()) return;
    EXPECT_EQ(printed.find("Keine Verstöße"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Keine Tätigkeitsdaten im Zeitraum gefunden"), std::string::npos) << printed;
}

// A period without findings is the clean green only while the analysis is whole: beside a newer
// download of the card that lacks its activity record, the view and its print say in amber that
// none was found and that the analysis may be incomplete, and the banner still names the file.
TEST_F(DriverViews, NoFindingsOfAnIncompleteAnalysisAreNotGreen) {
    if (!page->started()) GTEST_SKIP();
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    // Two working weeks from Monday, 26.05.2025, without any violation.
    const std::int64_t may26 = k2025Feb1 + 114 * 86400;
    const auto weeks = [&] { return syntheticDriver("Berg", "DF00000123456789", may26, 14, false, true); };
    testing::writeFileBytes(card, weeks());
    const std::string none = "document.querySelector('[data-field=no-violations]')";
    const std::string shown = "(() => { const e = " + none + "; return e ? `${e.dataset.result}|${getComputedStyle(e).color}|${e.textContent}` : ''; })()";
    const struct {
        bool whole;
        std::string result;
        std::string colour;
        std::string text;
        std::string picture;
    } cases[] = {
        {true, "clean", "rgb(15, 122, 86)", "Keine Verstöße", "driver-no-violations-whole"},
        {false, "incomplete", "rgb(166, 114, 15)", "Keine Verstöße gefunden – die Auswertung ist möglicherweise unvollständig",
         "driver-no-violations-incomplete"},
    };
    size(1240, 840);
    for (const auto& c : cases) {
        if (!c.whole) testing::writeFileBytes(card.parent_path() / "Berg Anna neu.ddd", withoutActivity(weeks()));
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        ASSERT_TRUE(choosePeriod("2025-05"));
        ASSERT_TRUE(page->waitFor("!!" + none, 8000)) << text("(() => { const v = document.querySelector('[data-view=driver]'); return (v?.dataset.state ?? '-') + ' ' + [...document.querySelectorAll('[data-section]')].map((e) => e.dataset.section).join(',') + ' ' + (document.querySelector('[data-section=violations]')?.textContent ?? '').slice(0, 1500); })()");
        EXPECT_EQ(text(shown), c.result + "|" + c.colour + "|" + c.text);
        EXPECT_EQ(value("!!document.querySelector('[data-banner=completeness]')"), c.whole ? "false" : "true");
        if (!c.whole) {
            const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
            EXPECT_NE(banner.find("Berg Anna neu.ddd: enthält keine Tätigkeitsdaten"), std::string::npos) << banner;
        }
        EXPECT_TRUE(page->screenshot((out / (c.picture + ".png")).string()));
        const std::string words = printedWords(out / ("print-" + c.picture));
        if (IsSkipped()) return;
        EXPECT_EQ(words.find("Keine Verstöße gefunden") != std::string::npos, !c.whole) << words;
        EXPECT_NE(words.find("Keine Verstöße"), std::string::npos) << words;
        EXPECT_EQ(words.find("MÖGLICHERWEISE UNVOLLSTÄNDIG") != std::string::npos, !c.whole) << words;
        EXPECT_EQ(text("[...document.querySelectorAll('#printReport .rp-status, #printReport .rp-none')].map((e) => e.className).join(' ')"),
                  c.whole ? "rp-status ok rp-none" : "rp-status rp-partial rp-none rp-partial");
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }
}

TEST_F(DriverViews, AMonthPrintsToOneLightPageInBothThemes) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty() || platform::findProgram("pdfinfo").empty())
        GTEST_SKIP() << "no print browser or poppler-utils";
    for (const std::string t : {"light", "dark"}) {
        theme = t;
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        ASSERT_TRUE(choosePeriod("2025-03"));
        ASSERT_TRUE(page->evalAwait("(window.__saved = [], window.__keep = null, true)").has_value());
        ASSERT_TRUE(page->click("[data-action=print]"));
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved]')"));
        const std::string path = text("document.querySelector('[data-field=saved-path]').textContent");
        EXPECT_EQ(fs::path(path).parent_path(), reports);
        EXPECT_EQ(fs::path(path).filename().string().rfind("Bericht Anna Berg 03.2025", 0), 0u) << path;
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(pdfPages(path), 1);
        const std::string words = platform::runAndCapture({"pdftotext", path, "-"}).output;
        EXPECT_NE(words.find("Anna Berg"), std::string::npos);
        EXPECT_NE(words.find("März 2025"), std::string::npos);
        EXPECT_GT(pageBrightness(path, temp.path() / ("page-" + t)), 200.0) << t;
        if (const char* out = std::getenv("DDD_SCREENSHOTS")) fs::copy_file(path, fs::path(out) / ("print-" + t + ".pdf"), fs::copy_options::overwrite_existing);
        fs::remove(path);
    }
    // The same month into the year folder, under the driver's and the month's name, after the
    // page has asked.
    ASSERT_TRUE(page->click("[data-action=notice-close]"));
    ASSERT_TRUE(page->click("[data-action=year-folder]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('dialog[data-dialog=save-year][open]')"));
    EXPECT_NE(text("document.querySelector('dialog[data-dialog=save-year]').textContent").find("Bericht Anna Berg 03.2025.pdf"), std::string::npos);
    ASSERT_TRUE(page->click("[data-action=dialog-yes]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
    const std::string saved = text("document.querySelector('[data-banner]').textContent");
    const std::string path = text("document.querySelector('[data-field=saved-path]')?.textContent ?? ''");
    EXPECT_EQ(fs::path(path).filename(), "Bericht Anna Berg 03.2025.pdf") << saved;
    EXPECT_EQ(fs::path(path).parent_path().filename(), "Tacho Berichte 2025") << saved;
    EXPECT_EQ(pdfPages(path), 1);
}

// The busiest month: two shifts every day of March 2025, each of 4 h 45 min driving without a
// break (a violation each), 9 h rests between them.
std::vector<std::uint8_t> busyDriver() {
    testing::DriverCardSpec spec;
    spec.identification.surname = "Voll";
    spec.identification.firstNames = "Max";
    spec.identification.cardNumber = "DF00000555555555";
    spec.days.clear();
    const std::int64_t march1 = k2025Feb1 + 28 * 86400;
    for (int d = 0; d < 31; ++d) {
        testing::DaySpec day;
        day.dayStart = march1 + d * 86400;
        day.presenceBcd = bcd(static_cast<unsigned>(d + 1));
        day.distanceKm = 700;
        day.changes = {changeWord(0, kDrive), changeWord(285, kRest), changeWord(825, kDrive), changeWord(1110, kRest)};
        spec.days.push_back(day);
    }
    spec.activityArea = 31 * 32 + 64;
    spec.lastDownload = march1 + 32 * 86400;
    return testing::driverCardDownload(spec);
}

// The busiest month printed from the dashboard keeps its type at the floors and goes on over
// further sheets, each with the driver, the period and "page n of m"; the ordinary month stays
// one sheet.
TEST_F(DriverViews, BusyMonthPrintsOverSeveralReadableSheets) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty() || platform::findProgram("pdfinfo").empty())
        GTEST_SKIP() << "no print browser or poppler-utils";
    const fs::path busy = temp.path() / "cards" / "Voll Max.ddd";
    testing::writeFileBytes(busy, busyDriver());
    shell.startupFile = busy.string();
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("2025-03"));
    ASSERT_TRUE(page->click("[data-action=print]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
    const std::string path = text("document.querySelector('[data-field=saved-path]')?.textContent ?? ''");
    ASSERT_TRUE(fs::exists(path)) << text("document.querySelector('[data-banner]').textContent");
    const int sheets = pdfPages(path);
    EXPECT_GE(sheets, 2);
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string types =
        platform::runAndCapture({python, (testing::sourceDir() / "tests/support/pdf_type.py").string(), path}).output;
    std::istringstream lines(types);
    int seen = 0;
    for (std::string line; std::getline(lines, line); ++seen) {
        std::istringstream fields(line);
        std::string number, smallest;
        std::getline(fields, number, '\t');
        std::getline(fields, smallest, '\t');
        EXPECT_GE(std::stod(smallest), 6.5 - 0.05) << line.substr(0, 200);
        const std::string label = "Seite " + std::to_string(seen + 1) + " von " + std::to_string(sheets);
        EXPECT_NE(line.find(label), std::string::npos) << line.substr(0, 300);
        EXPECT_NE(line.find("Max Voll"), std::string::npos) << line.substr(0, 300);
    }
    EXPECT_EQ(seen, sheets);
    if (const char* out = std::getenv("DDD_PRINT_PNG"))
        platform::runAndCapture({"pdftoppm", "-png", "-r", "70", path, (fs::path(out) / "busy-dashboard").string()});
}

// The whole period printed from the dashboard: every sheet names the driver and the period and
// carries its page of the pages, every character at the floor or above, and each month's page
// states its clock in the default setting too; in German and English.
TEST_F(DriverViews, WholePeriodPrintNamesDriverPageAndClockOnEverySheet) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty() || platform::findProgram("pdfinfo").empty())
        GTEST_SKIP() << "no print browser or poppler-utils";
    struct LanguageCase {
        const char* lang;
        const char* pages;  // "Seite {n} von {m}" with %d for the numbers
        const char* clock;
    };
    for (const LanguageCase& c : {LanguageCase{"de", "Seite %d von %d", "Alle Uhrzeiten: Ortszeit Deutschland (MEZ/MESZ)"},
                                  LanguageCase{"en", "Page %d of %d", "All times: local time Germany (CET/CEST)"}}) {
        SCOPED_TRACE(c.lang);
        lang = c.lang;
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        ASSERT_TRUE(choosePeriod("all"));
        ASSERT_TRUE(page->click("[data-action=print]"));
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
        const std::string path = text("document.querySelector('[data-field=saved-path]')?.textContent ?? ''");
        ASSERT_TRUE(fs::exists(path)) << text("document.querySelector('[data-banner]').textContent");
        const int sheets = pdfPages(path);
        EXPECT_GE(sheets, 3);
        const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        std::istringstream lines(
            platform::runAndCapture({python, (testing::sourceDir() / "tests/support/pdf_type.py").string(), path}).output);
        int seen = 0;
        int clocks = 0;
        for (std::string line; std::getline(lines, line); ++seen) {
            std::istringstream fields(line);
            std::string number, smallest;
            std::getline(fields, number, '\t');
            std::getline(fields, smallest, '\t');
            EXPECT_GE(std::stod(smallest), 6.5 - 0.05) << line.substr(0, 200);
            char label[64];
            std::snprintf(label, sizeof label, c.pages, seen + 1, sheets);
            EXPECT_NE(line.find(label), std::string::npos) << line.substr(0, 300);
            EXPECT_NE(line.find("Anna Berg \u00b7 "), std::string::npos) << line.substr(0, 300);
            if (line.find(c.clock) != std::string::npos) ++clocks;
        }
        EXPECT_EQ(seen, sheets);
        // February, March and April each open with the document's facts, the clock among them.
        EXPECT_GE(clocks, 3);
        if (const char* out = std::getenv("DDD_PRINT_PNG"))
            platform::runAndCapture({"pdftoppm", "-png", "-r", "70", path, (fs::path(out) / (std::string("whole-dashboard-") + c.lang)).string()});
    }
}

// The printout names its clock in the words of the workbook and the sources listing (the company
// country's zone), in its own language: three languages, the company's local time and UTC.
TEST_F(DriverViews, ThePrintoutNamesItsClockAsEveryOtherDocument) {
    if (!page->started()) GTEST_SKIP();
    struct Case {
        const char* lang;
        const char* mode;
        const char* clock;
    };
    const std::vector<Case> every = {
        {"de", "local", "Alle Uhrzeiten: Ortszeit Deutschland (MEZ/MESZ)"},
        {"en", "local", "All times: local time Germany (CET/CEST)"},
        {"fr", "local", "Toutes les heures : heure locale Allemagne (CET/CEST)"},
        {"de", "utc", "Alle Uhrzeiten in UTC (wie auf dem Tachografen)"},
        {"en", "utc", "All times in UTC (as on the tachograph)"},
        {"fr", "utc", "Toutes les heures en UTC (comme sur le tachygraphe)"},
    };
    // Every case is a print of the same steps; the sanitizer build prints each clock once, in
    // two of the languages.
    const std::vector<Case> cases = testing::kSanitizerBuild ? std::vector<Case>{every[0], every[5]} : every;
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.mode);
        lang = c.lang;
        clockMode = c.mode;
        ASSERT_TRUE(writeSettings());
        applyClockSettings();
        shell.startupFile = card.string();
        ASSERT_TRUE(open());
        ASSERT_TRUE(choosePeriod("2025-03"));
        const std::string words = printedWords(out / (std::string("print-clock-") + c.lang + "-" + c.mode));
        if (IsSkipped()) return;
        // The lines of a field may break between words.
        std::string flat = testing::replaceAll(words, "\\s+", " ");
        EXPECT_NE(flat.find(c.clock), std::string::npos) << flat.substr(0, 1500);
        EXPECT_EQ(flat.find("UTC+1"), std::string::npos) << flat.substr(0, 1500);
    }
    clockMode = "local";
    ASSERT_TRUE(writeSettings());
    applyClockSettings();
}

TEST_F(DriverViews, WorkbookIsAZipAndShowInFolderReachesTheFileManager) {
    if (!page->started()) GTEST_SKIP();
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("2025-03"));
    ASSERT_TRUE(page->click("[data-action=xlsx]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved]')"));
    const std::string path = text("document.querySelector('[data-field=saved-path]').textContent");
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(testing::zipPart(bytes, "[Content_Types].xml").empty());
    ASSERT_TRUE(page->click("[data-action=reveal]"));
    ASSERT_TRUE(page->engine().pumpUntil([&] { return !tools->calls("gdbus").empty(); }, testing::kPageWaitMs));
    const auto calls = tools->calls("gdbus");
    // The file manager is asked to show the workbook's own file.
    EXPECT_EQ(calls.back().at(10).find("['file://" + reports.string() + "/Tachodaten%20Anna%20Berg%2003.2025"), 0u) << calls.back().at(10);
    EXPECT_EQ(value("!!document.querySelector('[data-field=reveal-failed]')"), "false");
}

// Closing the window while the workbook, the CSV set or the attestation form is being written
// asks first, naming the document, with "continue" as the default; continued, the document is
// written. The worker's read of the download is held until the question has been answered, so
// the close comes while the document is being made on any machine.
TEST_F(DriverViews, ClosingWhileADocumentIsWrittenAsksFirst) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser";
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("2025-03"));
    const fs::path csvFolder = temp.path() / "csv";
    fs::create_directories(csvFolder);
    tools->answer("zenity", csvFolder.string() + "\n");
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool> holding{false}, released{false};
    platform::testing::ScopedReadHook hold([&](const fs::path& path) {
        if (path != card || std::this_thread::get_id() == window || released) return;
        holding = true;
        // The window's loop waits for its next task, not for this flag: one wakes it at once.
        page->engine().dispatch([] {});
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } release{released};
    // The form reads nothing more once its dialog is answered: its print is held instead.
    std::function<void()> heldPrint;
    host.setPdfPrinter([&](const std::string& html, const std::string& path, bool replace,
                           std::function<void(bool, const std::string&)> done) {
        heldPrint = [this, html, path, replace, done] { launchPdfRender(*printer, html, path, replace, done); };
        holding = true;
    });
    const std::string question = "document.querySelector('dialog[data-dialog=close-running]')";
    struct Case {
        const char* action;
        const char* job;
    } cases[] = {{"xlsx", "Die Excel-Datei wird noch geschrieben."},
                 {"csv", "Die CSV-Dateien werden noch geschrieben."},
                 {"form", "Die Bescheinigung wird noch geschrieben."}};
    for (const Case& c : cases) {
        holding = false;
        const bool form = std::string(c.action) == "form";
        released = form;
        heldPrint = nullptr;
        ASSERT_TRUE(page->click(std::string("[data-action=") + c.action + "]")) << c.action;
        if (form) {
            ASSERT_TRUE(page->waitFor("!!document.querySelector('dialog[data-dialog=form][open]')"));
            holding = false;
            ASSERT_TRUE(page->click("[data-action=dialog-write]"));
        }
        ASSERT_TRUE(page->engine().pumpUntil([&] { return holding.load(); }, testing::kPageWaitMs))
            << c.action << ": " << text("document.querySelector('[data-banner]')?.textContent ?? ''");
        page->engine().call("Page.close", "{}");
        ASSERT_TRUE(page->waitFor("!!" + question)) << c.action;
        EXPECT_EQ(text(question + ".querySelector('[data-field=close-job]').textContent"), c.job);
        EXPECT_EQ(text("document.activeElement.dataset.action"), "dialog-continue") << c.action;
        ASSERT_TRUE(page->click("[data-action=dialog-continue]"));
        ASSERT_TRUE(page->waitFor("!" + question));
        EXPECT_TRUE(page->engine().running());
        released = true;
        if (heldPrint) heldPrint();
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved]')", 2 * testing::kPageWaitMs))
            << c.action << ": " << text("document.querySelector('[data-banner]')?.textContent ?? ''");
        // The CSV set is named by its files' common stem in the chosen folder.
        const fs::path saved = text("document.querySelector('[data-field=saved-path]').textContent");
        EXPECT_TRUE(std::string(c.action) == "csv" ? !fs::is_empty(csvFolder) : fs::exists(saved)) << c.action << ": " << saved;
        EXPECT_EQ(value("(() => { const e = new Event('beforeunload', { cancelable: true });"
                        " dispatchEvent(e); return e.defaultPrevented; })()"),
                  "false")
            << c.action;
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }
}

TEST_F(DriverViews, LetterAndFormOfAMonthAndAMonthWithoutGaps) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser";
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("2025-03"));
    const std::string letter = writeLetter();
    EXPECT_TRUE(fs::exists(letter)) << letter;
    ASSERT_TRUE(page->click("[data-section=gaps] [data-action=gap-form]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('dialog[data-dialog=form][open]')"));
    ASSERT_TRUE(page->click("[data-action=dialog-write]"));
    ASSERT_TRUE(page->waitFor("document.querySelector('[data-field=saved-path]')?.textContent !== " + jsonString(letter)));
    const std::string form = text("document.querySelector('[data-field=saved-path]')?.textContent ?? document.querySelector('[data-banner]').textContent");
    EXPECT_TRUE(fs::exists(form)) << form;
    ASSERT_TRUE(choosePeriod("2025-02"));
    ASSERT_TRUE(page->click("[data-action=form]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('dialog[data-dialog=form][open]')"));
    ASSERT_TRUE(page->click("[data-action=dialog-write]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=info][data-info=no-gaps]')"));
    EXPECT_EQ(text("document.querySelector('[data-banner=info]').textContent"), "keine Lücken");
}

// A letter saved beside what a stopped save left: the letter page says what the save settled, under
// the save's own notice, in the page's language.
TEST_F(DriverViews, TheLetterPageSaysWhatTheSaveSettled) {
    if (!page->started()) GTEST_SKIP();
    if (engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser";
    // A save of this program stopped before its rows were written left its letter pending in the
    // letters' folder (the report folder, beside the ledger).
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    fs::create_directories(reports);
    const fs::path pending = reports / pendingFileName("Ohne_Belehrung.pdf", gone, false);
    std::ofstream(pending) << "%PDF-1.4\n";
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("2025-03"));
    const fs::path letter = writeLetter();
    EXPECT_TRUE(fs::exists(letter)) << letter;
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved] [data-list=stoppedRun]')"));
    EXPECT_EQ(text("document.querySelector('[data-list=stoppedRun] strong').textContent"),
              "Von einem abgebrochenen Lauf hinterlassen");
    EXPECT_EQ(text("[...document.querySelectorAll('[data-list=stoppedRun] li')].map(l => l.textContent).join('|')"),
              std::string("Nicht protokollierter Brief eines abgebrochenen Laufs verworfen: ") +
                  (reports / "Ohne_Belehrung.pdf").string());
    EXPECT_FALSE(fs::exists(pending));
    const fs::path shots = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : ::testing::TempDir());
    EXPECT_TRUE(page->screenshot((shots / "letter-settled-after-stop.png").string()));
}

// A unit download opened from the open dialog while the driver is shown: the vehicle view shows
// the unit, and back in the driver view every action works on the driver it shows and the
// header names that driver.
TEST_F(DriverViews, AUnitOpenedBesideTheDriverLeavesTheDriverViewOnItsDriver) {
    if (!page->started()) GTEST_SKIP();
    const fs::path unit = temp.path() / "units" / "Einheit.ddd";
    testing::writeFileBytes(unit, testing::vehicleDownloadOf());
    const std::string subject = "(() => { const s = document.querySelector('header [data-subject]');"
                                " return s ? s.dataset.subject + ': ' + s.querySelector('strong').textContent : 'none'; })()";
    ASSERT_TRUE(open());
    EXPECT_EQ(text(subject), "driver: Anna Berg");
    tools->answer("zenity", unit.string() + "\n");
    ASSERT_TRUE(page->click("header [data-action=open-file]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=vehicle][data-state=ready]')"));
    EXPECT_EQ(text(subject).rfind("vehicle: ", 0), 0u) << text(subject);
    const fs::path shots = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    EXPECT_TRUE(page->screenshot((shots / "unit-beside-driver-vehicle.png").string()));
    ASSERT_TRUE(page->click("[data-action=nav-driver]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')"));
    EXPECT_EQ(text(subject), "driver: Anna Berg");
    ASSERT_TRUE(choosePeriod("2025-03"));

    ASSERT_TRUE(page->click("[data-action=xlsx]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved]')"))
        << text("document.querySelector('[data-banner]').textContent");
    const std::string workbook = text("document.querySelector('[data-field=saved-path]').textContent");
    std::ifstream in(workbook, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(testing::zipPart(bytes, "xl/sharedStrings.xml").find("Berg"), std::string::npos);
    EXPECT_TRUE(page->screenshot((shots / "unit-beside-driver-driver.png").string()));
    ASSERT_TRUE(page->click("[data-action=notice-close]"));

    const fs::path csvFolder = temp.path() / "csv";
    fs::create_directories(csvFolder);
    tools->answer("zenity", csvFolder.string() + "\n");
    ASSERT_TRUE(page->click("[data-action=csv]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
    EXPECT_EQ(text("document.querySelector('[data-field=saved-path]')?.textContent ?? 'failed'"),
              (csvFolder / "Berg Anna 03.2025").string());
    ASSERT_TRUE(page->click("[data-action=notice-close]"));

    // The letter's dialog names the driver on screen.
    ASSERT_TRUE(page->click("[data-action=letter]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('dialog[data-dialog=letter][open], [data-banner=failed]')"));
    EXPECT_EQ(text("document.querySelector('dialog[data-dialog=letter][open] p')?.textContent ?? 'failed'"), "Anna Berg");
    ASSERT_TRUE(page->click("[data-action=dialog-cancel]"));

    // The printed report's sources listing names the driver's download.
    if (!engine::PrintBrowser::program().empty()) {
        ASSERT_TRUE(page->click("[data-action=print]"));
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=saved], [data-banner=failed]')"));
        const std::string pdf = text("document.querySelector('[data-field=saved-path]')?.textContent ?? 'failed'");
        std::ifstream listing(sourcesListingPath(pdf));
        const std::string sources((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
        EXPECT_NE(sources.find("Berg Anna.ddd"), std::string::npos) << sources;
        EXPECT_EQ(sources.find("Einheit"), std::string::npos) << sources;
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }

    // A setting the analysis depends on analyses the driver on screen again.
    ASSERT_TRUE(page->click("[data-action=nav-settings]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-action=settings-tab][data-tab=rules]')"));
    ASSERT_TRUE(page->click("[data-action=settings-tab][data-tab=rules]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('select[data-setting=counting]')"));
    const std::int64_t before = shell.analysisGeneration.load();
    ASSERT_TRUE(page->evalAwait("(() => { const s = document.querySelector('select[data-setting=counting]');"
                                " s.value = 'common'; s.dispatchEvent(new Event('change')); return true; })()"));
    ASSERT_TRUE(page->waitFor("document.querySelector('select[data-setting=counting]').value === 'common'"));
    ASSERT_TRUE(page->click("[data-action=nav-driver]"));
    ASSERT_TRUE(page->engine().pumpUntil([&] { return shell.analysisGeneration.load() > before; }, testing::kPageWaitMs));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready], [data-view=driver][data-state=error]')"));
    EXPECT_EQ(text("document.querySelector('[data-field=driver]')?.textContent ?? 'none'"), "Anna Berg");
    EXPECT_EQ(shell.currentFile, card.string());
}

TEST_F(DriverViews, RefusedAndDamagedFilesAndTwoQuickOpens) {
    if (!page->started()) GTEST_SKIP();
    const fs::path dlc = temp.path() / "x.DLC";
    const fs::path garbage = temp.path() / "garbage.ddd";
    const fs::path other = temp.path() / "other" / "Zweig.ddd";
    std::ofstream(dlc) << "DLC";
    std::ofstream(garbage) << std::string(3000, '\x5a');
    testing::writeFileBytes(other, syntheticDriver("Zweig", "DF00000999999999"));
    lang = "en";
    shell.startupFile = dlc.string();
    std::vector<std::string> chosen = {garbage.string(), card.string(), other.string()};
    std::size_t next = 0;
    page->engine().bind("tachoOpenFile", [&](const std::string&) { return jsonString(chosen.at(next++ % chosen.size())); });
    ASSERT_TRUE(openPage());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=error] [data-reply=dlc]')"));
    ASSERT_TRUE(page->click("[data-action=open-file]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=error] [data-banner=error]:not([data-reply])')"));
    // The program's German sentence, shown in the page language.
    EXPECT_NE(text("document.querySelector('[data-banner=error]').textContent").find("neither a readable driver card"), std::string::npos)
        << text("document.querySelector('[data-banner=error]').textContent");
    // Two opens one after the other: only the second one's driver is shown.
    ASSERT_TRUE(page->evalAwait("(document.querySelector('[data-action=open-file]').click(), document.querySelector('[data-action=open-file]').click(), true)").has_value());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')"));
    page->pump(500);
    EXPECT_EQ(text("document.querySelector('[data-field=driver]').textContent"), "Anna Zweig");
}

// A newer download of the card whose activity record does not decode (its cyclic-buffer pointers
// outside the buffer): the older one is analysed, the damaged one named in the banner and on
// paper.
TEST_F(DriverViews, ADamagedNewerDownloadIsSetAsideAndNamed) {
    if (!page->started()) GTEST_SKIP();
    testing::Bytes damaged = syntheticDriver();
    const auto split = readTlvRecords(damaged);
    for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
        if (r.fid == 0x0504 && r.length >= 4)
            std::fill_n(damaged.begin() + (r.value - damaged.data()), 4, std::uint8_t{0xFF});
    }
    testing::writeFileBytes(card.parent_path() / "Berg Anna neu.ddd", damaged);
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    size(1240, 840);
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
    const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
    EXPECT_NE(banner.find("Berg Anna neu.ddd: beschädigt, nicht ausgewertet"), std::string::npos) << banner;
    EXPECT_EQ(text("document.querySelector('[data-field=driver]').textContent"), "Anna Berg");
    EXPECT_TRUE(page->screenshot((out / "driver-damaged-newer.png").string()));
    ASSERT_TRUE(choosePeriod("2025-03"));
    const std::string words = printedWords(out / "print-damaged-newer");
    if (IsSkipped()) return;
    EXPECT_NE(words.find("Berg Anna neu.ddd: beschädigt, nicht ausgewertet"), std::string::npos) << words;
}

// Another driver's download appended to one of the card's: the file is set aside and named in
// the banner and on paper, the card's own download analysed as if it were alone; opened itself,
// the file is refused in the page language, as is a download followed by foreign bytes.
TEST_F(DriverViews, AFileOfTwoDownloadsIsSetAsideAndNamed) {
    if (!page->started()) GTEST_SKIP();
    const testing::Bytes own = syntheticDriver();
    const testing::Bytes both = testing::concat({own, syntheticDriver("Zweig", "DF00000999999999", k2025Feb1, 40)});
    testing::writeFileBytes(card.parent_path() / "Berg Anna beide.ddd", both);
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    size(1240, 840);
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
    const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
    EXPECT_NE(banner.find("Berg Anna beide.ddd: enthält mehr als einen Download, nicht ausgewertet"), std::string::npos)
        << banner;
    EXPECT_EQ(text("document.querySelector('[data-field=driver]').textContent"), "Anna Berg");
    EXPECT_TRUE(page->screenshot((out / "driver-two-downloads-in-one-file.png").string()));
    ASSERT_TRUE(choosePeriod("2025-03"));
    // Without a print tool the check skips; the refusals below are checked all the same.
    const std::string words = printedWords(out / "print-two-downloads-in-one-file");
    if (!IsSkipped()) {
        EXPECT_NE(words.find("enthält mehr als einen Download, nicht ausgewertet"), std::string::npos) << words;
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }

    // Files of a driver who has no other download: refused, as nothing of his can be analysed.
    const testing::Bytes other = syntheticDriver("Zweig", "DF00000999999999", k2025Feb1, 40);
    const fs::path alone = temp.path() / "alone" / "beide.ddd";
    const fs::path padded = temp.path() / "alone" / "aufgefuellt.ddd";
    const fs::path units = temp.path() / "alone" / "zwei-fahrzeuge.ddd";
    testing::writeFileBytes(alone, testing::concat({other, own}));
    testing::writeFileBytes(padded, testing::concat({other, testing::Bytes(512, 0)}));
    testing::writeFileBytes(units, testing::concat({testing::writeVuGen1({.vin = "WDB11111111111111", .plate = "B-AB 100"}),
                                                    testing::writeVuGen1({.vin = "WDB22222222222222", .plate = "M-XY 200"})}));
    struct Refusal {
        fs::path file;
        const char* language;
        const char* words;
    };
    const Refusal refusals[] = {
        {alone, "de", "Die Datei enthält mehr als einen Download und wird nicht ausgewertet."},
        {alone, "en", "The file holds more than one download and is not analysed."},
        {padded, "de", "Auf den Download folgen Bytes, die zu keinem Datensatz gehören"},
        {padded, "pl", "Po pobraniu następują bajty, które nie należą do żadnego rekordu"},
        {units, "en", "The vehicle file holds downloads of more than one vehicle and is not analysed."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.file.filename().string() + " " + r.language);
        lang = r.language;
        shell.startupFile = r.file.string();
        ASSERT_TRUE(openPage());
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=error] [data-banner=error]')"));
        const std::string shown = text("document.querySelector('[data-banner=error]').textContent");
        EXPECT_NE(shown.find(r.words), std::string::npos) << shown;
        EXPECT_EQ(shown.find("abgeschnitten"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("beschädigt"), std::string::npos) << shown;
        if (r.file == alone && std::string(r.language) == "de") {
            EXPECT_TRUE(page->screenshot((out / "driver-two-downloads-refused.png").string()));
        }
    }
}

// A file of the card that no analysis takes (cut inside a record, padded with bytes of no record,
// a second download appended), opened itself: the view analyses the card's usable download of the
// card folder, as opened at it, and names the opened file with why it was not analysed.
TEST_F(DriverViews, ASetAsideFileOpensItsDriversUsableDownloads) {
    if (!page->started()) GTEST_SKIP();
    const testing::Bytes own = syntheticDriver();
    const testing::Bytes older = syntheticDriver("Berg", "DF00000123456789", k2025Feb1, 40);
    ASSERT_TRUE(open());
    const std::string expected = text("[...document.querySelectorAll('[data-control=period] option')].map((o) => o.value).join()") + "|" +
                                 text("document.querySelector('[data-field=driver]').textContent");
    struct Case {
        const char* name;
        testing::Bytes bytes;
        const char* line;
    };
    const Case cases[] = {
        {"Berg Anna cut.ddd", testing::Bytes(own.begin(), own.end() - 10), "Berg Anna cut.ddd: abgeschnitten, nicht ausgewertet"},
        {"Berg Anna padded.ddd", testing::concat({own, testing::Bytes(512, 0)}),
         "Berg Anna padded.ddd: auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet"},
        {"Berg Anna beide.ddd", testing::concat({older, own}), "Berg Anna beide.ddd: enthält mehr als einen Download, nicht ausgewertet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp.path() / "aside" / c.name;
        testing::writeFileBytes(file, c.bytes);
        shell.startupFile = file.string();
        ASSERT_TRUE(open()) << text("document.querySelector('[data-banner=error]')?.textContent ?? ''");
        EXPECT_EQ(text("[...document.querySelectorAll('[data-control=period] option')].map((o) => o.value).join()") + "|" +
                      text("document.querySelector('[data-field=driver]').textContent"),
                  expected);
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
        const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
        EXPECT_NE(banner.find(c.line), std::string::npos) << banner;
        EXPECT_EQ(shell.currentFile, file.string());
        const char* shots = std::getenv("DDD_SCREENSHOTS");
        if (shots != nullptr && file.filename() == "Berg Anna cut.ddd") {
            EXPECT_TRUE(page->screenshot((fs::path(shots) / "driver-opened-at-a-cut-download.png").string()));
        }
        fs::remove(file);
    }
}

// A card download cut short, of a driver without another download, is refused in the page
// language, with its size and without a path.
TEST_F(DriverViews, ACutCardDownloadIsRefusedInThePageLanguage) {
    if (!page->started()) GTEST_SKIP();
    const testing::Bytes whole = syntheticDriver("Zweig", "DF00000999999999");
    const fs::path cut = temp.path() / "cut" / "Berg Anna cut.ddd";
    testing::writeFileBytes(cut, testing::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    lang = "en";
    shell.startupFile = cut.string();
    ASSERT_TRUE(openPage());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=error] [data-banner=error]')"));
    const std::string shown = text("document.querySelector('[data-banner=error]').textContent");
    // Where the missing part begins, the number written the English way.
    std::string at = std::to_string(whole.size() / 2);
    if (at.size() > 4) at.insert(at.size() - 3, ",");
    EXPECT_NE(shown.find("The file is cut off: a part is missing from byte " + at + " on."), std::string::npos) << shown;
    EXPECT_EQ(shown.find(temp.path().string()), std::string::npos) << shown;
}

// The program itself: the page takes the start-up file and opens it; a termination signal then
// ends the program normally.
TEST(DriverViewsProgram, OpensTheStartUpFileAndEndsOnTheSignal) {
    if (!testing::haveTools({"chromium-headless-shell"})) GTEST_SKIP() << "no headless browser";
    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", (dir.path() / "settings").string()};
    testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    testing::ScopedEnv display{"DISPLAY", std::nullopt};
    testing::ScopedEnv headless("DDD_HEADLESS", "1");
    const fs::path file = dir.path() / "cards" / "Berg Anna.ddd";
    testing::writeFileBytes(file, syntheticDriver());
    AppSettings s;
    s.onboardingDone = true;
    s.langChosen = true;
    s.tosVersion = 1;
    s.usageStats = "no";
    s.scanWholeDisk = false;
    s.cardRoots = {file.parent_path().string()};
    ASSERT_TRUE(saveSettings(s));
    const std::string errors = (dir.path() / "stderr.txt").string();
    const auto child = testing::startProgram({"--open", file.string()}, errors);
    ASSERT_GT(child.pid, 0);
    const bool opened = !testing::waitForOutput({"grep", "-m1", "DIAG: open: walk", errors}, testing::kPageWaitMs).empty();
    ::kill(child.pid, SIGTERM);
    EXPECT_TRUE(opened) << testing::fileText(errors);
    EXPECT_EQ(testing::waitForExit(child.pid, testing::kPageWaitMs), 0) << testing::fileText(errors);
}

// Five years of one card in 20 downloads of 92 days: the first paint after the reply, a month
// switch, the lazy day list, and screenshots of the whole period.
TEST_F(DriverViews, FiveYearDriverPaintsLazily) {
    if (!page->started()) GTEST_SKIP();
    for (int i = 0; i < 20; ++i)
        testing::writeFileBytes(card.parent_path() / ("Berg " + std::to_string(i) + ".ddd"),
                                syntheticDriver("Berg", "DF00000123456789", k2025Feb1 - (20 - i) * 92 * 86400, 92));
    ASSERT_TRUE(open());
    ASSERT_TRUE(choosePeriod("all"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-list=days] [data-date]')"));
    // About 60 bars at a time.
    const int bars = std::stoi(value("document.querySelectorAll('[data-list=days] [data-date]').length"));
    EXPECT_GE(bars, 60);
    EXPECT_LE(bars, 180);
    ASSERT_TRUE(choosePeriod("2024-06"));
    ASSERT_TRUE(choosePeriod("2024-05"));
    const std::string timing = text("JSON.stringify(performance.getEntriesByType('measure').filter(m => m.name.startsWith('dashboard:render:driver')).map(m => Math.round(m.duration)))");
    std::cout << "render times (ms): " << timing << std::endl;
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    for (const std::string t : {"light", "dark"}) {
        ASSERT_TRUE(page->evalAwait("(document.documentElement.dataset.theme = '" + t + "', true)").has_value());
        for (const auto& [w, hgt] : {std::pair{1240, 840}, std::pair{1024, 700}}) {
            size(w, hgt);
            EXPECT_TRUE(page->screenshot((out / ("five-years-" + t + "-" + std::to_string(w) + ".png")).string()));
        }
    }
}

// A real card of the corpus: rows and badge against the program's own reply, asked for in the
// same page.
TEST_F(DriverViews, CorpusCardRowsFollowTheReply) {
    if (!page->started()) GTEST_SKIP();
    const auto folder = testing::corpusDir();
    if (!folder) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int checked = 0;
    for (const fs::path& file : testing::corpusCardFiles({".ddd", ".DDD"})) {
        if (checked == 2) break;
        shell.startupFile = file.string();
        ASSERT_TRUE(openPage());
        if (!page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready], [data-view=driver][data-state=error], [data-view=vehicle]')")) continue;
        if (value("!!document.querySelector('[data-view=driver][data-state=ready]')") != "true") continue;
        ASSERT_TRUE(choosePeriod("all"));
        ASSERT_TRUE(page->evalAwait("(async () => { for (let i = 0; i < 400; i++) { const b = document.querySelector('[data-list] [data-action=show-more]'); if (!b) return true; b.click(); await new Promise(r => setTimeout(r, 0)); } return false; })()").value_or("") == "true");
        // The program's reply for the file, asked for once and kept in the page for the checks.
        ASSERT_EQ(value("(async () => { window.__oracle = await tachoAnalyze(" + jsonString(file.string()) +
                        "); return true; })()"),
                  "true") << file;
        const std::string oracle = "window.__oracle";
        const std::string shifts = value("(async () => " + oracle + ".counts.shifts)()");
        EXPECT_EQ(value("document.querySelectorAll('[data-list=shifts] tr').length"), shifts) << file;
        const std::string list = counting == "common" ? "violations" : "legalViolations";
        EXPECT_EQ(value("document.querySelectorAll('[data-section=violations] [data-violation]').length"),
                  value("(async () => " + oracle + "." + list + ".length)()")) << file;
        EXPECT_EQ(text("document.querySelector('[data-signature]')?.dataset.code ?? ''"),
                  text("(async () => " + oracle + ".verify?.code ?? '')()")) << file;
        EXPECT_EQ(value("!!document.querySelector('[data-banner=completeness]')"),
                  value("(async () => { const r = " + oracle + "; return r.groupResolved === false || r.scanFoldersUnreadable > 0 || r.scanFilesUnreadable > 0 || r.scanFilesNotDownloaded > 0 || r.scanCancelled === true || r.scanCutShort === true; })()")) << file;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

fs::path screenshotFolder(const testing::TempDir& temp) {
    const char* named = std::getenv("DDD_SCREENSHOTS");
    return named != nullptr ? fs::path(named) : temp.path();
}

// A unit download that holds only its activities: the vehicle view names the three kinds of data
// it lacks in one banner and says "not in the download" where their rows or counts would be.
TEST_F(DriverViews, AVehicleDownloadNamesTheDataItLacks) {
    if (!page->started()) GTEST_SKIP();
    namespace vf = vehicle::fixtures;
    testing::VuSpec spec{.vin = "WDB1234567890ABCD", .nation = 0x0D, .plate = "B-XY 123"};
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t day = vf::utc(2025, 3, 3) + static_cast<std::uint32_t>(i) * 86400;
        spec.days.push_back({.date = day, .odometerMidnight = 1000 + static_cast<std::uint32_t>(i) * 300,
                             .cardIw = {vf::card("Berg", "DF00000123456789", day + 6 * 3600, day + 14 * 3600, 1000, 1200)},
                             .activityWords = {vf::change(0, 0, vf::kRest), vf::change(6, 0, vf::kDriving),
                                               vf::change(14, 0, vf::kRest)}});
    }
    spec.currentTime = vf::utc(2025, 3, 6, 0, 10);
    spec.lastDownloadTime = spec.currentTime;
    const fs::path unit = temp.path() / "units" / "B-XY 123.ddd";
    testing::writeFileBytes(unit, testing::writeVuGen1(spec));
    lang = "en";
    shell.startupFile = unit.string();
    size(1240, 840);
    ASSERT_TRUE(openPage());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=vehicle][data-state=ready] [data-banner=absent]')"));
    EXPECT_EQ(text("JSON.stringify([...document.querySelectorAll('[data-banner=absent] li')].map((li) => li.textContent))"),
              "[\"No events and faults in this download\",\"No detailed speed data in this download\","
              "\"No technical data in this download\"]");
    // The tiles of the kinds it lacks say so; those of its activities count.
    EXPECT_EQ(text("JSON.stringify([...document.querySelectorAll('.tile.absent')].map((t) => t.dataset.tile + ': ' + "
                   "t.querySelector('.tile-value').textContent))"),
              "[\"log: not in the download\",\"speedDays: not in the download\"]");
    EXPECT_EQ(text("document.querySelector('[data-tile=sessions] .tile-value').textContent"), "3");
    EXPECT_TRUE(page->screenshot((screenshotFolder(temp) / "vehicle-absent-data.png").string()));
}

// A unit download cut to its overview: every tile and section of the data it lacks says so, none
// shows 0 or "no entries".
TEST_F(DriverViews, AnOverviewOnlyVehicleDownloadShowsNoCleanResult) {
    if (!page->started()) GTEST_SKIP();
    testing::VuSpec spec{.vin = "WDB1234567890ABCD", .nation = 0x0D, .plate = "B-XY 123"};
    spec.currentTime = vehicle::fixtures::utc(2025, 3, 6, 0, 10);
    const fs::path unit = temp.path() / "units" / "B-XY 123.ddd";
    testing::writeFileBytes(unit, testing::writeVuGen1(spec));
    lang = "en";
    shell.startupFile = unit.string();
    size(1240, 840);
    ASSERT_TRUE(openPage());
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=vehicle][data-state=ready] [data-banner=absent]')"));
    EXPECT_EQ(text("String([...document.querySelectorAll('.tile')].filter((t) => !t.classList.contains('absent')).length)"), "0");
    EXPECT_EQ(text("JSON.stringify(['noCard', 'odometer', 'sessions', 'log', 'speed'].map((part) => "
                   "document.querySelector(`[data-part=${part}]`).textContent.includes('in this download')))"),
              "[true,true,true,true,true]");
    const std::string view = text("document.querySelector('[data-view=vehicle]').textContent");
    EXPECT_EQ(view.find("No entries"), std::string::npos) << view;
    EXPECT_TRUE(page->screenshot((screenshotFolder(temp) / "vehicle-overview-only.png").string()));
}

// A card read that stops part-way (the card pulled) is headed as a failed read above the analysis
// shown before, which stays.
TEST_F(DriverViews, AFailedCardReadKeepsTheShownAnalysisUnderItsHeading) {
    if (!page->started()) GTEST_SKIP();
    testing::VirtualReader reader;
    const std::string why = reader.start();
    if (!why.empty()) GTEST_SKIP() << "no virtual reader: " << why;
    testing::TempDir runtime;
    testing::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    lang = "en";
    size(1240, 840);
    ASSERT_TRUE(open());
    auto pulled = testing::simScriptFromDownload(testing::fullGen2DriverCard());
    pulled.pullAfter = 60;
    reader.insert(pulled);
    ASSERT_TRUE(page->click("[data-action=read-card]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-panel=readers] [data-action=reader-0]')"));
    ASSERT_TRUE(page->click("[data-panel=readers] [data-action=reader-0]"));
    ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready] [data-reply=card-read]')"));
    EXPECT_EQ(text("document.querySelector('[data-reply=card-read]').textContent"),
              "The card was not readThe card was removed during reading.");
    EXPECT_EQ(text("document.querySelector('[data-field=driver]').textContent"), "Anna Berg");
    EXPECT_TRUE(page->screenshot((screenshotFolder(temp) / "driver-card-read-failed.png").string()));
}

// Real cards of the corpus: every shift row's vehicle cell and violation count are the ones the
// analysis gives that shift (its vehicles, the violations it owns: the printed report's column),
// for the shifts past midnight too.
// The real second-generation cards of the corpus as a tool that reads only the second
// application writes them: the genuine records' verdict stands beside the banner that names the
// missing first-generation part, on the screen and on paper.
TEST_F(DriverViews, CorpusSecondGenerationCardsWithoutTheirFirstGenerationPart) {
    if (!page->started()) GTEST_SKIP();
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    int checked = 0;
    for (const fs::path& file : testing::corpusFiles({".ddd", ".tgd"})) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto split = readTlvRecords(bytes);
        if (!std::holds_alternative<TlvContainer>(split) || !std::get<TlvContainer>(split).hasGen2Appendix) continue;
        const fs::path stripped = temp.path() / ("real" + std::to_string(++checked)) / "Karte.ddd";
        testing::writeFileBytes(stripped, withoutRecords(bytes, [](const TlvRecord& r) {
            return r.appendix < 2 && r.fid != 0x0002 && r.fid != 0x0005;
        }));
        shell.startupFile = stripped.string();
        size(1240, 840);
        ASSERT_TRUE(open());
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
        const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
        EXPECT_NE(banner.find("Die Auswertung ist möglicherweise unvollständig"), std::string::npos) << banner;
        EXPECT_NE(banner.find("Karte.ddd: nicht im Download: Ganzer Kartenteil der 1. Generation"), std::string::npos) << banner;
        EXPECT_EQ(text("document.querySelector('[data-signature]')?.dataset.signature"), "authentic");
        EXPECT_TRUE(page->screenshot((out / ("real-without-first-generation-" + std::to_string(checked) + ".png")).string()));
        const std::string words = printedWords(out / ("print-real-without-first-generation-" + std::to_string(checked)));
        if (IsSkipped()) return;
        // The words only: they hold a real driver's data.
        EXPECT_NE(words.find("MÖGLICHERWEISE UNVOLLSTÄNDIG"), std::string::npos);
        EXPECT_NE(words.find("Ganzer Kartenteil der 1. Generation"), std::string::npos);
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }
    EXPECT_GT(checked, 0);
}

// A real card download beside a copy with a changed activity record whose signatures and
// certificates were removed: the copy cannot be checked, is analysed, and is named with its
// verdict on the screen and on paper; the badge never says that nothing hints at a change.
TEST_F(DriverViews, CorpusDownloadBesideACopyThatCannotBeChecked) {
    if (!page->started()) GTEST_SKIP();
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    int checked = 0;
    for (const fs::path& file : testing::corpusCardFiles({".ddd", ".tgd"})) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (sign::verifyDownload(bytes).status != "authentic") continue;
        std::vector<std::uint8_t> copy = withoutRecords(bytes, [](const TlvRecord& r) {
            return (r.fid & 0xFF00) == 0xC100 || (r.appendix & 1) != 0;
        });
        // A changed bit of the activity records whose change still decodes: the analysis reads it.
        const auto split = readTlvRecords(copy);
        std::size_t value = 0, length = 0;
        for (const TlvRecord& r : std::get<TlvContainer>(split).records)
            if (r.fid == 0x0504 && value == 0) value = r.headerOffset + 5, length = r.length;
        for (std::size_t at = value + length / 2; at < value + length / 2 + 64; ++at) {
            copy[at] ^= 0x01;
            const auto parsed = parseCardDownload(copy);
            if (std::holds_alternative<DriverCardFile>(parsed) && !cardRecordsDamaged(std::get<DriverCardFile>(parsed))) break;
            copy[at] ^= 0x01;
        }
        const fs::path folder = temp.path() / ("unchecked" + std::to_string(++checked));
        testing::writeFileBytes(folder / "Alt.ddd", bytes);
        testing::writeFileBytes(folder / "Neu.ddd", copy);
        searchRoots = {folder.string()};
        shell.startupFile = (folder / "Alt.ddd").string();
        size(1240, 840);
        ASSERT_TRUE(open());
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=completeness]')"));
        const std::string banner = text("document.querySelector('[data-banner=completeness]').textContent");
        EXPECT_NE(banner.find("Neu.ddd: Echtheit nicht prüfbar (keine Signaturen), mit ausgewertet"), std::string::npos) << banner;
        const std::string summary = text("document.querySelector('.sig-summary')?.textContent ?? ''");
        EXPECT_EQ(summary, sentence::kVerifyUncheckedBeside);
        EXPECT_TRUE(page->screenshot((out / ("real-beside-unchecked-copy-" + std::to_string(checked) + ".png")).string()));
        const std::string words = printedWords(out / ("print-real-beside-unchecked-copy-" + std::to_string(checked)));
        if (IsSkipped()) return;
        EXPECT_NE(words.find("Echtheit nicht prüfbar (keine Signaturen), mit ausgewertet"), std::string::npos);
        EXPECT_EQ(words.find("kein Hinweis auf eine Veränderung"), std::string::npos);
        ASSERT_TRUE(page->click("[data-action=notice-close]"));
    }
    EXPECT_GT(checked, 0);
}

// A real unit download beside a copy of it that cannot be checked (its member-state certificate
// naming an unknown root): the vehicle view names the copy with its verdict in its search banner,
// and so does the printed report, as a user prints it.
TEST_F(DriverViews, CorpusUnitDownloadBesideACopyThatCannotBeChecked) {
    if (!page->started()) GTEST_SKIP();
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const fs::path out = fs::path(std::getenv("DDD_SCREENSHOTS") ? std::getenv("DDD_SCREENSHOTS") : temp.path().string());
    const std::string line = "Neu.ddd: Echtheit nicht prüfbar (unbekanntes Wurzelzertifikat), mit ausgewertet";
    int checked = 0;
    for (const fs::path& file : testing::corpusFiles({".ddd", ".tgd", ".ddd_"})) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const FileVerification genuine = sign::verifyDownload(bytes);
        if (genuine.kind != "vu" || genuine.status != "authentic" || checked == 2) continue;
        const fs::path folder = temp.path() / ("unit-unchecked" + std::to_string(++checked));
        testing::writeFileBytes(folder / "Alt.ddd", bytes);
        testing::writeFileBytes(folder / "Neu.ddd", testing::vuWithUnknownRoot(bytes, bytes[1] > 0x20));
        searchRoots = {folder.string()};
        vehicleRoots = searchRoots;
        shell.startupFile = (folder / "Alt.ddd").string();
        size(1240, 840);
        ASSERT_TRUE(openPage());
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-view=vehicle][data-state=ready]')"));
        const std::string banner = text("document.querySelector('[data-banner=search]')?.textContent ?? ''");
        EXPECT_NE(banner.find(line), std::string::npos) << banner;
        EXPECT_EQ(text("document.querySelector('[data-field=downloads]').textContent"), "2");
        EXPECT_TRUE(page->screenshot((out / ("vehicle-beside-unchecked-copy-" + std::to_string(checked) + ".png")).string()));
        if (engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser (chromium-headless-shell)";
        if (platform::findProgram("pdftotext").empty()) GTEST_SKIP() << "no pdftotext (poppler-utils)";
        fs::remove_all(reports);
        ASSERT_TRUE(page->click("[data-action=vehicle-pdf]"));
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=pdf-done], [data-banner=error]')"));
        ASSERT_TRUE(page->waitFor("!!document.querySelector('[data-banner=pdf-done]')"))
            << text("document.querySelector('[data-banner=error]').textContent");
        std::string words;
        for (const auto& entry : fs::directory_iterator(reports))
            if (entry.path().extension() == ".pdf") {
                words += platform::runAndCapture({"pdftotext", entry.path().string(), "-"}).output;
                if (std::getenv("DDD_SCREENSHOTS") != nullptr && !platform::findProgram("pdftoppm").empty())
                    platform::runAndCapture({"pdftoppm", "-png", "-r", "70", "-f", "1", "-l", "1", entry.path().string(),
                                             (out / ("print-vehicle-beside-unchecked-copy-" + std::to_string(checked))).string()});
            }
        std::replace(words.begin(), words.end(), '\n', ' ');  // a line the page breaks is still one line
        EXPECT_NE(words.find(line), std::string::npos) << words.substr(0, 2000);
        EXPECT_EQ(words.find("kein Hinweis auf eine Veränderung"), std::string::npos);
    }
    if (checked == 0) GTEST_SKIP() << "no authentic unit downloads in the corpus";
}

TEST_F(DriverViews, CorpusShiftRowsShowTheShiftsVehiclesAndViolations) {
    if (!page->started()) GTEST_SKIP();
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int checked = 0;
    bool vehicleShown = false;
    bool pastMidnight = false;
    bool countShown = false;
    for (const fs::path& file : testing::corpusCardFiles({".ddd", ".tgd"})) {
        shell.startupFile = file.string();
        ASSERT_TRUE(openPage());
        if (!page->waitFor("!!document.querySelector('[data-view=driver][data-state=ready], [data-view=driver][data-state=error], [data-view=vehicle]')")) continue;
        if (value("!!document.querySelector('[data-view=driver][data-state=ready]')") != "true") continue;
        // The oracle below analyses the file alone, as the page does when no folder holds more of it.
        if (value("(async () => (await tachoAnalyze(" + jsonString(file.string()) + ")).filesMerged)()") != "1") continue;
        ASSERT_TRUE(choosePeriod("all"));
        ASSERT_TRUE(page->evalAwait("(async () => { for (let i = 0; i < 400; i++) { const b = document.querySelector('[data-list=shifts] [data-action=show-more]') ?? document.querySelector('[data-section=shifts] [data-action=show-more]'); if (!b) return true; b.click(); await new Promise(r => setTimeout(r, 0)); } return false; })()").value_or("") == "true");
        const report::ReportModel model = report::analyseWithSettings({file.string()});
        ASSERT_TRUE(model.ok) << model.error;
        const std::vector<std::int32_t> counts = report::violationsPerShift(model, true);
        std::string expected = "[";
        for (std::size_t i = 0; i < model.shifts.size(); ++i) {
            const report::Shift& s = model.shifts[i];
            if (i > 0) expected += ',';
            expected += jsonString(s.vehicles + "|" + (counts[i] > 0 ? std::to_string(counts[i]) : ""));
            vehicleShown = vehicleShown || !s.vehicles.empty();
            countShown = countShown || counts[i] > 0;
            pastMidnight = pastMidnight || (counts[i] > 0 && (s.begin / 86400) != (s.end / 86400));
        }
        expected += "]";
        EXPECT_EQ(text("JSON.stringify([...document.querySelectorAll('[data-list=shifts] tr[data-shift]')].map((r) => "
                       "r.cells[8].textContent + '|' + r.cells[9].textContent))"),
                  expected)
            << file;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(vehicleShown);
    EXPECT_TRUE(countShown);
    EXPECT_TRUE(pastMidnight);
}

}  // namespace
}  // namespace ddd::app
