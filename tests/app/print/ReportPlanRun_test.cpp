#include "ddd/app/print/ReportPlanRun.h"

#include <gtest/gtest.h>

#include <set>

#include "ddd/report/export/BatchFiles.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/TempDir.h"

namespace ddd::report {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(files.size(), run.htmlWritten + run.pdfWritten + run.csvWritten + run.sourcesWritten);
    for (const std::string& f : files) {
        const fs::path p(f);
        EXPECT_EQ(p.parent_path().filename(), "2024") << f;
    }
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
    EXPECT_GE(failed.writeFailures, 12u);
}

}  // namespace
}  // namespace ddd::report
