/*
 * Runs the report plan over synthetic driver folders and holds the counters it returns against the
 * files found on disk. The first test passes in its own print function and so needs no browser,
 * and it also covers an output path that cannot be written. The second goes through the real print
 * job and is skipped where no headless browser is found.
 */
#include "ddd/app/print/ReportPlanRun.h"
#include "ddd/app/analysis/DriverReportEntry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/report/export/BatchFiles.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/TempDir.h"

namespace ddd::report {
namespace {

namespace fs = std::filesystem;

// Paths are relative to the folder, so they can be compared with names built from driver, year and
// month. Folders themselves are left out.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

TEST(ReportPlanRun, WritesTheTreeOfTheBatch) {
    testing::TempDir source;
    testing::writeDriverFolder(source.path(), 2, 2);
    testing::TempDir out;
    DriverReportRunOptions options;
    options.writeHtml = true;
    std::vector<std::string> progress;
    // The print function stands in for the browser. It fails on empty HTML, so the four PDFs
    // counted below also prove that each month's page had content.
    const DriverReportRun run = runDriverReportPlanWith(
        source.path().string(), out.path().string(), options,
        [&progress](std::uint32_t done, std::uint32_t total, const std::string& name) {
            progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + name);
        },
        [](const std::string& html, const std::string& path) {
            return !html.empty() && writeTextFile(path, "%PDF-1.4\n");
        });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.drivers, 2u);
    EXPECT_EQ(run.months, 4u);  // January and February of both
    EXPECT_EQ(run.pdfWritten, 4u);
    EXPECT_EQ(run.htmlWritten, 4u);
    EXPECT_EQ(run.sourcesWritten, 4u);
    EXPECT_EQ(run.writeFailures, 0u);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1].rfind("2/2 Anna Fahrer1 DF00000000000100", 0), 0u) << progress[1];

    const std::set<std::string> files = filesBelow(out.path());
    EXPECT_FALSE(hasUnfinishedMark(out.path().string()));
    // Each file must belong to one of the four counters; a leftover temporary file would break the
    // sum.
    EXPECT_EQ(files.size(), run.htmlWritten + run.pdfWritten + run.csvWritten + run.sourcesWritten);
    for (const std::string& f : files) {
        const fs::path p(f);
        EXPECT_EQ(p.parent_path().filename(), "2024") << f;
    }
    // The text after the first space of a progress line names the driver's folder: "2/2 Anna
    // Fahrer1 DF00000000000100" gives "Anna Fahrer1 DF00000000000100".
    const fs::path year = fs::path(progress[0].substr(progress[0].find(' ') + 1)) / "2024";
    for (const char* name : {"01.pdf", "01.html", "01_Quellen.txt", "02.pdf"})
        EXPECT_TRUE(files.count((year / name).string())) << name;

    // An output folder that is a file: every write fails and is counted.
    testing::TempDir temp;
    const fs::path blocked = temp.write("datei", "x");
    const DriverReportRun failed = runDriverReportPlanWith(
        source.path().string(), blocked.string(), options, {},
        [](const std::string&, const std::string& path) { return writeTextFile(path, "x"); });
    EXPECT_EQ(failed.pdfFailed, 4u);
    EXPECT_EQ(failed.htmlWritten + failed.csvWritten + failed.sourcesWritten, 0u);
    // A lower bound: at least three failures for each of the four months.
    EXPECT_GE(failed.writeFailures, 12u);
}

// The synchronous runner prints through the real print job: a PDF per month, isolated.
TEST(ReportPlanRun, SynchronousRunnerPrintsRealPdfs) {
    if (app::engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no headless browser";
    testing::TempDir source;
    testing::writeDriverFolder(source.path(), 1, 1);
    testing::TempDir out;
    DriverReportRunOptions options;
    // With CSV and sources off, the loop below can demand the PDF signature of every file. It also
    // relies on HTML being off by default.
    options.writeCsv = false;
    options.writeSources = false;
    const DriverReportRun run = runDriverReportPlan(source.path().string(), out.path().string(), options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.pdfFailed, 0u);
    ASSERT_GT(run.pdfWritten, 0u);
    for (const std::string& f : filesBelow(out.path())) {
        std::ifstream in(out.path() / f, std::ios::binary);
        // A file shorter than five bytes leaves zeros in the buffer and fails the comparison.
        std::string head(5, '\0');
        in.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-") << f;
    }

    std::vector<std::string> cards;
    for (const auto& entry : fs::recursive_directory_iterator(source.path()))
        if (entry.is_regular_file()) cards.push_back(entry.path().string());
    const fs::path pdf = out.path() / "one.pdf";
    std::string error;
    EXPECT_TRUE(app::renderDriverReportPdf(cards, "2024/01", pdf.string(), &error)) << error;
    EXPECT_GT(fs::file_size(pdf), 1000u);
    // The target folder does not exist, so the call has to return false and give a reason.
    EXPECT_FALSE(app::renderDriverReportPdf(cards, "2024/01", (out.path() / "missing" / "x.pdf").string(), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ddd::report
