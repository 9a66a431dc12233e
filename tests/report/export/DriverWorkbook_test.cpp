/*
 * Builds whole driver workbooks from the synthetic card and reads parts of the resulting zip back
 * as text: sheet names, styles, shared strings and cells. Where the finished file is not needed,
 * prepareWorkbook shows directly how the months, range and language of a request are resolved. The
 * fixture fixes the display clock for each test and shares one model, so a test that needs other
 * sources copies it first. Absent texts count as much as present ones: missing data or an
 * incomplete analysis must not read as a period without violations.
 */
#include "ddd/report/export/DriverWorkbook.h"

#include <gtest/gtest.h>


#include "ddd/common/PageSentences.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/tz/Clock.h"
#include "tests/report/export/DriverFixture.h"
#include "tests/support/Patterns.h"
#include "tests/support/ZipRead.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;
using ddd::testing::zipPart;

class DriverWorkbook : public ::testing::Test {
  protected:
    // Under this clock the card's UTC times reach the sheets unshifted, which the expected 22:30
    // and 06:15 depend on.
    void SetUp() override { ddd::testing::useFixedClock(0); }
    void TearDown() override { ddd::testing::restoreDisplayClock(); }

    static const ReportModel& model() {
        // Built on the first call, which comes from a test body and so after SetUp has fixed the
        // clock.
        static const ReportModel m = ddd::testing::threeMonthModel();
        return m;
    }
};

// The numFmtId of cellXfs entry `index`.
std::string numFmtOfStyle(const std::string& xlsx, int index) {
    const std::string styles = zipPart(xlsx, "xl/styles.xml");
    // The cellStyleXfs block holds xf entries too; starting at cellXfs keeps them out of the
    // count.
    std::size_t at = styles.find("<cellXfs");
    // Runs index + 1 times because style indexes start at 0. The entry must exist, as the result
    // of find is used unchecked.
    for (int i = 0; i <= index; ++i) at = styles.find("<xf ", at + 1);
    // The searched text is 10 characters long, so id points at the first digit.
    const std::size_t id = styles.find("numFmtId=\"", at) + 10;
    return styles.substr(id, styles.find('"', id) - id);
}

TEST_F(DriverWorkbook, WholePeriodOverThreeMonths) {
    ASSERT_TRUE(model().ok) << model().error;
    WorkbookRequest request;
    request.wholePeriod = true;
    // Setting this time is what brings in the creation line and the creation property checked at
    // the end.
    request.generatedAt = utc(2024, 6, 1, 10, 0);
    const std::string xlsx = buildDriverWorkbook(model(), request);
    EXPECT_EQ(
        ddd::testing::xlsxSheetNames(xlsx),
        (std::vector<std::string>{
            "Bericht", "Arbeitsschichten", "Verstöße", "Nicht bewertbare Zeiträume", "Prognose",
            "Tätigkeiten", "Fahrzeuge", "Länder", "Ereignisse", "Kontrollen", "Sonderfälle"}));
    const std::string styles = zipPart(xlsx, "xl/styles.xml");
    // The workbook's own formats are numbered from 164 in list order, so position 1 is 165 and
    // position 7, the month format, is 171.
    EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/><numFmt "
                          "numFmtId=\"165\" formatCode=\"[$-407]ddd dd.mm.yyyy\"/>"),
              std::string::npos);
    EXPECT_NE(styles.find("<numFmt numFmtId=\"171\" formatCode=\"[$-407]mmmm yyyy\"/>"),
              std::string::npos);

    const std::string shifts = zipPart(xlsx, "xl/worksheets/sheet2.xml");
    // Row 8 holds the column titles: it stays in view when scrolling, carries the filter and, as
    // checked below, repeats on printed pages.
    EXPECT_NE(shifts.find("<pane ySplit=\"8\" topLeftCell=\"A9\""), std::string::npos);
    EXPECT_NE(shifts.find("<autoFilter ref=\"A8:O"), std::string::npos);
    // The night shift: month, date, 22:30, 06:15, duration 07:45.
    const auto night = ddd::testing::findFirst(
        shifts,
        ddd::testing::Pattern(
            "<c r=\"A(\\d+)\" s=\"\\d+\"><v>45352</v></c><c r=\"B\\1\" s=\"\\d+\"><v>45356</v>"
            "</c><c r=\"C\\1\" s=\"\\d+\"><v>0.9375</v></c><c r=\"D\\1\" s=\"\\d+\"><v>"
            "0.26041666666666667</v></c><c r=\"E\\1\" s=\"(\\d+)\"><v>0.32291666666666667</v>"));
    // The back-reference to the row number ties all five cells to one row. 45352 and 45356 are the
    // day serials of 1 and 5 March 2024. Times are fractions of a day: 22:30 is 1350 / 1440 =
    // 0.9375, and 7 hours 45 minutes are 465 / 1440 = 0.3229.
    ASSERT_TRUE(night) << shifts.substr(0, 4000);
    // Group 2 is the style index of the duration cell, which has to lead to the duration's own
    // number format.
    EXPECT_EQ(numFmtOfStyle(xlsx, std::stoi((*night)[2])), "168");

    const std::string workbook = zipPart(xlsx, "xl/workbook.xml");
    // localSheetId counts from 0, so 1 is the second sheet, the same one as sheet2.xml.
    EXPECT_NE(workbook.find("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">"
                            "'Arbeitsschichten'!$8:$8</definedName>"),
              std::string::npos);
    EXPECT_EQ(workbook.find("localSheetId=\"0\""), std::string::npos);  // the overview has no table
    const std::string strings = zipPart(xlsx, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("Erstellt am: "), std::string::npos);
    // The violation sheet's date column says it is the moment of the finding.
    EXPECT_NE(strings.find(">Festgestellt am<"), std::string::npos);
    EXPECT_NE(zipPart(xlsx, "docProps/core.xml").find("dcterms:created"), std::string::npos);
}

