/*
 * Turns the text of export requests into periods, month keys, paths and separators, then runs real
 * exports over synthetic card downloads and reads the results back from disk. The parser tests are
 * plain calls without files. The ExportWrites tests share a fixture that gives them a temporary
 * folder with a card and an output folder, and they check the exact error text as well as what
 * remains in the folder after a failure. The simulated full disk is state outside the fixture, so
 * it has to be switched off again before the next export that should succeed.
 */
#include "ddd/app/documents/ExportRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "ddd/app/analysis/DriverReportEntry.h"
#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/report/export/CsvSet.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "tests/report/export/VehicleFixture.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipRead.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using namespace ddd::testing;

TEST(ExportParsers, DateRanges) {
    // The end of a range is exclusive: the last day named is included by moving the end to
    // midnight of the day after it, so 31.03.2024 becomes 1 April 00:00.
    const auto march = parseDateRange("01.03.2024-31.03.2024");
    ASSERT_TRUE(march);
    EXPECT_EQ(march->from, ddd::fromDisplayTime(2024, 3, 1, 0, 0));
    EXPECT_EQ(march->to, ddd::fromDisplayTime(2024, 4, 1, 0, 0));
    // One rule is broken per text: two-digit days and months, a day that exists in the calendar,
    // start not after end, a lower limit on the year, digits alone in the number fields, the
    // hyphen between the dates, nothing after the second year, and not empty.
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
    // A valid date range yields the same empty key as the whole period, so the key alone cannot
    // tell the two apart; the range has to travel beside it, as exportDriverCsv takes it.
    const std::pair<const char*, const char*> accepted[] = {
        {"03.2024", "2024/03"}, {"12.2024", "2024/12"}, {"01.2024", "2024/01"}, {"__all__", ""}, {"", ""},
        {"01.03.2024-31.03.2024", ""}};
    for (const auto& [text, key] : accepted) EXPECT_EQ(requestMonthKey(text), key) << text;
    // A reversed range throws here too, although a range in the right order is accepted.
    for (const char* refused : {"13.2024", "00.2024", "ab.cdef", "1x.2024", "3.2024", "03.24", "2024-03",
                                "03/2024", "03.2024.1", "31.03.2024-01.03.2024", "../.."}) {
        EXPECT_THROW(requestMonthKey(refused), std::invalid_argument) << refused;
    }
}

TEST(ExportParsers, MonthsAndPaths) {
    // The list parser drops entries it cannot read and keeps the rest, where requestMonthKey
    // throws. "__all__" counts as such an entry here, so four entries leave two months.
    EXPECT_EQ(parseMonthKeyList("03.2024,__all__,xx,04.2024"),
              (std::vector<std::string>{"2024/03", "2024/04"}));
    // A list of nothing but bad entries ends up empty, the same result as for an empty text.
    EXPECT_EQ(parseMonthKeyList("13.2024,0a.2024,../..,00.2024"), std::vector<std::string>{});
    EXPECT_TRUE(parseMonthKeyList("").empty());
    EXPECT_TRUE(parseMonthSelection("*").all);
    // Two different answers must stay apart: an empty key means the whole period, no value at all
    // means the text was not a month.
    EXPECT_EQ(pageMonthKey("__all__"), std::string());
    EXPECT_EQ(pageMonthKey("12.2024"), std::string("2024/12"));
    EXPECT_FALSE(pageMonthKey("1x.2024"));
    // Backslashes become slashes and the last extension goes. A dot in a folder name, as in b.c,
    // is no extension, and a bare name gains "./" so that the result has a folder part.
    EXPECT_EQ(splitOutputPath("C:\\Export\\Fahrer.csv"), "C:/Export/Fahrer");
    EXPECT_EQ(splitOutputPath("/a/b.c/name"), "/a/b.c/name");
    EXPECT_EQ(splitOutputPath("bare.xlsx"), "./bare");
    // A letter, a quote, two characters or nothing fall back to the semicolon.
    const std::pair<std::string_view, char> separators[] = {
        {"|", '|'}, {"a", ';'}, {"'", ';'}, {";;", ';'}, {"", ';'}};
    for (const auto& [text, separator] : separators) EXPECT_EQ(csvSeparatorOf(text), separator);
    // The list separator has to differ from the separator passed in, so a semicolon there switches
    // the list to a comma.
    EXPECT_EQ(listSeparatorFor(","), ';');
    EXPECT_EQ(listSeparatorFor(""), ';');
    EXPECT_EQ(listSeparatorFor(";"), ',');
}

