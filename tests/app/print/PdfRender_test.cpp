// The printer: real PDFs through the headless shell, faults through a stub browser, isolation.
#include "ddd/app/print/PdfRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "ddd/app/print/PdfJob.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/platform/Process.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageHarness.h"
#include "tests/support/PrintSamples.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TaskLoop.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

using TestLoop = testing::TaskLoop;

// The watchdog of a print that must succeed: a browser's (or the stub's interpreter's) start
// takes seconds of CPU on a loaded machine and counts against the job; the limit costs nothing
// while the print is right.
constexpr int kPrintLimitMs = testing::kPageWaitMs;
constexpr double kPrintLimitSeconds = kPrintLimitMs / 1000.0;
// The watchdog of a job meant to hang: it fails through the watchdog however far it got.
constexpr int kHangLimitMs = 1000;

std::string tool(const std::vector<std::string>& argv) { return platform::runAndCapture(argv).output; }

int pages(const fs::path& pdf) {
    const std::string info = tool({"pdfinfo", pdf.string()});
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Outcome {
    int calls = 0;
    bool ok = false;
    std::string path;
};

Outcome print(TestLoop& loop, PdfRenderer& printer, const std::string& html, const fs::path& target,
              bool replace = true) {
    auto outcome = std::make_shared<Outcome>();
    launchPdfRender(printer, html, target.string(), replace, [outcome](bool ok, const std::string& path) {
        ++outcome->calls;
        outcome->ok = ok;
        outcome->path = path;
    });
    // The watchdog ends every job, so the wait outlasts it.
    loop.pumpUntil([&] { return outcome->calls > 0; }, kPrintLimitMs + 30000);
    loop.pumpUntil([] { return false; }, 50);  // a second completion would show here
    return *outcome;
}

bool haveShell() { return !engine::PrintBrowser::program().empty() && !platform::findProgram("pdfinfo").empty(); }

TEST(PdfRender, RealPrinterFitsAMonthOnOneA4PageAndFlowsTheWholePeriod) {
    if (!haveShell()) GTEST_SKIP() << "no chromium-headless-shell or poppler-utils";
    testing::TempDir temp;
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    const fs::path month = temp.path() / "month.pdf";
    ASSERT_TRUE(print(loop, printer, testing::driverMonthHtml(), month).ok);
    EXPECT_EQ(pages(month), 1);
    EXPECT_NE(tool({"pdfinfo", month.string()}).find("595.92 x 841.92 pts (A4)"), std::string::npos);
    EXPECT_NE(tool({"pdftotext", month.string(), "-"}).find("LAST-ROW 60"), std::string::npos);

    const fs::path years = temp.path() / "years.pdf";
    ASSERT_TRUE(print(loop, printer, testing::driverYearsHtml(5), years).ok);
    EXPECT_GT(pages(years), 3);
    const fs::path vehicle = temp.path() / "vehicle.pdf";
    ASSERT_TRUE(print(loop, printer, testing::vehicleHtml(), vehicle).ok);
    EXPECT_GE(pages(vehicle), 1);
    // Only the three PDFs: no temporary file is left beside them.
    EXPECT_EQ(names(temp.path()), (std::vector<std::string>{"month.pdf", "vehicle.pdf", "years.pdf"}));
    if (const char* out = std::getenv("DDD_PRINT_PNG")) {
        for (const auto& pdf : {month, years, vehicle})
            tool({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf.string(),
                  (fs::path(out) / pdf.stem()).string()});
    }
}

// The smallest and the largest type of a PDF page as pdftotext measures its words (in points);
// the height of the first word equal to `word` goes to wordHeight.
struct TypeSizes {
    double smallest = 1e9;
    double wordHeight = 0;
};

TypeSizes typeSizes(const fs::path& pdf, const std::string& word) {
    TypeSizes sizes;
    const std::string boxes = tool({"pdftotext", "-bbox", pdf.string(), "-"});
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
        const auto number = [&](const char* name) {
            const std::size_t v = boxes.find(name, at) + std::strlen(name);
            return std::stod(boxes.substr(v, boxes.find('"', v) - v));
        };
        const double height = number("yMax=\"") - number("yMin=\"");
        sizes.smallest = std::min(sizes.smallest, height);
        const std::size_t text = boxes.find('>', at) + 1;
        if (sizes.wordHeight == 0 && boxes.compare(text, word.size() + 1, word + "<") == 0) sizes.wordHeight = height;
    }
    return sizes;
}

