/*
 * Exercises the text parsers behind export requests, the JSON replies, and the exports that write
 * workbook and CSV files. The parser tests work on plain strings, while the ExportWrites tests
 * export one synthetic card into a temporary folder and then inspect both the returned result and
 * the folder. Failures are provoked with a simulated full disk, a folder lying under the target's
 * name, a missing parent folder and an input that does not exist. After most of them the whole
 * folder listing is compared, so a leftover partial file fails the test as well.
 */
#include "ddd/app/ExportRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "ddd/app/AnalysisSettings.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/report/export/CsvSet.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "tests/report/export/VehicleFixture.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using namespace ddd::testing;

// The end of a range is exclusive: the last day 31.03.2024 becomes midnight of 1 April in display
// time, so the whole of 31 March lies inside.
TEST(ExportParsers, DateRanges) {
    const auto march = parseDateRange("01.03.2024-31.03.2024");
    ASSERT_TRUE(march);
    EXPECT_EQ(march->from, ddd::fromDisplayTime(2024, 3, 1, 0, 0));
    EXPECT_EQ(march->to, ddd::fromDisplayTime(2024, 4, 1, 0, 0));
    // In order: days and months without a leading zero, a day that does not exist, an end before
    // its start, the year 1989, a letter among the digits, a space for the dash, a digit too many,
    // and empty text.
    for (const std::string_view bad :
         {"1.3.2024-31.3.2024", "31.02.2024-01.03.2024", "01.04.2024-31.03.2024",
          "01.03.1989-31.03.2024", "0a.03.2024-31.03.2024", "01.03.2024 31.03.2024",
          "01.03.2024-31.03.20245", ""}) {
        EXPECT_FALSE(parseDateRange(bad)) << bad;
    }
}

// The period of a PDF, CSV, letter or vehicle request: a page month, a date range or the whole
// period; anything else fails the request instead of widening it to the whole period.
TEST(ExportParsers, RequestMonthKeys) {
    // A date range gives the same empty key as the whole period, so the key alone cannot tell the
    // two apart.
    const std::pair<const char*, const char*> accepted[] = {
        {"03.2024", "2024/03"}, {"12.2024", "2024/12"}, {"01.2024", "2024/01"}, {"__all__", ""}, {"", ""},
        {"01.03.2024-31.03.2024", ""}};
    for (const auto& [text, key] : accepted) EXPECT_EQ(requestMonthKey(text), key) << text;
    for (const char* refused : {"13.2024", "00.2024", "ab.cdef", "1x.2024", "3.2024", "03.24", "2024-03",
                                "03/2024", "03.2024.1", "31.03.2024-01.03.2024", "../.."}) {
        EXPECT_THROW(requestMonthKey(refused), std::invalid_argument) << refused;
    }
}

TEST(ExportParsers, MonthsAndPaths) {
    // Unlike requestMonthKey, which throws, the list parser drops entries that are not a month and
    // keeps the rest in order. It drops "__all__" too.
    EXPECT_EQ(parseMonthKeyList("03.2024,__all__,xx,04.2024"),
              (std::vector<std::string>{"2024/03", "2024/04"}));
    EXPECT_EQ(parseMonthKeyList("13.2024,0a.2024,../..,00.2024"), std::vector<std::string>{});
    EXPECT_TRUE(parseMonthKeyList("").empty());
    EXPECT_TRUE(parseMonthSelection("*").all);
    // An empty string is a valid result here, the whole period; text that is no month gives no
    // value at all, as "1x.2024" shows below.
    EXPECT_EQ(pageMonthKey("__all__"), std::string());
    EXPECT_EQ(pageMonthKey("12.2024"), std::string("2024/12"));
    EXPECT_FALSE(pageMonthKey("1x.2024"));
    // Backslashes become slashes and the extension goes. A dot in a folder name, as in
    // "/a/b.c/name", is not taken for an extension, and a bare name gets "./" in front.
    EXPECT_EQ(splitOutputPath("C:\\Export\\Fahrer.csv"), "C:/Export/Fahrer");
    EXPECT_EQ(splitOutputPath("/a/b.c/name"), "/a/b.c/name");
    EXPECT_EQ(splitOutputPath("bare.xlsx"), "./bare");
    // Letters, quotes, longer text and empty text fall back to the semicolon.
    const std::pair<std::string_view, char> separators[] = {
        {"|", '|'}, {"a", ';'}, {"'", ';'}, {";;", ';'}, {"", ';'}};
    for (const auto& [text, separator] : separators) EXPECT_EQ(csvSeparatorOf(text), separator);
    EXPECT_EQ(listSeparatorFor(","), ';');
    EXPECT_EQ(listSeparatorFor(""), ';');
    EXPECT_EQ(listSeparatorFor(";"), ',');
}

TEST(ExportParsers, Replies) {
    // Quotes in the path are escaped, and the "error" member appears only in the failed reply.
    EXPECT_EQ(exportReplyJson({true, "/a/\"b\".xlsx", ""}, true),
              "{\"ok\":true,\"path\":\"/a/\\\"b\\\".xlsx\",\"auto\":true}");
    EXPECT_EQ(exportReplyJson({false, "/a.xlsx", "export failed"}, false),
              "{\"ok\":false,\"path\":\"/a.xlsx\",\"auto\":false,\"error\":\"export failed\"}");
    // The CSV reply is the base path or null. Null covers both a run that wrote nothing and one
    // that failed after writing two files; the error text is not passed on.
    EXPECT_EQ(csvReplyJson({true, 2, "/out/card", ""}), "\"/out/card\"");
    EXPECT_EQ(csvReplyJson({true, 0, "/out/card", ""}), "null");
    EXPECT_EQ(csvReplyJson({false, 2, "/out/card", "write failed: x"}), "null");
}