TEST(ExportParsers, Replies) {
    // Quotes in the path must be escaped to keep the reply valid JSON. The error key appears on
    // failure and is absent on success, while the path is given in both cases.
    EXPECT_EQ(exportReplyJson({true, "/a/\"b\".xlsx", ""}, true),
              "{\"ok\":true,\"path\":\"/a/\\\"b\\\".xlsx\",\"auto\":true}");
    EXPECT_EQ(exportReplyJson({false, "/a.xlsx", "export failed"}, false),
              "{\"ok\":false,\"path\":\"/a.xlsx\",\"auto\":false,\"error\":\"export failed\"}");
    // Success is a bare JSON string with the base path, not an object; failures are objects with
    // ok false.
    EXPECT_EQ(csvReplyJson({true, 2, "/out/card", ""}), "\"/out/card\"");
    // A failure is never the cancel answer (null).
    EXPECT_EQ(csvReplyJson({true, 0, "/out/card", ""}),
              "{\"ok\":false,\"error\":\"Es wurde keine Tabelle geschrieben.\"}");
    EXPECT_EQ(csvReplyJson({false, 0, "/out/card", "Datenträger voll: /out/x"}),
              "{\"ok\":false,\"error\":\"Datenträger voll: /out/x\"}");
}

// Settings of their own, one synthetic card download, an output folder.
class ExportWrites : public ::testing::Test {
  protected:
    // Must stay the first member: the initialisers of appData and out use its path, and being
    // destroyed last it outlives them.
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    std::string card;
    fs::path out = temp.path() / "out";

    void SetUp() override {
        const Bytes bytes = driverCardDownload(DriverCardSpec{});
        card = temp.write("card.ddd", std::string(bytes.begin(), bytes.end())).string();
        // The exports do not create a missing output folder but report it, so it has to exist
        // beforehand.
        fs::create_directories(out);
    }
    // Runs even when an ASSERT ended the test early, so a disk limit left on there cannot reach
    // the next test.
    void TearDown() override {
        platform::simulateDiskFullAfter(-1);
        report::setNightWindow({79200, 21600});
    }

    // Sorted because directory iteration has no fixed order. Folders and leftover temporary files
    // are listed too, which lets the comparisons prove that nothing extra remains.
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
    // A workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(before.substr(0, 2), "PK");

    // The limit is set after the first export has succeeded, so the failure hits the replacing of
    // an existing file. It is lifted before the cases below, which would otherwise fail for the
    // wrong reason.
    platform::simulateDiskFullAfter(1000);
    const ExportResult full = exportXlsxWhole({card}, target);
    platform::simulateDiskFullAfter(-1);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, "Datenträger voll: " + target);
    EXPECT_EQ(readTextFile(target), before);

    // A folder that already bears the target's name cannot be replaced by a file, which gives the
    // general write error instead of the disk or folder one.
    const std::string folder = (out / "folder.xlsx").string();
    fs::create_directories(folder);
    EXPECT_EQ(exportXlsxWhole({card}, folder).error,
              "Datei konnte nicht geschrieben werden: " + folder);
    // The message names the absent parent folder, not the file that was asked for.
    const std::string missing = (out / "missing" / "a.xlsx").string();
    EXPECT_EQ(exportXlsxWhole({card}, missing).error,
              "Ordner nicht gefunden: " + (out / "missing").string());
    // Neither a temporary file nor the folder "missing" may have appeared through the failed
    // attempts.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.xlsx", "folder.xlsx"}));
    // A source that vanished is named as such, in German, for the workbook and the tables alike.
    const std::string gone = (out / "gone.ddd").string();
    EXPECT_EQ(exportXlsxWhole({gone}, (out / "b.xlsx").string()).error,
              "Quelldatei nicht mehr vorhanden: " + gone);
    EXPECT_EQ(exportDriverCsv({gone}, "", (out / "b").string(), {}).error,
              "Quelldatei nicht mehr vorhanden: " + gone);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.xlsx", "folder.xlsx"}));

    const std::string none = (out / "none.xlsx").string();
    const ExportResult failed = exportXlsxWhole({(temp.path() / "nothing.ddd").string()}, none);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_FALSE(fs::exists(none));
}