// One page of a PDF as pdfminer reads it: the smallest and largest character size in points and
// the page's text.
struct PageType {
    double smallest = 0;
    double largest = 0;
    std::string text;
};

std::vector<PageType> pageTypes(const fs::path& pdf) {
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string out = tool({python, (testing::sourceDir() / "tests/support/pdf_type.py").string(), pdf.string()});
    std::vector<PageType> pages;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, smallest, largest;
        PageType page;
        if (!std::getline(fields, number, '\t') || !std::getline(fields, smallest, '\t') ||
            !std::getline(fields, largest, '\t'))
            continue;
        std::getline(fields, page.text);
        page.smallest = std::stod(smallest);
        page.largest = std::stod(largest);
        pages.push_back(page);
    }
    return pages;
}

bool havePdfMiner() {
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return platform::runAndCapture({python, "-c", "import pdfminer.high_level"}).exitCode == 0;
}

// The busiest month keeps its type at the floors and goes on over further sheets, each with the
// driver, the period and "page n of m" at its top and the footer at its bottom; a month that
// fits one sheet above the floors stays one sheet.
TEST(PdfRender, BusyMonthKeepsItsTypeAndContinuesOnTheNextSheet) {
    if (!haveShell()) GTEST_SKIP() << "no chromium-headless-shell or poppler-utils";
    if (!havePdfMiner()) GTEST_SKIP() << "no python3-pdfminer";
    testing::TempDir temp;
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    const fs::path busy = temp.path() / "busy.pdf";
    ASSERT_TRUE(print(loop, printer, testing::busyDriverMonthHtml(), busy).ok);
    const std::vector<PageType> sheets = pageTypes(busy);
    ASSERT_GE(sheets.size(), 2u);
    EXPECT_EQ(pages(busy), static_cast<int>(sheets.size()));
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string label = "Seite " + std::to_string(i + 1) + " von " + std::to_string(sheets.size());
        EXPECT_GE(sheets[i].smallest, 6.5 - 0.05) << "sheet " << i + 1;
        EXPECT_NE(sheets[i].text.find(label), std::string::npos) << sheets[i].text.substr(0, 300);
        EXPECT_NE(sheets[i].text.find("Beispiel, Fahrer"), std::string::npos) << "sheet " << i + 1;
        EXPECT_NE(sheets[i].text.find("Auswertung Fahrerkarte"), std::string::npos) << "sheet " << i + 1;
    }
    // The last shift and the last period that cannot be assessed are printed.
    const std::string all = tool({"pdftotext", busy.string(), "-"});
    EXPECT_NE(all.find("31.03.2024"), std::string::npos);

    const fs::path month = temp.path() / "month.pdf";
    ASSERT_TRUE(print(loop, printer, testing::driverMonthHtml(), month).ok);
    const std::vector<PageType> one = pageTypes(month);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GE(one[0].smallest, 6.5 - 0.05);
    // One sheet or many, each names whose it is and its page.
    EXPECT_NE(one[0].text.find("Seite 1 von 1"), std::string::npos);
    EXPECT_NE(one[0].text.find("Beispiel, Fahrer · "), std::string::npos);

    if (const char* out = std::getenv("DDD_PRINT_PNG")) {
        tool({"pdftoppm", "-png", "-r", "70", busy.string(), (fs::path(out) / "busy-renderer").string()});
        tool({"pdftoppm", "-png", "-r", "70", month.string(), (fs::path(out) / "month-renderer").string()});
    }
}

// "Seite {n} von {m}" of the language filled for one sheet.
std::string pageLabel(std::string pattern, std::size_t n, std::size_t m) {
    pattern.replace(pattern.find("{n}"), 3, std::to_string(n));
    pattern.replace(pattern.find("{m}"), 3, std::to_string(m));
    return pattern;
}

