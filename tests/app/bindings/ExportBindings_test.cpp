// The export calls of the page on the current analysis and vehicle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/bindings/ExportBindings.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/common/Json.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "tests/support/CardWriter.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Runs the export calls against a real driver card in a temporary folder and compares their JSON
// replies and the files they leave. The driver exports go through a page in the engine, because
// they answer from a worker; a test must call bindDriverExports first and skip when no browser
// starts. The vehicle calls are plain functions on the shared shell state and need no page. SetUp
// saves settings that name a report folder and turn asking off, so workbooks are placed without a
// dialog.
class ExportCalls : public ::testing::Test {
  protected:
    testing::TempDir temp;
    // Set before SetUp saves the settings, so they are kept under the temporary folder; it uses
    // temp's path and so must be declared after it.
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    fs::path reports = temp.path() / "berichte";
    ShellState shell;
    LinuxShellHost host;
    // Declared last, so it is destroyed first, while the shell and host its bindings point to
    // still exist. It stays null in a test that never binds the driver exports.
    std::unique_ptr<testing::PageHarness> page;

    void SetUp() override {
        AppSettings s;
        s.berichtFolder = reports.string();
        s.askEachTime = false;
        ASSERT_TRUE(saveSettings(s));
        const fs::path card = temp.path() / "cards" / "a.ddd";
        testing::writeFileBytes(card, testing::driverCardDownload(testing::DriverCardSpec{}));
        shell.currentFile = card.string();
    }
    void TearDown() override {
        if (page) shutDownDashboard(shell, {});
    }
    // The driver exports answer from the document worker: through the engine, as the page calls.
    bool bindDriverExports() {
        page = std::make_unique<testing::PageHarness>();
        if (!page->started()) return false;
        bindDashboardRows({&page->engine(), &shell, &host, {}}, {"tachoExportXlsx", "tachoExportCsv"});
        return page->loadPage("<!doctype html><p>exports</p>");
    }
    // The reply's JSON text ("null" for null).
    std::string exportXlsxReply(const std::string& name, const std::string& selection) {
        return page->evalString("tachoExportXlsx(" + jsonString(name) + "," + jsonString(selection) +
                                ").then(r => JSON.stringify(r))")
            .value_or("<none>");
    }
    std::string exportCsvReply(const std::string& selection) {
        return page->evalString("tachoExportCsv(" + jsonString(selection) + ").then(r => JSON.stringify(r))")
            .value_or("<none>");
    }
};

TEST_F(ExportCalls, WorkbookGoesToAFreeNameInTheReportFolder) {
    if (!bindDriverExports()) GTEST_SKIP() << "no headless browser";
    // The default name is already taken, so the export has to move on to the first free number,
    // which is 2.
    testing::writeFileBytes(reports / "Bericht.xlsx", {'x'});
    const std::string reply = exportXlsxReply("", "*");
    EXPECT_EQ(reply, "{\"ok\":true,\"path\":\"" + (reports / "Bericht (2).xlsx").string() + "\",\"auto\":true}");
    EXPECT_TRUE(fs::is_regular_file(reports / "Bericht (2).xlsx"));
    std::ifstream kept(reports / "Bericht.xlsx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");  // never overwritten

    // A name that would leave the folder is refused; nothing is written outside.
    for (const char* bad : {"../x", "a/b", "..", "x\x01y"}) {
        // With ../x the target would be x.xlsx beside the report folder, the path checked after
        // the loop. The last name holds a control character instead of a path part.
        const std::string refused = exportXlsxReply(bad, "*");
        EXPECT_EQ(refused, "{\"ok\":false,\"path\":\"\",\"auto\":true,\"error\":\"Ungültiger Dateiname.\"}") << bad;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "x.xlsx"));

    // Without an open file both exports answer null instead of an error object.
    shell.currentFile.clear();
    EXPECT_EQ(exportXlsxReply("", "*"), "null");
    EXPECT_EQ(exportCsvReply("__all__"), "null");
}

TEST_F(ExportCalls, CsvTablesGoIntoTheChosenFolderUnderTheFilesStemAndPeriod) {
    if (!bindDriverExports()) GTEST_SKIP() << "no headless browser";
    testing::FakeTools tools;
    const fs::path out = temp.path() / "export";
    fs::create_directories(out);
    tools.answer("zenity", out.string() + "\n");
    const std::string reply = exportCsvReply("__all__");
    // The reply is not a file but the common start of the names: a from a.ddd and the period
    // 01.2024. Each table adds an underscore and its own ending to it.
    EXPECT_EQ(reply, "\"" + (out / "a 01.2024").string() + "\"");
    bool any = false;
    for (const auto& entry : fs::directory_iterator(out)) {
        any = true;
        EXPECT_EQ(entry.path().filename().string().rfind("a 01.2024_", 0), 0u) << entry.path();
        EXPECT_EQ(entry.path().extension(), ".csv");
    }
    // Without this check an empty folder would pass, since the loop would compare nothing.
    EXPECT_TRUE(any);
    ASSERT_EQ(tools.calls("zenity").size(), 1u);
    tools.answer("zenity", "", 1);  // cancelled
    EXPECT_EQ(exportCsvReply("__all__"), "null");
}

TEST_F(ExportCalls, WhenEveryNumberedNameIsTakenTheReplyIsAnError) {
    if (!bindDriverExports()) GTEST_SKIP() << "no headless browser";
    fs::create_directories(reports);
    testing::writeFileBytes(reports / "R.xlsx", {'x'});
    // Together with R.xlsx this takes 999 names, R (2) up to R (999), so the search for a free one
    // has to end with an error.
    for (int n = 2; n <= 999; ++n) testing::writeFileBytes(reports / ("R (" + std::to_string(n) + ").xlsx"), {'x'});
    const std::string reply = exportXlsxReply("R", "*");
    EXPECT_EQ(reply.rfind("{\"ok\":false,", 0), 0u) << reply;
    EXPECT_NE(reply.find("\"error\":\"Im Berichtsordner ist kein freier Dateiname mehr.\""), std::string::npos);
}

TEST_F(ExportCalls, VehicleViewOfAMonthAndTheVehicleWorkbook) {
    // No vehicle is loaded yet, so the view is null.
    EXPECT_EQ(vehicleViewReply(shell, "[\"__all__\"]"), "null");
    const auto bytes = testing::vehicleDownloadOf({1707696000u, 1710374400u});  // 12 Feb and 14 Mar 2024
    std::vector<VehicleUnitFile> files;
    files.emplace_back(bytes, parseVuDownload(bytes));
    shell.currentVehicle = std::make_shared<vehicle::VehicleModel>(vehicle::buildVehicleModel(files));
    ASSERT_TRUE(shell.currentVehicle->ok);
    const std::string march = vehicleViewReply(shell, "[\"03.2024\"]");
    const std::string all = vehicleViewReply(shell, "[\"__all__\"]");
    EXPECT_EQ(march.rfind("{\"ok\":true", 0), 0u) << march.substr(0, 200);
    // Data lies in two months, so a view that ignored the chosen month would equal the full one.
    EXPECT_NE(march, all);
    EXPECT_NE(march.find("\"month\":\"03.2024\""), std::string::npos) << march.substr(0, 400);
    // The empty name falls back to Fahrzeug, and the first number is not needed because the report
    // folder has no such file yet.
    const std::string reply = vehicleXlsxReply(shell, host, "[\"\",\"03.2024\"]");
    EXPECT_EQ(reply, "{\"ok\":true,\"path\":\"" + (reports / "Fahrzeug.xlsx").string() + "\",\"auto\":true}");
}

}  // namespace
}  // namespace ddd::app