// Two periods exported into one folder keep each other; the same period again takes a new
// name for its whole set.
TEST_F(ExportWrites, CsvSetsAreNamedByPeriodAndNeverReplaced) {
    DriverCardSpec spec;
    // Seven days starting three before kDay2024, so three fall in the old year and four in the new
    // one.
    spec.days = sampleDays(kDay2024 - 3 * 86400, 7);  // December 2023 and January 2024
    const Bytes bytes = driverCardDownload(spec);
    const std::string twoMonths = temp.write("two.ddd", std::string(bytes.begin(), bytes.end())).string();
    const std::string base = (out / "card").string();
    const CsvExportResult december = exportDriverCsv({twoMonths}, "2023/12", base, {});
    ASSERT_TRUE(december.ok) << december.error;
    ASSERT_GE(december.filesWritten, 4u);
    EXPECT_EQ(december.basePath, (out / "card 12.2023").string());
    // The three bytes are the UTF-8 byte order mark.
    EXPECT_EQ(readTextFile(december.basePath + "_info.csv").substr(0, 3), "\xEF\xBB\xBF");
    const std::string decemberInfo = readTextFile(december.basePath + "_info.csv");

    const CsvExportResult january = exportDriverCsv({twoMonths}, "2024/01", base, {});
    ASSERT_TRUE(january.ok) << january.error;
    EXPECT_EQ(january.basePath, (out / "card 01.2024").string());
    // The names of the first December set are taken, so the number goes into the base name shared
    // by all tables of the new set, and the first set keeps its content.
    const CsvExportResult again = exportDriverCsv({twoMonths}, "2023/12", base, {});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.basePath, (out / "card 12.2023 (2)").string());
    EXPECT_EQ(readTextFile(december.basePath + "_info.csv"), decemberInfo);

    // Without a month the name carries the first and last month of the data; with a date range it
    // carries the two dates in full, although the month key is empty there as well.
    const CsvExportResult whole = exportDriverCsv({twoMonths}, "", base, {});
    EXPECT_EQ(whole.basePath, (out / "card 12.2023-01.2024").string());
    const CsvExportResult range = exportDriverCsv({twoMonths}, "", base, *parseDateRange("30.12.2023-02.01.2024"));
    EXPECT_EQ(range.basePath, (out / "card 30.12.2023-02.01.2024").string());
    // The sum matches only if no export overwrote a file of another and none left a temporary file
    // behind.
    EXPECT_EQ(namesIn(out).size(), december.filesWritten + january.filesWritten + again.filesWritten +
                                       whole.filesWritten + range.filesWritten);

    // One table of a set taken by something else moves the whole set to the next free name.
    report::ReportModel model = report::analyseWithSettings({twoMonths});
    // Built just to learn the name of one table, so that the obstacle below blocks exactly one
    // file of the set.
    const auto tables = report::buildReportCsvSet(model, true, "", ';');
    // The plain name is already used by the January export, and this folder blocks one table of
    // number 2. The set therefore goes to number 3 as a whole instead of being split across
    // numbers.
    fs::create_directories(out / ("card 01.2024 (2)_" + tables[2].name + ".csv"));
    EXPECT_EQ(exportDriverCsv({twoMonths}, "2024/01", base, {}).basePath, (out / "card 01.2024 (3)").string());
}

// A set that cannot be written whole leaves nothing of itself and says why.
TEST_F(ExportWrites, FailedCsvSetLeavesNoFileAndNamesItsCause) {
    const std::string base = (out / "card").string();
    platform::simulateDiskFullAfter(2000);
    const CsvExportResult full = exportDriverCsv({card}, "", base, {});
    platform::simulateDiskFullAfter(-1);
    EXPECT_FALSE(full.ok);
    // rfind with position 0 tests for a prefix, which leaves open which table of the set ran into
    // the limit.
    EXPECT_EQ(full.error.rfind("Datenträger voll: " + (out / "card 01.2024_").string(), 0), 0u) << full.error;
    EXPECT_TRUE(namesIn(out).empty());

    const CsvExportResult missing = exportDriverCsv({card}, "", (out / "gone" / "card").string(), {});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Ordner nicht gefunden: " + (out / "gone").string());
    EXPECT_TRUE(namesIn(out).empty());
}

