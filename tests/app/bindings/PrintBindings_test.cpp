// The report PDF calls of the page through the real engine and the real printer.
#include "ddd/app/bindings/PrintBindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/CardWriter.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Takes a shown report from page HTML to a PDF on disk. The first tests call plain helpers that
// wrap the report's HTML, name the source listing and pick a target file. The fixture then joins a
// page engine, a shell host and a PdfRenderer, so a call in page script runs through the bindings
// to the host's printer and comes back as a promise. Settings lie under a temporary APPDATA, and
// the report folder saved there decides where automatic names land. Fixture tests are skipped
// where the browser or pdfinfo is missing.
TEST(ShownReport, WrappingAndPrintableContent) {
    // The body stays open here because the function adds the closing body and html tags itself, as
    // the expected texts below show.
    const std::string head = "<!doctype html><meta charset=utf-8><style>p{}</style><body class=printing>";
    // A report element holding only a blank and a line break counts as empty, and the answer is an
    // empty string instead of a blank page.
    EXPECT_EQ(prepareShownReportForPdf(head + "<div id=\"printReport\"> \n</div>", true, "x"), "");
    EXPECT_EQ(prepareShownReportForPdf(std::string(head), true, "x"), "");
    EXPECT_FALSE(hasPrintableReport("<div id=\"printReport\"></div>"));
    // The literal is a form feed followed by the letter x: one visible character is enough.
    EXPECT_TRUE(hasPrintableReport("<div id=\"printReport\">\fx</div>"));
    const std::string shown = head + "<div id=\"printReport\"><p>r</p></div>";
    // The third argument becomes the title: quote, angle brackets and ampersand are escaped and
    // the tab is dropped. The new elements go between the charset and the style.
    EXPECT_EQ(prepareShownReportForPdf(std::string(shown), true, "a\"<b>&\tc"),
              "<!doctype html><meta charset=utf-8><meta name=\"quorvelin-pdf-width\" content=\"748\">"
              "<meta name=\"quorvelin-pdf\" content=\"one-page\"><title>a&quot;&lt;b&gt;&amp;c</title>"
              "<style>p{}</style><body class=printing><div id=\"printReport\"><p>r</p></div></body></html>");
    // With the flag off and an empty title, the one-page mark and the title element are left out,
    // while the width mark stays.
    EXPECT_EQ(prepareShownReportForPdf(std::string(shown), false, ""),
              "<!doctype html><meta charset=utf-8><meta name=\"quorvelin-pdf-width\" content=\"748\">"
              "<style>p{}</style><body class=printing><div id=\"printReport\"><p>r</p></div></body></html>");
}

TEST(ShownReport, ListingNameFollowsThePdf) {
    // The extension is cut whatever its case, and the counter is kept, so the listing of a second
    // report does not share a name with the first one's.
    EXPECT_EQ(sourcesListingPath("/r/Bericht (2).PDF"), "/r/Bericht (2) Quellen.txt");
    EXPECT_EQ(sourcesListingPath("/r/Bericht"), "/r/Bericht Quellen.txt");
}

TEST(PdfTargets, GeneratedNamesNeverOverwriteAndRunOut) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "appdata").string());
    const fs::path reports = temp.path() / "r";
    AppSettings s;
    s.berichtFolder = reports.string();
    // With asking switched off, the target is named in the report folder and no dialog is needed.
    s.askEachTime = false;
    ASSERT_TRUE(saveSettings(s));
    LinuxShellHost host;
    EXPECT_EQ(choosePdfTarget(host, "Bericht").path, (reports / "Bericht.pdf").string());
    // The refusal still says automatic, so the caller knows that the name did not come from a
    // dialog.
    const PdfTarget bad = choosePdfTarget(host, "..");
    EXPECT_EQ(bad.error, "Ungültiger Dateiname.");
    EXPECT_TRUE(bad.automatic);
    // The slash turns into an underscore, so a name cannot point into a subfolder.
    EXPECT_EQ(choosePdfTarget(host, "a/b").path, (reports / "a_b.pdf").string());
    // An ofstream creates no folders and fails silently, and the test makes none: the calls above
    // must already have left the report folder in place.
    std::ofstream(reports / "Bericht.pdf") << "x";
    // The plain name and the numbers 2 to 999 make 999 taken names, which uses up the whole range.
    for (int n = 2; n <= 999; ++n) std::ofstream(reports / ("Bericht (" + std::to_string(n) + ").pdf")) << "x";
    const PdfTarget full = choosePdfTarget(host, "Bericht");
    EXPECT_EQ(full.path, "");
    EXPECT_EQ(full.error, sentence::kNoFreeFileName);
}

