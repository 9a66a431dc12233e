// The letter and form page calls through the real engine, with a printer stand-in that writes
// the document's HTML as the "PDF" or fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/bindings/LetterBindings.h"
#include "ddd/app/bindings/LetterRequests.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/print/PdfJob.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/platform/Process.h"
#include "tests/support/CardWriter.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMarch4 = 1709510400;  // 2024-03-04 00:00 UTC

// Two days of twelve hours' driving with a week without card data between them.
testing::Bytes overDrivenCard() {
    testing::DriverCardSpec spec;
    spec.days.clear();
    std::uint32_t counter = 1;
    for (std::int64_t day : {kMarch4, kMarch4 + 86400, kMarch4 + 9 * 86400}) {
        testing::DaySpec d;
        d.dayStart = day;
        d.presenceBcd = counter++;
        d.changes = {testing::changeWord(0, 0), testing::changeWord(300, 3), testing::changeWord(300 + 12 * 60, 0)};
        spec.days.push_back(d);
    }
    spec.lastDownload = kMarch4 + 12 * 86400;
    return testing::driverCardDownload(spec);
}

std::string fileText(const fs::path& path) {
    std::string out;
    std::error_code ec;
    readFileText(path.string(), out, ec, kNoReadLimit);
    return out;
}

// The JSON text a call answers, as the page sees it after JSON.stringify.
std::string unquote(const std::optional<std::string>& text) {
    if (!text || text->size() < 2) return "<none>";
    std::string out;
    for (std::size_t i = 1; i + 1 < text->size(); ++i) {
        if ((*text)[i] == '\\' && i + 2 < text->size()) ++i;
        out += (*text)[i];
    }
    return out;
}

class LetterCalls : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    testing::PageHarness h;
    ShellState shell;
    LinuxShellHost host;
    fs::path folder = temp.path() / "out";
    bool renderOk = true;
    bool ledgerBreaksWhilePrinting = false;
    bool placedAsPrinted = false;  // the "PDF" goes to its file as the printer places a printed one

    void SetUp() override {
        if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
        const testing::Bytes card = overDrivenCard();
        shell.currentFile = temp.write("card.ddd", std::string(card.begin(), card.end())).string();
        AppSettings settings;
        settings.berichtFolder = folder.string();
        settings.askEachTime = false;
        ASSERT_TRUE(saveSettings(settings));
        host.setPdfPrinter([this](const std::string& html, const std::string& path, bool replace,
                                  std::function<void(bool, const std::string&)> done) {
            if (placedAsPrinted) {
                std::string error;
                const std::string written = placePdf(html, path, replace, error);
                return done(!written.empty(), written);
            }
            std::error_code ec;
            const bool ok = renderOk && writeFileAtomic(path, html, ec);
            if (ledgerBreaksWhilePrinting) fs::create_directories(ledgerPath(folder.string()));
            done(ok, ok ? path : std::string());
        });
        bindDashboardRows({&h.engine(), &shell, &host, {}}, {"tachoLetterInfo", "tachoBelehrungDefaults", "tachoBelehrungCheck"});
        const ChooseLetterPdfTarget choose = [this](const std::string& base) {
            return LetterPdfTarget{(folder / (base + ".pdf")).string(), false, ""};
        };
        engine::Engine* e = &h.engine();
        h.engine().bindAsync("tachoBelehrung", [this, e, choose](const std::string& id, const std::string& params) {
            letterPdfHandler(*e, shell, host, choose, startStdThread, id, params);
        });
        h.engine().bindAsync("tachoBescheinigung", [this, e, choose](const std::string& id, const std::string& params) {
            formPdfHandler(*e, shell, host, choose, startStdThread, id, params);
        });
        fs::create_directories(folder);
        ASSERT_TRUE(h.loadPage("<!doctype html><p>letters</p>"));
    }
    void TearDown() override {
        platform::simulateDiskFullAfter(-1);
        shutDownDashboard(shell, {});
    }

    std::string call(const std::string& expression) { return unquote(h.evalAwait(expression + ".then(JSON.stringify)")); }
};