// Settings of their own, one synthetic card download, an output folder.
class ExportWrites : public ::testing::Test {
  protected:
    // Must stay the first member: appData and out are initialised from temp.path(), and members
    // are initialised in declaration order.
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    std::string card;
    fs::path out = temp.path() / "out";

    void SetUp() override {
        const Bytes bytes = driverCardDownload(DriverCardSpec{});
        card = temp.write("card.ddd", std::string(bytes.begin(), bytes.end())).string();
        fs::create_directories(out);
    }
    void TearDown() override {
        // Both settings outlive the fixture object, so they are set back here even when an ASSERT
        // ends a test early.
        platform::simulateDiskFullAfter(-1);
        report::setNightWindow({79200, 21600});
    }

    // Directory order is unspecified, hence the sort; expected lists must be sorted too. Folders
    // are listed along with files.
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ExportWrites, WorkbookWriteFailuresKeepTheOldFile) {
    const std::string target = (out / "a.xlsx").string();
    ExportResult written = exportXlsxWhole({card}, target);
    ASSERT_TRUE(written.ok) << written.error;
    const std::string before = readTextFile(target);
    // An xlsx file is a ZIP archive, which starts with these two letters.
    EXPECT_EQ(before.substr(0, 2), "PK");

    // The second export fails partway, and the target must still hold its earlier bytes, so new
    // content may not be written straight over it.
    platform::simulateDiskFullAfter(1000);
    const ExportResult full = exportXlsxWhole({card}, target);
    platform::simulateDiskFullAfter(-1);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, "write failed: " + target);
    EXPECT_EQ(readTextFile(target), before);

    // A folder under the target's name fails when the finished file is to take its place, a
    // missing parent folder when writing is to begin; each has its own error text.
    const std::string folder = (out / "folder.xlsx").string();
    fs::create_directories(folder);
    EXPECT_EQ(exportXlsxWhole({card}, folder).error, "cannot replace: " + folder);
    const std::string missing = (out / "missing" / "a.xlsx").string();
    EXPECT_EQ(exportXlsxWhole({card}, missing).error, "cannot write: " + missing);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.xlsx", "folder.xlsx"}));

    const std::string none = (out / "none.xlsx").string();
    const ExportResult failed = exportXlsxWhole({(temp.path() / "nothing.ddd").string()}, none);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(ExportWrites, CsvExportStopsAtTheFirstFailedTable) {
    const std::string base = (out / "card").string();
    const CsvExportResult all = exportDriverCsv({card}, "", base, {});
    ASSERT_TRUE(all.ok) << all.error;
    // The third table is blocked below, so at least four are needed for one to remain unwritten
    // after the stop.
    ASSERT_GE(all.filesWritten, 4u);
    EXPECT_EQ(namesIn(out).size(), all.filesWritten);
    // The UTF-8 byte order mark.
    EXPECT_EQ(readTextFile(base + "_info.csv").substr(0, 3), "\xEF\xBB\xBF");

    // Builds the table set separately to learn the names in export order, so that tables[2] is the
    // third file the export tries to write.
    report::ReportModel model = report::analyseWithSettings({card});
    model.applyCounting(true);
    const auto tables = report::buildReportCsvSet(model, true, "", ';');
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string third = base + "_" + tables[2].name + ".csv";
    fs::create_directories(third);
    const CsvExportResult stopped = exportDriverCsv({card}, "", base, {});
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.filesWritten, 2u);
    EXPECT_EQ(stopped.error, "cannot replace: " + third);
    // The third name is the blocking folder itself. No later table may appear.
    std::vector<std::string> kept = {"card_" + tables[0].name + ".csv",
                                     "card_" + tables[1].name + ".csv",
                                     "card_" + tables[2].name + ".csv"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(out), kept);
}

TEST_F(ExportWrites, VehicleWorkbookMoveFailureReadsAsWriteFailure) {
    std::string error;
    const std::string target = (out / "v.xlsx").string();
    EXPECT_TRUE(exportVehicleXlsx(marchVehicle(false), "", target, error)) << error;
    fs::create_directories(out / "dir.xlsx");
    EXPECT_FALSE(exportVehicleXlsx(marchVehicle(false), "", (out / "dir.xlsx").string(), error));
    // The same obstacle reads "cannot replace" in the card workbook test; the vehicle export
    // reports it as a failed write.
    EXPECT_EQ(error, "write failed: " + (out / "dir.xlsx").string());
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"dir.xlsx", "v.xlsx"}));
}

TEST_F(ExportWrites, SourcesListingOfTheCardFiles) {
    // No path and a file that does not exist both give empty text, not an error.
    EXPECT_EQ(provenanceTextFor("", "", 0, nullptr, {}), "");
    EXPECT_EQ(provenanceTextFor((temp.path() / "nothing.ddd").string(), "", 0, nullptr, {}), "");
    const std::string text = provenanceTextFor(card, "", 0, nullptr, {});
    EXPECT_NE(text.find("card.ddd"), std::string::npos) << text;
}

}  // namespace
}  // namespace ddd::app