int pages(const std::string& pdf) {
    const std::string info = platform::runAndCapture({"pdfinfo", pdf}).output;
    const auto at = info.find("Pages:");
    // Skips the six characters of the label; stoi passes over the padding blanks and stops at the
    // line end. Output without the label, as from a file that cannot be read, gives 0.
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// The shown report: 180 rows of a table, enough for several pages.
std::string dashboardPage(bool withReport) {
    std::string rows;
    for (int i = 1; i <= 180; ++i) rows += "<tr><td>Zeile " + std::to_string(i) + "</td><td>08:00</td></tr>";
    // The menu stands outside the report element, so without the report the page still has content
    // but nothing to print.
    return "<!doctype html><html><head><style>td{font:12px sans-serif;padding:4px}</style></head><body>"
           "<nav>menu</nav>" +
           (withReport ? "<div id=\"printReport\"><table>" + rows + "</table></div>" : std::string()) +
           "</body></html>";
}

// The order of the members matters: the temporary folder comes first because the later paths are
// built from it, and APPDATA is set before the harness and the host are constructed.
class PrintCalls : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    fs::path reports = temp.path() / "berichte";
    testing::FakeTools tools;
    testing::PageHarness h;
    ShellState shell;
    LinuxShellHost host;
    // Built in SetUp once the engine is known to run, so it stays null in a skipped test.
    std::unique_ptr<PdfRenderer> printer;

    void SetUp() override {
        if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
        if (engine::PrintBrowser::program().empty() || platform::findProgram("pdfinfo").empty())
            GTEST_SKIP() << "no print browser or poppler-utils";
        AppSettings s;
        s.berichtFolder = reports.string();
        s.askEachTime = false;
        s.includeManifest = true;
        ASSERT_TRUE(saveSettings(s));
        const fs::path card = temp.path() / "cards" / "a.ddd";
        testing::writeFileBytes(card, testing::driverCardDownload(testing::DriverCardSpec{}));
        shell.currentFile = card.string();
        host.setEngine(&h.engine());
        engine::Engine* e = &h.engine();
        // The renderer hands its tasks back to the engine's queue through this raw pointer, so it
        // has to go before the harness does.
        printer = std::make_unique<PdfRenderer>([e](std::function<void()> task) { e->dispatch(std::move(task)); });
        // The callback captures the fixture and uses the printer, which is why TearDown clears it
        // before the printer is reset.
        host.setPdfPrinter([this](const std::string& html, const std::string& path, bool replace,
                                  std::function<void(bool, const std::string&)> done) {
            launchPdfRender(*printer, html, path, replace, std::move(done));
        });
        bindDashboardRows({&h.engine(), &shell, &host, {}}, {"tachoSavePdf", "tachoPrint", "tachoVehiclePdf"});
        ASSERT_TRUE(h.loadPage(dashboardPage(true)));
    }
    // GoogleTest runs this after a skip in SetUp too, so each step has to work when nothing was
    // set up. The order goes from the users to what they use: workers, callback, printer, engine.
    void TearDown() override {
        shutDownDashboard(shell, {});  // the listing worker ends before the state goes
        host.setPdfPrinter(nullptr);
        printer.reset();
        host.setEngine(nullptr);
    }
    std::string call(const std::string& expression) {
        // The script turns the answer into a string and the harness returns that string as JSON,
        // so the object arrives encoded twice.
        return h.evalAwait(expression + ".then(JSON.stringify)").value_or("none");
    }
    // Adds the second encoding to an expected object, so that it compares equal to what call
    // returns.
    static std::string reply(const std::string& json) { return jsonString(json); }
    std::string in(const std::string& name) const { return (reports / name).string(); }
};