// Every sheet of every printed document names whose or what it is and which period, carries its
// page of the pages, and keeps every character at or above the text floor: the whole period, the
// vehicle report and the finder's report of a day with its widest rows, in German and English
// (one of them each in the sanitizer build).
TEST(PdfRender, EverySheetOfEveryDocumentCarriesItsHeaderAndPageAtTheFloors) {
    if (!haveShell()) GTEST_SKIP() << "no chromium-headless-shell or poppler-utils";
    if (!havePdfMiner()) GTEST_SKIP() << "no python3-pdfminer";
    struct Document {
        std::string name;
        std::function<std::string()> html;  // made only for the documents printed
        std::string header;  // the start of the running header
        std::string pages;   // the page label's pattern
        std::size_t minSheets;
    };
    const std::vector<Document> every = {
        {"years-de", [] { return testing::driverYearsHtml(2, "de"); }, "Beispiel, Fahrer · ", "Seite {n} von {m}", 3},
        {"years-en", [] { return testing::driverYearsHtml(2, "en"); }, "Beispiel, Fahrer · ", "Page {n} of {m}", 3},
        {"vehicle-de", [] { return testing::vehicleHtml("de"); }, "B-QV 2077 · 01.03.2024 bis ", "Seite {n} von {m}", 1},
        {"vehicle-en", [] { return testing::vehicleHtml("en"); }, "B-QV 2077 · 01.03.2024", "Page {n} of {m}", 1},
        {"finder-de", [] { return testing::finderDayReportHtml("de"); }, "Fahrerermittlung · 31.03.2024 00:00", "Seite {n} von {m}", 2},
        {"finder-en", [] { return testing::finderDayReportHtml("en"); }, "Driver identification · 31.03.2024 00:00", "Page {n} of {m}", 2},
    };
    // Each document in both languages in the release build; the sanitizer build prints each
    // document once, in German or English.
    const std::vector<Document> documents =
        testing::kSanitizerBuild ? std::vector<Document>{every[0], every[3], every[4]} : every;
    testing::TempDir temp;
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    for (const Document& document : documents) {
        SCOPED_TRACE(document.name);
        const fs::path pdf = temp.path() / (document.name + ".pdf");
        ASSERT_TRUE(print(loop, printer, document.html(), pdf).ok);
        const std::vector<PageType> sheets = pageTypes(pdf);
        ASSERT_GE(sheets.size(), document.minSheets);
        EXPECT_EQ(pages(pdf), static_cast<int>(sheets.size()));
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            EXPECT_GE(sheets[i].smallest, 6.5 - 0.05) << "sheet " << i + 1;
            EXPECT_NE(sheets[i].text.find(document.header), std::string::npos) << sheets[i].text.substr(0, 300);
            EXPECT_NE(sheets[i].text.find(pageLabel(document.pages, i + 1, sheets.size())), std::string::npos)
                << sheets[i].text.substr(0, 300);
        }
        if (const char* out = std::getenv("DDD_PRINT_PNG"))
            tool({"pdftoppm", "-png", "-r", "70", pdf.string(), (fs::path(out) / document.name).string()});
    }
}

// The words of one sheet of a PDF.
std::string sheetWords(const fs::path& pdf, std::size_t sheet) {
    const std::string n = std::to_string(sheet);
    return tool({"pdftotext", "-f", n, "-l", n, pdf.string(), "-"});
}

// A busy month's instruction letter in two languages runs over several sheets, and each sheet's
// foot names the driver, the card and its page of the pages in both letter languages (a loose
// sheet goes back to its driver and its place, whichever part it is from), while the first sheet
// begins with the letterhead, nothing above it. Three pairs, Cyrillic among them.
TEST(PdfRender, EverySheetOfALetterNamesDriverCardAndPageInItsLanguages) {
    if (!haveShell() || platform::findProgram("pdftotext").empty())
        GTEST_SKIP() << "no chromium-headless-shell or poppler-utils";
    struct Letter {
        std::vector<std::string> languages;
        std::vector<std::string> pages;  // each language's page label
    };
    const Letter letters[] = {
        {{"de", "pl"}, {"Seite {n} von {m}", "Strona {n} z {m}"}},
        {{"pl", "de"}, {"Strona {n} z {m}", "Seite {n} von {m}"}},
        {{"de", "uk"}, {"Seite {n} von {m}", "Сторінка {n} з {m}"}},
    };
    testing::TempDir temp;
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    for (const Letter& letter : letters) {
        const std::string name = "letter-" + letter.languages[0] + "-" + letter.languages[1];
        SCOPED_TRACE(name);
        const fs::path pdf = temp.path() / (name + ".pdf");
        ASSERT_TRUE(print(loop, printer, testing::busyLetterHtml(letter.languages), pdf).ok);
        const int sheets = pages(pdf);
        ASSERT_GE(sheets, 4);
        for (int i = 1; i <= sheets; ++i) {
            const std::string words = sheetWords(pdf, static_cast<std::size_t>(i));
            EXPECT_NE(words.find("Beispiel, Fahrer \u00b7 DF00000012345600"), std::string::npos) << "sheet " << i;
            for (const std::string& label : letter.pages) {
                const std::string page = pageLabel(label, static_cast<std::size_t>(i), static_cast<std::size_t>(sheets));
                EXPECT_NE(words.find(page), std::string::npos) << "sheet " << i << ": " << page << "\n" << words;
            }
        }
        EXPECT_EQ(sheetWords(pdf, 1).rfind("Spedition Muster GmbH", 0), 0u) << sheetWords(pdf, 1).substr(0, 200);
        if (const char* out = std::getenv("DDD_PRINT_PNG"))
            tool({"pdftoppm", "-png", "-r", "60", pdf.string(), (fs::path(out) / name).string()});
    }
}