TEST_F(LetterCalls, LetterRecordsWhatItPrintedOnce) {
    EXPECT_EQ(call("tachoBelehrungCheck('03.2024')"), "{\"nothingNew\":false}");
    const std::string ledger = ledgerPath(folder.string());
    const std::string first = call("tachoBelehrung('Brief','03.2024','pl')");
    EXPECT_EQ(first.rfind("{\"ok\":true,\"path\":\"" + (folder / "Brief.pdf").string() + "\",\"log\":{\"ok\":true,\"warned\":", 0), 0u)
        << first;
    EXPECT_NE(first.find("\"languages\":\"de+pl\"}"), std::string::npos);
    EXPECT_NE(fileText(folder / "Brief.pdf").find("<div class=\"page\" lang=\"pl\">"), std::string::npos);
    const std::string written = fileText(ledger);
    EXPECT_NE(written.find("Brief.pdf"), std::string::npos);
    EXPECT_EQ(loadSettings().letterLangs.size(), 1u);

    // Everything instructed: the reply names the letter that holds it, and nothing is offered.
    const std::string instructed = "\"nothingNew\":true,\"reason\":\"instructed\",\"evidence\":[\"Brief.pdf\"]}";
    EXPECT_EQ(call("tachoBelehrung('Brief2','03.2024','pl')"), "{\"ok\":true,\"warned\":0," + instructed);
    EXPECT_EQ(fileText(ledger), written);
    EXPECT_FALSE(fs::exists(folder / "Brief2.pdf"));
    EXPECT_EQ(call("tachoBelehrungCheck('03.2024')"), "{" + instructed);
    EXPECT_EQ(call("tachoBelehrungCheck('02.2024')"), "{\"nothingNew\":true,\"reason\":\"none\"}");

    // A letter saved into another folder still finds the driver's ledger.
    const fs::path firstFolder = folder;
    folder = temp.path() / "other";
    fs::create_directories(folder);
    EXPECT_EQ(call("tachoBelehrung('','03.2024','')"), "{\"ok\":true,\"warned\":0," + instructed);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(fileText(ledger), written);
    EXPECT_EQ(rememberedLedgerFolder("DF00000123456789"), firstFolder.string());
}

// A letter into a folder whose ledger another run writes (an export of all drivers) answers
// busy, names that run and writes neither the letter nor a ledger row.
TEST_F(LetterCalls, LetterIntoAFolderAnotherRunOwnsIsBusy) {
    FolderRunStart other = startFolderRun(folder, kRunExportAll);
    ASSERT_TRUE(other.lock);
    const std::string reply = call("tachoBelehrung('Brief','03.2024','pl')");
    EXPECT_EQ(reply.rfind("{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"export\",\"pid\":" +
                              std::to_string(platform::currentProcessId()) + ",",
                          0),
              0u)
        << reply;
    EXPECT_FALSE(fs::exists(folder / "Brief.pdf"));
    EXPECT_FALSE(fs::exists(ledgerPath(folder.string())));
    other.lock.reset();
    EXPECT_EQ(call("tachoBelehrung('Brief','03.2024','pl')").rfind("{\"ok\":true,", 0), 0u);
    EXPECT_FALSE(fs::exists(folder / kFolderRunLockName)) << "the letter's run ended";
}

// A letter whose instruction could not be recorded is a failure that names the letter.
TEST_F(LetterCalls, UnrecordedInstructionIsNoSuccess) {
    ledgerBreaksWhilePrinting = true;
    const std::string reply = call("tachoBelehrung('Brief','03.2024','pl')");
    const std::string pdf = (folder / "Brief.pdf").string();
    EXPECT_EQ(reply.rfind("{\"ok\":false,\"path\":\"" + pdf + "\",\"letterWritten\":true,\"error\":\"" +
                              "Die Belehrung wurde nicht protokolliert. Der Brief liegt unter: " + pdf + "\"",
                          0),
              0u)
        << reply;
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(rememberedLedgerFolder("DF00000123456789"), "");
}

TEST_F(LetterCalls, RenderFailureRecordsNothing) {
    renderOk = false;
    // A failure says why; where the disk shows no cause, that the file could not be written.
    const std::string pdf = (folder / "Brief.pdf").string();
    EXPECT_EQ(call("tachoBelehrung('Brief','03.2024','pl')"),
              "{\"ok\":false,\"path\":\"" + pdf + "\",\"error\":\"Datei konnte nicht geschrieben werden: " + pdf + "\"}");
    EXPECT_FALSE(fs::exists(ledgerPath(folder.string())));
    EXPECT_TRUE(loadSettings().letterLangs.empty());
    fs::remove_all(folder);
    EXPECT_EQ(call("tachoBescheinigung('Form','03.2024','urlaub','','','')"),
              "{\"ok\":false,\"path\":\"" + (folder / "Form.pdf").string() +
                  "\",\"error\":\"Ordner nicht gefunden: " + folder.string() + "\"}");
}

