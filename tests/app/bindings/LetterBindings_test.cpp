// The letter and form page calls through the real engine, with a printer stand-in that writes
// the document's HTML as the "PDF" or fails.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/bindings/LetterBindings.h"
#include "ddd/app/bindings/LetterRequests.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/documents/LetterPlacing.h"
#include "ddd/common/PageSentences.h"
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
#include "tests/support/FolderSwap.h"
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
    bool automaticNames = false;    // the target is the program's name, not the user's choice
    std::function<void()> whilePrinting;  // what else happens on the disk while the letter prints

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
            if (whilePrinting) whilePrinting();
            done(ok, ok ? path : std::string());
        });
        bindDashboardRows({&h.engine(), &shell, &host, {}}, {"tachoLetterInfo", "tachoBelehrungDefaults", "tachoBelehrungCheck"});
        const ChooseLetterPdfTarget choose = [this](const std::string& base) {
            return LetterPdfTarget{(folder / (base + ".pdf")).string(), automaticNames, ""};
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

bool writeText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    return writeFileAtomic(path.string(), text, ec);
}

// The files of the folder, hidden ones too, but not the ledger.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != kLedgerFileName && entry.path().filename() != "appdata") names.insert(entry.path().filename().string());
    return names;
}

// A letter takes its name only once its ledger rows are written: a name the user chose in the
// save dialog is replaced, a name the program chose never; rows that cannot be written leave no
// letter and say why; a name that cannot be taken is named. No letter ever lies under its name
// without a row naming it.
TEST_F(LetterCalls, ALetterTakesItsNameOnlyWithItsRows) {
    struct Case {
        const char* name;
        bool automatic;
        const char* before;  // a file already at "Brief.pdf", or none
        enum { nothing, ledgerBreaks, nameTaken, nameIsFolder } meanwhile;
        const char* reply;    // the reply's start after {"ok":…,"path":"<folder>/
        const char* error;    // the error's cause, before the path
        std::set<std::string> files;  // the folder's files after it
        const char* letter;   // the file that holds the letter, named by the ledger
    };
    const std::string lu = "Das Belehrungsprotokoll konnte nicht gelesen werden: ";
    const Case cases[] = {
        {"dialog replaces", false, "alt", Case::nothing, "true,\"path\":\"Brief.pdf", "", {"Brief.pdf"}, "Brief.pdf"},
        {"program's name never replaces", true, "alt", Case::nothing, "true,\"path\":\"Brief (2).pdf", "",
         {"Brief.pdf", "Brief (2).pdf"}, "Brief (2).pdf"},
        {"rows not written", false, nullptr, Case::ledgerBreaks, "false,\"path\":\"Brief.pdf", "", {}, nullptr},
        {"rows not written, old file kept", false, "alt", Case::ledgerBreaks, "false,\"path\":\"Brief.pdf", "",
         {"Brief.pdf"}, nullptr},
        {"name taken meanwhile", true, nullptr, Case::nameTaken, "false,\"path\":\"Brief.pdf",
         "Kein freier Dateiname mehr: ", {"Brief.pdf"}, nullptr},
        {"name a folder meanwhile", false, nullptr, Case::nameIsFolder, "false,\"path\":\"Brief.pdf",
         "Datei konnte nicht geschrieben werden: ", {"Brief.pdf"}, nullptr},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder = temp.path() / ("fall" + std::to_string(++round));
        fs::create_directories(folder);
        // A driver of its own each time: no ledger folder remembered, nothing instructed yet.
        testing::ScopedEnv caseData("APPDATA", (folder / "appdata").string());
        AppSettings settings;
        settings.berichtFolder = folder.string();
        settings.askEachTime = false;
        ASSERT_TRUE(saveSettings(settings));
        const fs::path brief = folder / "Brief.pdf";
        if (c.before) {
            ASSERT_TRUE(writeText(brief, c.before));
        }
        automaticNames = c.automatic;
        ledgerBreaksWhilePrinting = c.meanwhile == Case::ledgerBreaks;
        whilePrinting = [&] {
            if (c.meanwhile == Case::nameTaken) writeText(brief, "fremd");
            if (c.meanwhile == Case::nameIsFolder) fs::create_directories(brief);
        };
        const std::string reply = call("tachoBelehrung('Brief','03.2024','pl')");
        std::string expected = std::string("{\"ok\":") + c.reply;
        expected.insert(expected.find("\"path\":\"") + 8, folder.string() + "/");
        EXPECT_EQ(reply.rfind(expected + "\"", 0), 0u) << reply;
        if (c.meanwhile == Case::ledgerBreaks) {
            EXPECT_NE(reply.find("\"error\":\"" + lu + ledgerPath(folder.string()) + "\"}"), std::string::npos) << reply;
        }
        if (*c.error) {
            EXPECT_NE(reply.find("\"error\":\"" + std::string(c.error) + brief.string() + "\""), std::string::npos) << reply;
        }
        // Pending letters aside (hidden, never a letter's name), the folder holds what it should.
        std::set<std::string> files;
        for (const std::string& file : filesIn(folder))
            if (!parsePendingLetterName(file) && file != kFolderRunLockName) files.insert(file);
        EXPECT_EQ(files, c.files);
        if (c.meanwhile != Case::nameTaken && c.meanwhile != Case::nameIsFolder) {
            EXPECT_EQ(filesIn(folder), c.files) << "no pending letter left";
        }
        const std::string ledger = fileText(ledgerPath(folder.string()));
        if (c.letter) {
            EXPECT_NE(fileText(folder / c.letter).find("<div class=\"page\" lang=\"pl\">"), std::string::npos);
            EXPECT_NE(ledger.find(c.letter), std::string::npos);
        } else if (c.before) {
            EXPECT_EQ(fileText(brief), c.before) << "the old file stays";
        }
        if (c.meanwhile == Case::ledgerBreaks) {
            EXPECT_EQ(rememberedLedgerFolder("DF00000123456789"), "");
        }
        whilePrinting = nullptr;
        fs::remove_all(ledgerPath(folder.string()));
    }
}

