/*
 * Builds whole vehicle workbooks from fixture models and reads them back as XLSX packages. A model
 * goes through buildVehicleWorkbook, zipPart takes one XML part out of the returned bytes, and
 * text searches in that part pin tab order, number formats, shared strings and cell values. The
 * display clock is state shared beyond one test, so a test whose values depend on it fixes the
 * clock before the build, and the fixture restores it afterwards.
 */
#include "ddd/report/export/VehicleWorkbook.h"

#include <gtest/gtest.h>


#include "ddd/tz/Clock.h"
#include "tests/report/export/VehicleFixture.h"
#include "tests/support/Patterns.h"
#include "tests/support/ZipRead.h"

namespace {

using namespace ddd::report;
using ddd::testing::marchVehicle;
using ddd::testing::utc;
using ddd::testing::zipPart;

class VehicleWorkbookTest : public ::testing::Test {
  protected:
    void TearDown() override { ddd::testing::restoreDisplayClock(); }
    static void clock(int hours) { ddd::testing::useFixedClock(hours); }
};

TEST_F(VehicleWorkbookTest, SheetsFormatsAndSessions) {
    clock(0);
    const std::string withSpeed =
        buildVehicleWorkbook(marchVehicle(true), {"2024/03", "de", utc(2024, 4, 2)});
    EXPECT_EQ(ddd::testing::xlsxSheetNames(withSpeed),
              (std::vector<std::string>{"Fahrzeug-Auswertung", "Fahren ohne Karte",
                                        "Kilometerstand", "Kartensitzungen",
                                        "Ereignisse und Störungen", "Geschwindigkeit"}));
    // The ids run on from 164 in the order listed, so adding a format or moving one renumbers
    // those behind it and changes this text.
    EXPECT_NE(
        zipPart(withSpeed, "xl/styles.xml")
            .find("<numFmts count=\"6\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
                  "<numFmt numFmtId=\"165\" formatCode=\"hh:mm\"/><numFmt numFmtId=\"166\" "
                  "formatCode=\"dd.mm.yyyy hh:mm\"/><numFmt numFmtId=\"167\" "
                  "formatCode=\"[hh]:mm\"/><numFmt numFmtId=\"168\" formatCode=\"[h]:mm:ss\"/>"
                  "<numFmt numFmtId=\"169\" formatCode=\"0\"/></numFmts>"),
        std::string::npos);
    const std::string strings = zipPart(withSpeed, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find(">noch gesteckt<"), std::string::npos);
    EXPECT_NE(strings.find(">Fahren ohne Karte: 1<"), std::string::npos);
    const std::string sessions = zipPart(withSpeed, "xl/worksheets/sheet4.xml");
    // The range starts at header row 8, spans nine columns and ends at row 10: the fixture has two
    // sessions, in rows 9 and 10.
    EXPECT_NE(sessions.find("<autoFilter ref=\"A8:I10\"/>"), std::string::npos);
    // The still inserted card: bordered blanks under km Ende and Strecke.
    EXPECT_TRUE(ddd::testing::findFirst(
        sessions, "<c r=\"H10\" s=\"\\d+\"/><c r=\"I10\" s=\"\\d+\"/></row>"))
        << sessions;
    const std::string log = zipPart(withSpeed, "xl/worksheets/sheet5.xml");
    // 90 / 86400 of a day is 0.00104166..., written with nine decimals.
    EXPECT_NE(log.find("<v>0.001041667</v>"), std::string::npos);  // 90 seconds

    // Without speed data the sixth tab is left out, and a creation time of 0 leaves out the line
    // with the creation date.
    const std::string noSpeed = buildVehicleWorkbook(marchVehicle(false), {"", "de", 0});
    EXPECT_EQ(ddd::testing::xlsxSheetNames(noSpeed).size(), 5u);
    EXPECT_EQ(zipPart(noSpeed, "xl/sharedStrings.xml").find("Erstellt am"), std::string::npos);
}

TEST_F(VehicleWorkbookTest, OdometerDayKeepsItsDateInEveryNearbyZone) {
    // One offset on each side of UTC: midnight UTC moved by -5 hours falls on the evening before,
    // which would give 45381 in place of 45382.
    for (const int hours : {2, -5}) {
        clock(hours);
        const std::string xlsx = buildVehicleWorkbook(marchVehicle(false), {"", "de", 0});
        const std::string odometer = zipPart(xlsx, "xl/worksheets/sheet3.xml");
        EXPECT_TRUE(ddd::testing::findFirst(odometer, "<c r=\"A11\" s=\"\\d+\"><v>45382</v>"))
            << hours << "\n"
            << odometer;  // 31.03.2024
        EXPECT_NE(zipPart(xlsx, "xl/sharedStrings.xml").find(">Nicht heruntergeladene Tage: 1<"),
                  std::string::npos);
    }
}

TEST_F(VehicleWorkbookTest, InvalidModelGivesTheFailureSheet) {
    // A default-constructed model still yields a readable package with one tab that carries the
    // message, not an exception or an empty string.
    const std::string xlsx = buildVehicleWorkbook(ddd::vehicle::VehicleModel{}, {"", "de", 0});
    EXPECT_EQ(ddd::testing::xlsxSheetNames(xlsx),
              (std::vector<std::string>{"Fahrzeug-Auswertung"}));
    EXPECT_NE(zipPart(xlsx, "xl/sharedStrings.xml").find(">Auswertung fehlgeschlagen<"),
              std::string::npos);
}

}  // namespace