TEST_F(ExportWrites, VehicleWorkbookMoveFailureReadsAsWriteFailure) {
    std::string error;
    const std::string target = (out / "v.xlsx").string();
    EXPECT_TRUE(exportVehicleXlsx(marchVehicle(false), "", target, error)) << error;
    // The existing folder makes the write fail, and the error comes back through the reference
    // parameter in the same words as for the driver workbook.
    fs::create_directories(out / "dir.xlsx");
    EXPECT_FALSE(exportVehicleXlsx(marchVehicle(false), "", (out / "dir.xlsx").string(), error));
    EXPECT_EQ(error, "Datei konnte nicht geschrieben werden: " + (out / "dir.xlsx").string());
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"dir.xlsx", "v.xlsx"}));
}

// The whole period of one card is stated one way by the printed report, the page's analysis (the
// dashboard's printout), the workbook and the CSV set: the days of its activity data, although
// an event of the card reaches a year further back.
TEST_F(ExportWrites, TheWholePeriodIsStatedOneWayInEveryDocument) {
    DriverCardSpec spec;
    // A one-minute event 400 days before kDay2024. If events counted towards the period, its start
    // would move back by more than a year.
    spec.events = {EventSpec{0x03, kDay2024 - 400 * 86400, kDay2024 - 400 * 86400 + 60}};
    const Bytes bytes = driverCardDownload(spec);
    const std::string early = temp.write("early.ddd", std::string(bytes.begin(), bytes.end())).string();
    const report::ReportModel model = report::analyseWithSettings({early});
    ASSERT_TRUE(model.ok) << model.error;
    const std::string period = report::wholePeriodText(model);
    // The three escaped bytes are an en dash in UTF-8.
    EXPECT_EQ(period, "01.01.2024 \xE2\x80\x93 07.01.2024");

    EXPECT_NE(report::writeModelJson(model, {}).find("\"period\":\"" + period + "\""), std::string::npos);
    EXPECT_NE(renderDriverReport({early}, "").find(period), std::string::npos);
    EXPECT_NE(provenanceTextFor(early, "", 0, nullptr, {}).find("Zeitraum: " + period), std::string::npos)
        << provenanceTextFor(early, "", 0, nullptr, {});
    const CsvExportResult csv = exportDriverCsv({early}, "", (out / "early").string(), {});
    ASSERT_TRUE(csv.ok) << csv.error;
    // The line breaks on both sides make sure the row consists of exactly label and period. The
    // separator is asked for at run time instead of being fixed here.
    const std::string line = "\r\nZeitraum" + std::string(1, report::csvSeparator()) + period + "\r\n";
    EXPECT_NE(readTextFile(csv.basePath + "_info.csv").find(line), std::string::npos)
        << readTextFile(csv.basePath + "_info.csv");
    const std::string target = (out / "early.xlsx").string();
    ASSERT_TRUE(exportXlsxWhole({early}, target).ok);
    const std::string xlsx = readTextFile(target);
    // Collects the cell to the right of each "Zeitraum" label across all sheets. Comparing with a
    // one-element list then proves both the wording and that the workbook states the period once.
    std::vector<std::string> stated;
    for (const std::string& sheet : xlsxSheetNames(xlsx)) {
        for (const std::vector<std::string>& row : xlsxSheetRows(xlsx, sheet)) {
            const auto label = std::find(row.begin(), row.end(), "Zeitraum");
            if (label != row.end() && label + 1 != row.end()) stated.push_back(*(label + 1));
        }
    }
    EXPECT_EQ(stated, std::vector<std::string>{period});
}

TEST_F(ExportWrites, SourcesListingOfTheCardFiles) {
    // No path and a path to a file that does not exist both give an empty text, not an error.
    EXPECT_EQ(provenanceTextFor("", "", 0, nullptr, {}), "");
    EXPECT_EQ(provenanceTextFor((temp.path() / "nothing.ddd").string(), "", 0, nullptr, {}), "");
    const std::string text = provenanceTextFor(card, "", 0, nullptr, {});
    EXPECT_NE(text.find("card.ddd"), std::string::npos) << text;
}

}  // namespace
}  // namespace ddd::app