// A download deleted after it was opened: the letter's data, the letter and the form each name
// the file that is gone, as the workbook and the tables do, and nothing is written.
TEST_F(LetterCalls, ADeletedSourceIsNamedByLetterAndForm) {
    const std::string gone = shell.currentFile;
    fs::remove(gone);
    const std::string cause = "\"error\":\"Quelldatei nicht mehr vorhanden: " + gone + "\"}";
    EXPECT_EQ(call("tachoLetterInfo()"), "{\"ok\":false," + cause);
    EXPECT_EQ(call("tachoBelehrung('Brief','03.2024','pl')"), "{\"ok\":false," + cause);
    EXPECT_EQ(call("tachoBescheinigung('Form','03.2024','urlaub','','','')"), "{\"ok\":false," + cause);
    EXPECT_TRUE(fs::is_empty(folder));
}

// On a full disk the letter and the form say so, as the workbook and the tables do, and leave no
// file and no ledger row.
TEST_F(LetterCalls, AFullDiskIsNamedByLetterAndForm) {
    placedAsPrinted = true;
    platform::simulateDiskFullAfter(100);
    const std::string letter = (folder / "Brief.pdf").string();
    EXPECT_EQ(call("tachoBelehrung('Brief','03.2024','pl')"),
              "{\"ok\":false,\"path\":\"" + letter + "\",\"error\":\"Datenträger voll: " + letter + "\"}");
    const std::string form = (folder / "Form.pdf").string();
    EXPECT_EQ(call("tachoBescheinigung('Form','03.2024','urlaub','','','')"),
              "{\"ok\":false,\"path\":\"" + form + "\",\"error\":\"Datenträger voll: " + form + "\"}");
    EXPECT_TRUE(fs::is_empty(folder));
    // With room again, the letter is written: no cause of the failed print is left behind.
    platform::simulateDiskFullAfter(-1);
    EXPECT_EQ(call("tachoBelehrung('Brief','03.2024','pl')").rfind("{\"ok\":true", 0), 0u);
}

TEST_F(LetterCalls, UnreadableLedgerPrintsNothing) {
    fs::create_directories(folder / kLedgerFileName);
    EXPECT_EQ(call("tachoBelehrung('Brief','03.2024','')"),
              "{\"ok\":false,\"error\":\"Das Belehrungsprotokoll konnte nicht gelesen werden: " +
                  ledgerPath(folder.string()) + "\"}");
    EXPECT_FALSE(fs::exists(folder / "Brief.pdf"));
    EXPECT_EQ(call("tachoBelehrungCheck('03.2024')"), "{\"nothingNew\":false}");
}

TEST_F(LetterCalls, FormAndDialogCalls) {
    const std::string form = call("tachoBescheinigung('Form','03.2024','urlaub','pl','A\\nB','2019-04-01')");
    EXPECT_EQ(form, "{\"ok\":true,\"path\":\"" + (folder / "Form.pdf").string() + "\"}");
    const std::string pdf = fileText(folder / "Form.pdf");
    EXPECT_NE(pdf.find("<span class=\"vl\">A B</span>"), std::string::npos);
    const AppSettings settings = loadSettings();
    EXPECT_EQ(settings.employedSince.begin()->second, "2019-04-01");
    EXPECT_EQ(settings.formSecondLang.begin()->second, "pl");
    EXPECT_EQ(call("tachoBescheinigung('Form','01.2023','urlaub','','','')"), "{\"ok\":true,\"gaps\":0}");

    EXPECT_NE(call("tachoLetterInfo()").find("\"name\":\"Max Muster\""), std::string::npos);
    EXPECT_EQ(call("tachoBelehrungDefaults('xx')").rfind("{\"lang\":\"de\",", 0), 0u);

    shell.currentFile = temp.write("broken.ddd", "no card").string();
    EXPECT_EQ(call("tachoBelehrung('B','03.2024','')").rfind("{\"ok\":false,\"error\":\"Auswertung fehlgeschlagen", 0), 0u);
    EXPECT_EQ(call("tachoBescheinigung('F','03.2024','','','','')").rfind("{\"ok\":false,\"error\":\"Auswertung fehlgeschlagen", 0),
              0u);
    EXPECT_FALSE(fs::exists(folder / "B.pdf"));
    shell.currentFile.clear();
    EXPECT_EQ(call("tachoBelehrung('B','03.2024','')"), "null");
    EXPECT_EQ(call("tachoLetterInfo()"), "{\"ok\":false}");
}

}  // namespace
}  // namespace ddd::app