TEST(PdfRender, FinderReportOfTwentyTripsIsOneReadableA4Page) {
    if (!haveShell()) GTEST_SKIP() << "no chromium-headless-shell or poppler-utils";
    testing::TempDir temp;
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    const fs::path pdf = temp.path() / "Fahrerermittlung.pdf";
    ASSERT_TRUE(print(loop, printer, testing::finderReportHtml(20, "de"), pdf).ok);
    EXPECT_EQ(pages(pdf), 1);
    EXPECT_NE(tool({"pdfinfo", pdf.string()}).find("(A4)"), std::string::npos);
    const std::string text = tool({"pdftotext", "-layout", pdf.string(), "-"});
    EXPECT_NE(text.find("Fahrerermittlung"), std::string::npos) << text;
    EXPECT_NE(text.find("offen"), std::string::npos) << text;
    for (int i = 1; i <= 20; ++i) EXPECT_NE(text.find("B-FR " + std::to_string(i) + " "), std::string::npos) << i;
    // Printed at full size: the table's smallest type at least 6.5 pt, the heading at least 8 pt.
    const TypeSizes sizes = typeSizes(pdf, "Fahrerermittlung:");
    EXPECT_GE(sizes.smallest, 6.5);
    EXPECT_GE(sizes.wordHeight, 8.0);
    if (const char* out = std::getenv("DDD_PRINT_PNG"))
        tool({"pdftoppm", "-png", "-r", "80", pdf.string(), (fs::path(out) / pdf.stem()).string()});
}