// The folder a letter is saved into (its ledger beside it) moved away while the letter prints:
// whatever the folder's path then leads to (a link to an unrelated folder, nothing, a new folder
// of that name), the save ends with the moved-folder sentence, and no letter, pending letter or
// ledger row is left anywhere: not under that path, not in the unrelated folder, not in the
// folder the save held.
TEST_F(LetterCalls, AFolderMovedAwayWhileTheLetterPrintsGetsNoLetterAndNoRow) {
    int round = 0;
    for (const testing::FolderSwapCase& c : testing::kFolderSwaps) {
        SCOPED_TRACE(c.name);
        const fs::path office = temp.path() / ("buero" + std::to_string(++round));
        folder = office / "briefe";
        fs::create_directories(folder);
        const fs::path other = temp.path() / ("fremd" + std::to_string(round));
        fs::create_directories(other);
        ASSERT_TRUE(writeText(other / "Anna.pdf", "the user's own file"));
        // A driver of its own each time: no ledger folder remembered, nothing instructed yet.
        testing::ScopedEnv caseData("APPDATA", (temp.path() / ("appdata" + std::to_string(round))).string());
        AppSettings settings;
        settings.berichtFolder = folder.string();
        settings.askEachTime = false;
        ASSERT_TRUE(saveSettings(settings));
        const fs::path path = folder;
        fs::path held;
        whilePrinting = [&] { held = testing::swapFolderAway(c.swap, path, other); };
        const std::string reply = call("tachoBelehrung('Brief','03.2024','pl')");
        whilePrinting = nullptr;
        ASSERT_FALSE(held.empty()) << "the letter was printed";
        EXPECT_EQ(reply, "{\"ok\":false,\"path\":\"" + (path / "Brief.pdf").string() + "\",\"error\":\"" +
                             sentence::kCauseFolderMoved + path.string() + "\"}");
        EXPECT_EQ(filesIn(other), (std::set<std::string>{"Anna.pdf"}));
        EXPECT_FALSE(fs::exists(ledgerPath(other.string())));
        EXPECT_EQ(filesIn(held), std::set<std::string>{}) << "no letter, no pending letter, no lock file";
        EXPECT_FALSE(fs::exists(ledgerPath(held.string())));
        if (c.swap == testing::FolderSwap::madeAgain) {
            EXPECT_EQ(filesIn(path), std::set<std::string>{});
            EXPECT_FALSE(fs::exists(ledgerPath(path.string())));
        }
        if (c.swap == testing::FolderSwap::parentRenamed) {
            EXPECT_FALSE(fs::exists(office));
        }
        EXPECT_EQ(rememberedLedgerFolder("DF00000123456789"), "");
    }
}

// A save stopped after its rows were written left its letter under the pending name: the next
// save beside that ledger (here one with nothing new, whose answer names that letter) puts it
// under its name and says so; one stopped before its rows left a letter no row names, which goes.
TEST_F(LetterCalls, TheNextSaveSettlesWhatAStoppedSaveLeft) {
    ASSERT_EQ(call("tachoBelehrung('Alt','03.2024','pl')").rfind("{\"ok\":true,", 0), 0u);
    const pid_t gone = ::fork();
    ASSERT_NE(gone, -1);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const auto pendingOf = [&](const std::string& name) {
        return folder / ("." + name + "." + std::to_string(gone) + ".offen");
    };
    fs::rename(folder / "Alt.pdf", pendingOf("Alt.pdf"));
    ASSERT_TRUE(writeText(pendingOf("Ohne.pdf"), "%PDF ohne"));
    const std::string reply = call("tachoBelehrung('Brief','03.2024','pl')");
    EXPECT_EQ(reply, "{\"ok\":true,\"warned\":0,\"stoppedRun\":[\"" + std::string(sentence::kLetterPlacedAfterStop) +
                         (folder / "Alt.pdf").string() + "\",\"" + sentence::kLetterDroppedAfterStop +
                         (folder / "Ohne.pdf").string() +
                         "\"],\"nothingNew\":true,\"reason\":\"instructed\",\"evidence\":[\"Alt.pdf\"]}");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"Alt.pdf"}));
    EXPECT_NE(fileText(folder / "Alt.pdf").find("<div class=\"page\" lang=\"pl\">"), std::string::npos);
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