TEST_F(DriverWorkbook, PeriodFormsAndSettings) {
    WorkbookRequest month;
    // The second key is no month and is dropped. One month remains, so the month column's format
    // is not written.
    month.monthKeys = {"2024/04", "x"};
    month.showCoverageGaps = false;
    const std::string oneMonth = buildDriverWorkbook(model(), month);
    EXPECT_EQ(zipPart(oneMonth, "xl/styles.xml").find("numFmtId=\"171\""), std::string::npos);
    // One sheet fewer than the 11 of the whole period, because coverage gaps are switched off.
    EXPECT_EQ(ddd::testing::xlsxSheetNames(oneMonth).size(), 10u);
    EXPECT_EQ(zipPart(oneMonth, "xl/sharedStrings.xml").find("Erstellt am"), std::string::npos);
    EXPECT_EQ(zipPart(oneMonth, "docProps/core.xml").find("dcterms:created"), std::string::npos);

    WorkbookRequest range;
    range.monthKeys = {"2024/03", "2024/04"};
    // An explicit range wins over the month keys: two months are listed, yet the result is a
    // single view with an empty key.
    range.range = {utc(2024, 3, 10), utc(2024, 3, 20)};
    const Workbook wb = prepareWorkbook(model(), range);
    ASSERT_EQ(wb.views.size(), 1u);
    EXPECT_EQ(wb.views.front().key, "");
    EXPECT_FALSE(wb.severalMonths);
    EXPECT_EQ(wb.periodText, describePeriod(range.range));

    WorkbookRequest twice;
    twice.monthKeys = {"2024/05", "2024/03", "2024/05"};
    twice.language = "xx";
    twice.strictCounting = false;
    const Workbook months = prepareWorkbook(model(), twice);
    // The keys come back sorted and without the duplicate.
    EXPECT_EQ(months.monthKeys, (std::vector<std::string>{"2024/03", "2024/05"}));
    EXPECT_EQ(months.formats.month, 171);
    // The unknown language falls back to German, seen in the locale 407 of the format.
    EXPECT_EQ(months.styles.numberFormats[7], "[$-407]mmmm yyyy");
    EXPECT_FALSE(months.lawCounting);

    WorkbookRequest irish;
    irish.language = "is";
    // A known language brings its own locale into the format, here 40F instead of 407.
    EXPECT_EQ(prepareWorkbook(model(), irish).styles.numberFormats[1], "[$-40F]ddd dd.mm.yyyy");
}

// A period without any activity data is never shown as clean: the overview and the violation
// sheets of either counting say that no activity data was found.
TEST_F(DriverWorkbook, NoActivityDataIsNeverACleanResult) {
    ddd::DriverCardFile card = ddd::testing::threeMonthCard();
    // Only the activities are removed. The other records stay, and the model must still build
    // without an error.
    card.gen1->driverActivityData.reset();
    const ReportModel empty = buildReportModel({&card}, RuleSet::eu, 1, nullptr, 0);
    ASSERT_TRUE(empty.ok) << empty.error;
    for (const bool strict : {true, false}) {
        WorkbookRequest request;
        request.wholePeriod = true;
        request.strictCounting = strict;
        const std::string xlsx = buildDriverWorkbook(empty, request);
        const std::string strings = zipPart(xlsx, "xl/sharedStrings.xml");
        // Searched without tag brackets, so longer texts that begin with these words are ruled out
        // as well.
        EXPECT_EQ(strings.find("Keine Verstöße"), std::string::npos) << strict;
        EXPECT_NE(strings.find("Keine Tätigkeitsdaten im Zeitraum gefunden"), std::string::npos);
    }
    // The same workbook with the card's activities says "no violations" where there are none.
    WorkbookRequest april;
    april.monthKeys = {"2024/04"};
    april.strictCounting = false;
    const std::string clean = zipPart(buildDriverWorkbook(model(), april), "xl/sharedStrings.xml");
    // The counterpart: with activities on the card, the notice about missing data must not appear.
    EXPECT_EQ(clean.find("Keine Tätigkeitsdaten"), std::string::npos);
}