TEST(PdfRender, EmptyInputFailsAtOnceWithoutABrowser) {
    TestLoop loop;
    PdfRenderer printer(loop.poster());
    int calls = 0;
    launchPdfRender(printer, "", "/tmp/x.pdf", true, [&](bool ok, const std::string&) { calls += ok ? 10 : 1; });
    launchPdfRender(printer, "<p>x</p>", "", true, [&](bool ok, const std::string&) { calls += ok ? 10 : 1; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(printer.browserPid(), -1);
    // A missing print browser: one failed completion and a line naming the package.
    testing::ScopedEnv missing("DDD_BROWSER", "/nonexistent/browser");
    ::testing::internal::CaptureStderr();
    launchPdfRender(printer, "<p>x</p>", "/tmp/x.pdf", true, [&](bool ok, const std::string&) { calls += ok ? 10 : 1; });
    const std::string diag = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 3);
    EXPECT_NE(diag.find("chromium-headless-shell"), std::string::npos) << diag;
    EXPECT_NE(diag.find("DIAG: PDF render failed (WebView2)\n"), std::string::npos) << diag;
}

class StubPrinter : public ::testing::Test {
  protected:
    testing::TempDir temp;
    fs::path cueFile = temp.path() / "cue";
    testing::ScopedEnv browser{"DDD_BROWSER", (testing::sourceDir() / "tests/app/print/stub_print_browser.py").string()};
    testing::ScopedEnv cueEnv{"DDD_STUB_CUE", cueFile.string()};
    fs::path out = temp.path() / "out";

    void SetUp() override {
        if (platform::findProgram("python3").empty()) GTEST_SKIP() << "no python3 for the stub browser";
        fs::create_directories(out);
    }
    void cue(const std::string& mode) { std::ofstream(cueFile) << mode; }
};

TEST_F(StubPrinter, EveryFaultEndsOnceFalseAndLeavesTheTargetAlone) {
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    const fs::path target = out / "Bericht.pdf";
    std::ofstream(target) << "old";
    struct Row {
        const char* mode;
        const char* diag;  // a line the failure writes before the common one
    } rows[] = {{"hang", "PDF render watchdog fired"}, {"exit", nullptr},
                {"error", nullptr},                     {"nopdf", nullptr},
                {"old", "PDF render: WebView2 runtime too old for PrintToPdf"},
                {"navfail", nullptr},                   {"enospc", nullptr}};
    for (const Row& row : rows) {
        cue(row.mode == std::string("enospc") ? "ok" : row.mode);
        if (row.mode == std::string("enospc")) platform::simulateDiskFullAfter(0);
        if (row.mode == std::string("hang")) printer.setWatchdogMs(kHangLimitMs);
        ::testing::internal::CaptureStderr();
        const Outcome failed = print(loop, printer, "<p>x</p>", target);
        const std::string diag = ::testing::internal::GetCapturedStderr();
        platform::simulateDiskFullAfter(-1);
        printer.setWatchdogMs(kPrintLimitMs);
        EXPECT_EQ(failed.calls, 1) << row.mode;
        EXPECT_FALSE(failed.ok) << row.mode;
        EXPECT_NE(diag.find("DIAG: PDF render failed (WebView2)\n"), std::string::npos) << row.mode << diag;
        if (row.diag != nullptr) {
            EXPECT_NE(diag.find(row.diag), std::string::npos) << row.mode << diag;
        }
        EXPECT_EQ(readAll(target), "old") << row.mode;
        EXPECT_EQ(names(out), std::vector<std::string>{"Bericht.pdf"}) << row.mode;
        cue("ok");
        const Outcome next = print(loop, printer, "<p>x</p>", out / "next.pdf");
        EXPECT_TRUE(next.ok) << "after " << row.mode;
        fs::remove(out / "next.pdf");
    }
}

TEST_F(StubPrinter, AHungJobEndsItsBrowserWithTheJobsBesideIt) {
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    cue("ok");
    ASSERT_TRUE(print(loop, printer, "<p>x</p>", out / "a.pdf").ok);
    const int hungPid = printer.browserPid();
    cue("hang");
    printer.setWatchdogMs(kHangLimitMs);
    std::vector<int> calls(2, 0);
    std::vector<bool> written(2, true);
    for (int i = 0; i < 2; ++i)
        launchPdfRender(printer, "<p>x</p>", (out / ("h" + std::to_string(i) + ".pdf")).string(), true,
                        [&calls, &written, i](bool ok, const std::string&) {
                            ++calls[i];
                            written[i] = ok;
                        });
    ::testing::internal::CaptureStderr();
    loop.pumpUntil([&] { return calls[0] > 0 && calls[1] > 0; });
    loop.pumpUntil([] { return false; }, 50);
    const std::string diag = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
    EXPECT_EQ(written, (std::vector<bool>{false, false}));
    EXPECT_NE(diag.find("PDF render watchdog fired"), std::string::npos) << diag;
    EXPECT_EQ(printer.browserPid(), -1);
    cue("ok");
    printer.setWatchdogMs(kPrintLimitMs);
    ASSERT_TRUE(print(loop, printer, "<p>x</p>", out / "b.pdf").ok);
    EXPECT_NE(printer.browserPid(), hungPid);
    EXPECT_EQ(names(out), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST_F(StubPrinter, WithoutReplaceATakenNameGetsTheNextNumber) {
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    cue("ok");
    std::ofstream(out / "Bericht.pdf") << "old";
    std::ofstream(out / "Bericht (2).pdf") << "old";
    const Outcome first = print(loop, printer, "<p>x</p>", out / "Bericht.pdf", false);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.path, (out / "Bericht (3).pdf").string());
    EXPECT_EQ(readAll(out / "Bericht.pdf"), "old");
    const Outcome replaced = print(loop, printer, "<p>x</p>", out / "Bericht.pdf", true);
    EXPECT_EQ(replaced.path, (out / "Bericht.pdf").string());
    EXPECT_EQ(readAll(out / "Bericht.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(nextNumberedPath("/a/x (999).pdf"), "");
    EXPECT_EQ(nextNumberedPath("/a/x (09).pdf"), "/a/x (09) (2).pdf");
}

// A failed job whose answer starts the next print (as the export of all drivers goes on from
// month to month): each job of the chain answers exactly once, none is lost to the one before.
TEST_F(StubPrinter, EachFailedJobsAnswerMayStartTheNextAndEveryJobAnswersOnce) {
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    for (const char* mode : {"enospc", "error", "nopdf", "nofolder"}) {
        SCOPED_TRACE(mode);
        const std::string how = mode;
        cue(how == "enospc" || how == "nofolder" ? "ok" : how);
        if (how == "enospc") platform::simulateDiskFullAfter(0);
        const fs::path folder = how == "nofolder" ? out / "gone" : out;
        constexpr int kChain = 4;
        std::vector<int> calls(kChain, 0);
        std::function<void(int)> launch = [&](int i) {
            launchPdfRender(printer, "<p>x</p>", (folder / ("m" + std::to_string(i) + ".pdf")).string(), true,
                            [&, i](bool ok, const std::string&) {
                                ++calls[i];
                                EXPECT_FALSE(ok) << i;
                                if (i + 1 < kChain) launch(i + 1);
                            });
        };
        ::testing::internal::CaptureStderr();
        launch(0);
        loop.pumpUntil([&] { return calls.back() > 0; });
        loop.pumpUntil([] { return false; }, 50);
        ::testing::internal::GetCapturedStderr();
        platform::simulateDiskFullAfter(-1);
        EXPECT_EQ(calls, std::vector<int>(kChain, 1));
        EXPECT_TRUE(names(out).empty());
    }
}

// A blank target that refuses the page's content gets it through the virtual host instead.
TEST_F(StubPrinter, APageTheBlankTargetRefusesLoadsThroughTheVirtualHost) {
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    cue("setfail");
    const Outcome printed = print(loop, printer, "<p>x</p>", out / "Bericht.pdf");
    EXPECT_EQ(printed.calls, 1);
    EXPECT_TRUE(printed.ok);
    EXPECT_EQ(readAll(out / "Bericht.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(StubPrinter, SynchronousJobReportsItsFailures) {
    std::string error = "kept";
    cue("ok");
    EXPECT_TRUE(report::renderReportPdf("<p>x</p>", (out / "a.pdf").string(), &error, kPrintLimitSeconds));
    EXPECT_EQ(error, "kept");
    EXPECT_FALSE(report::renderReportPdf("", (out / "b.pdf").string(), &error, kPrintLimitSeconds));
    EXPECT_EQ(error, "empty report HTML or output path");
    EXPECT_FALSE(report::renderReportPdf("\xFF", (out / "b.pdf").string(), &error, kPrintLimitSeconds));
    EXPECT_EQ(error, "report HTML is not valid UTF-8");
    cue("navfail");
    EXPECT_FALSE(report::renderReportPdf("<p>x</p>", (out / "b.pdf").string(), &error, kPrintLimitSeconds));
    EXPECT_EQ(error, "navigation failed");
    std::ofstream(out / "c.pdf") << "old";
    cue("hang");
    EXPECT_FALSE(report::renderReportPdf("<p>x</p>", (out / "c.pdf").string(), &error, 0.5));
    EXPECT_EQ(error, "PDF render timed out");
    EXPECT_EQ(readAll(out / "c.pdf"), "old");
    EXPECT_EQ(names(out), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

// A print browser that ends before it opens a page is started once more; one that keeps ending
// fails as a target that could not be made, its last words in the log.
TEST_F(StubPrinter, ABrowserEndingAsItStartsIsStartedOnceMoreAndSaysWhy) {
    cue("ok");
    const std::string stub = (testing::sourceDir() / "tests/app/print/stub_print_browser.py").string();
    const auto wrapper = [&](int failures, const std::string& name = "browser-") {
        const auto script = temp.write(name + std::to_string(failures),
                                       "#!/bin/sh\n"
                                       "n=$(cat \"$0.count\" 2>/dev/null || echo 0)\n"
                                       "echo $((n + 1)) > \"$0.count\"\n"
                                       "if [ \"$n\" -lt " + std::to_string(failures) + " ]; then\n"
                                       "  echo \"start $((n + 1)): no luck\" >&2; exit 1\n"
                                       "fi\n"
                                       "exec '" + stub + "' \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    };
    std::string error;
    {
        testing::ScopedEnv once("DDD_BROWSER", wrapper(1));
        EXPECT_TRUE(report::renderReportPdf("<p>x</p>", (out / "a.pdf").string(), &error, kPrintLimitSeconds)) << error;
        EXPECT_EQ(readAll(temp.path() / "browser-1.count"), "2\n");
    }
    testing::ScopedEnv always("DDD_BROWSER", wrapper(2));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(report::renderReportPdf("<p>x</p>", (out / "b.pdf").string(), &error, kPrintLimitSeconds));
    const std::string diag = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, app::kPdfTargetFailed);
    EXPECT_EQ(readAll(temp.path() / "browser-2.count"), "2\n");
    EXPECT_NE(diag.find("starting it once more"), std::string::npos) << diag;
    EXPECT_NE(diag.find("print browser ended; its last words: start 2: no luck"), std::string::npos) << diag;
    EXPECT_EQ(names(out), std::vector<std::string>{"a.pdf"});

    // The window's printer: the job runs once more on a new browser; twice ended is a failure.
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    {
        testing::ScopedEnv once("DDD_BROWSER", wrapper(1, "window-"));
        const Outcome printed = print(loop, printer, "<p>x</p>", out / "c.pdf");
        EXPECT_TRUE(printed.ok);
        EXPECT_EQ(printed.calls, 1);
        EXPECT_EQ(readAll(temp.path() / "window-1.count"), "2\n");
    }
    PdfRenderer second(loop.poster(), kPrintLimitMs);
    testing::ScopedEnv twice("DDD_BROWSER", wrapper(2, "window-"));
    ::testing::internal::CaptureStderr();
    const Outcome failed = print(loop, second, "<p>x</p>", out / "d.pdf");
    const std::string windowDiag = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.calls, 1);
    EXPECT_EQ(readAll(temp.path() / "window-2.count"), "2\n");
    EXPECT_NE(windowDiag.find("printing once more on a new one"), std::string::npos) << windowDiag;
    EXPECT_EQ(names(out), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

TEST(PdfRender, IsolatedPageLoadsNothingAndRunsNoScript) {
    if (!haveShell()) GTEST_SKIP() << "no chromium-headless-shell or poppler-utils";
    testing::LoopbackServer server([](const testing::SeenRequest&) { return testing::httpResponse(200, "x"); });
    testing::TempDir temp;
    // A 4x4 red PNG as a data: address.
    const std::string png =
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEklEQVR4nGP4z8CAB+GTG8HSALfKY52fTcuYAAAAAElFTkSuQmCC";
    const std::string html = "<!doctype html><html><body><p id=t>ORIGINAL TEXT</p><img src=\"" + server.base() +
                             "/x.png\"><img width=40 height=40 src=\"" + png +
                             "\"><script>document.getElementById('t').textContent='REWRITTEN';</script></body></html>";
    std::string error;
    report::PdfJobOptions options;
    options.isolate = true;
    const fs::path pdf = temp.path() / "iso.pdf";
    ASSERT_TRUE(report::renderReportPdf(html, pdf.string(), &error, kPrintLimitSeconds, options)) << error;
    const std::string text = tool({"pdftotext", pdf.string(), "-"});
    EXPECT_NE(text.find("ORIGINAL TEXT"), std::string::npos);
    EXPECT_EQ(text.find("REWRITTEN"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
    // pdfimages lists two lines of heading, then one line per image.
    const std::string images = tool({"pdfimages", "-list", pdf.string()});
    EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 3) << images;
    // The window's printer blocks the network too.
    TestLoop loop;
    PdfRenderer printer(loop.poster(), kPrintLimitMs);
    EXPECT_TRUE(print(loop, printer, html, temp.path() / "win.pdf").ok);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(tool({"pdftotext", (temp.path() / "win.pdf").string(), "-"}).find("REWRITTEN"), std::string::npos);
}

}  // namespace
}  // namespace ddd::app