TEST_F(PrintCalls, PrintTakesAFreeNameAndWritesTheListing) {
    fs::create_directories(reports);
    // An empty name falls back to Bericht; as this file holds that name, the print below has to
    // move on to number 2.
    std::ofstream(reports / "Bericht.pdf") << "old";
    EXPECT_EQ(call("tachoPrint('', '03.2024')"),
              reply("{\"ok\":true,\"path\":\"" + in("Bericht (2).pdf") + "\",\"auto\":true,\"manifest\":\"" +
                    in("Bericht (2) Quellen.txt") + "\"}"));
    // A month of 180 rows of 12 px text is never fitted below the type floor: it goes on.
    EXPECT_GT(pages(in("Bericht (2).pdf")), 1);
    EXPECT_TRUE(fs::is_regular_file(reports / "Bericht (2) Quellen.txt"));

    // Two prints at once: the second finds the name taken at its rename and takes the next one.
    const std::string both = h.evalAwait(
        "Promise.all([tachoPrint('Bericht','__all__'), tachoPrint('Bericht','__all__')]).then("
        "r => r.map(x => x.path).sort().join('|'))").value_or("none");
    // Sorting in the script makes the result independent of which print ends first.
    EXPECT_EQ(both, "\"" + in("Bericht (3).pdf") + "|" + in("Bericht (4).pdf") + "\"");
    EXPECT_GT(pages(in("Bericht (3).pdf")), 1);

    // Both slashes become underscores and the dots stay, which keeps the file inside the report
    // folder.
    EXPECT_EQ(h.evalAwait("tachoPrint('../../x', '03.2024').then(r => r.path)"), jsonString(in(".._.._x.pdf")));
    EXPECT_EQ(call("tachoPrint('..', '03.2024')"),
              reply("{\"ok\":false,\"path\":\"\",\"auto\":true,\"manifest\":\"\",\"error\":\"Ungültiger Dateiname.\"}"));
    AppSettings s = loadSettings();
    s.includeManifest = false;
    ASSERT_TRUE(saveSettings(s));
    EXPECT_EQ(h.evalAwait("tachoPrint('ohne', '03.2024').then(r => r.manifest)"), "\"\"");
    // The first letter of "old" is still there, so none of the prints replaced the existing file.
    EXPECT_EQ(std::ifstream(reports / "Bericht.pdf").get(), 'o');
}

TEST_F(PrintCalls, VehicleAndSaveCallsRefuseWhatIsNotThere) {
    EXPECT_EQ(h.evalAwait("tachoVehiclePdf('', '__all__')"), "null");
    // A dialog would have left a recorded zenity call, so the empty request ended before asking
    // for a target.
    EXPECT_TRUE(tools.calls("zenity").empty());
    fs::create_directories(reports);
    const std::string target = in("saved.pdf");
    EXPECT_EQ(h.evalAwait("tachoSavePdf(" + jsonString(target) + ")"), "true");
    // Kept for the last check, where a refused save must leave this PDF as it is.
    const int savedPages = pages(target);
    EXPECT_GT(savedPages, 1);
    // Only a plain name in a folder given to the page: no other folder, no folder from a name.
    for (const std::string& refused : {(temp.path() / "saved.pdf").string(), in("Meier\\Hans.pdf"), in("x/../y.pdf")}) {
        EXPECT_EQ(h.evalAwait("tachoSavePdf(" + jsonString(refused) + ")"), "rejected:\"false\"") << refused;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "saved.pdf"));
    EXPECT_FALSE(fs::exists(reports / "Meier"));
    ASSERT_TRUE(h.loadPage(dashboardPage(false)));
    // The target was accepted before, so only the missing report element can cause this refusal.
    EXPECT_EQ(h.evalAwait("tachoSavePdf(" + jsonString(target) + ")"), "rejected:\"false\"");
    EXPECT_EQ(pages(target), savedPages);  // unchanged
}

}  // namespace
}  // namespace ddd::app