// The downloads that gave less than a whole one are named on the report sheet, as in the report.
TEST_F(DriverWorkbook, NamesTheDownloadsThatGaveLess) {
    // A copy, since the shared model has to stay unchanged for the other tests and for the
    // comparison below.
    ReportModel m = model();
    m.sources = {unusedSource("neu.ddd", SourceState::damaged), unusedSource("halb.ddd", SourceState::cut)};
    m.unreadableFiles = {"kurz.ddd"};
    WorkbookRequest request;
    request.wholePeriod = true;
    const std::string strings = zipPart(buildDriverWorkbook(m, request), "xl/sharedStrings.xml");
    for (const char* line : {"Die Auswertung ist möglicherweise unvollständig", "neu.ddd: beschädigt, nicht ausgewertet",
                             "halb.ddd: abgeschnitten, nicht ausgewertet",
                             "Abgeschnittene Kartendownloads ohne lesbare Karte: kurz.ddd"}) {
        EXPECT_NE(strings.find(line), std::string::npos) << line;
    }
    // The same request on the untouched model carries no such warning, so it stems from the
    // sources set above.
    EXPECT_EQ(zipPart(buildDriverWorkbook(model(), request), "xl/sharedStrings.xml").find("unvollständig"),
              std::string::npos);
}

// A month without findings reads as clean only while the analysis is whole: with a download that
// lacks what the analysis reads, the report sheet and the violation list say that none was found
// in what could be read, on the report sheet in amber.
TEST_F(DriverWorkbook, NoFindingsOfAnIncompleteAnalysisAreNotClean) {
    WorkbookRequest april;
    april.monthKeys = {"2024/04"};
    for (const bool strict : {false, true}) {
        april.strictCounting = strict;
        const std::string whole = zipPart(buildDriverWorkbook(model(), april), "xl/sharedStrings.xml");
        // The brackets make the match cover a whole shared string; without them the longer text
        // for an incomplete analysis would match too.
        EXPECT_NE(whole.find(">Keine Verstöße<"), std::string::npos) << strict;
        EXPECT_EQ(whole.find("Keine Verstöße gefunden"), std::string::npos) << strict;
        ReportModel m = model();
        // A single cut download is enough to make the analysis count as incomplete.
        m.sources = {unusedSource("halb.ddd", SourceState::cut)};
        const std::string cut = zipPart(buildDriverWorkbook(m, april), "xl/sharedStrings.xml");
        EXPECT_EQ(cut.find(">Keine Verstöße<"), std::string::npos) << strict;
        // The strict wording is ruled out in both runs, so neither counting may claim a result
        // without this reservation.
        EXPECT_EQ(cut.find(">Keine Verstöße (streng bewertet)<"), std::string::npos) << strict;
        EXPECT_NE(cut.find(">Keine Verstöße gefunden – die Auswertung ist möglicherweise unvollständig<"),
                  std::string::npos) << strict;
        EXPECT_NE(cut.find("halb.ddd: abgeschnitten, nicht ausgewertet"), std::string::npos) << strict;
    }
}

TEST_F(DriverWorkbook, FailedModelGivesOneReportSheet) {
    // This text is not a known sentence and appears in the workbook as given, while the sentence
    // used further down is translated.
    ReportModel failed = failedModel("no card data");
    const std::string xlsx = buildDriverWorkbook(failed, WorkbookRequest{});
    EXPECT_EQ(ddd::testing::xlsxSheetNames(xlsx), (std::vector<std::string>{"Bericht"}));
    const std::string strings = zipPart(xlsx, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("Auswertung fehlgeschlagen"), std::string::npos);
    EXPECT_NE(strings.find("no card data"), std::string::npos);
    EXPECT_EQ(strings.find(">Fahrer<"), std::string::npos);

    // A refusal is written in the workbook's language, like the rest of the sheet.
    WorkbookRequest english;
    english.language = "en";
    const std::string englishStrings =
        zipPart(buildDriverWorkbook(failedModel(ddd::sentence::kFileUnreadable), english),
                "xl/sharedStrings.xml");
    EXPECT_NE(englishStrings.find("The file cannot be read."), std::string::npos);
    EXPECT_EQ(englishStrings.find("Die Datei kann nicht gelesen werden."), std::string::npos);
}

}  // namespace
