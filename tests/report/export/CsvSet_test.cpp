#include "ddd/report/export/CsvSet.h"

#include <gtest/gtest.h>

#include "ddd/common/CsvSeparator.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Clock.h"
#include "tests/report/export/DriverFixture.h"
#include "tests/support/ZipRead.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;

class CsvSet : public ::testing::Test {
  protected:
    void TearDown() override { ddd::testing::restoreDisplayClock(); }
    static void utcClock() { ddd::testing::useFixedClock(0); }
    const LanguageScope german_{"de"};
};

const CsvTable* named(const std::vector<CsvTable>& tables, std::string_view name) {
    for (const CsvTable& table : tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

TEST_F(CsvSet, EmptyModelGivesTheInfoTableOnly) {
    ReportModel empty;
    empty.ok = true;
    const auto tables = buildReportCsvSet(empty, true, "P", ';');
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].name, "info");
    EXPECT_EQ(tables[0].text,
              "\xEF\xBB\xBF"
              "Feld;Wert\r\nProgramm;QUORVELIN DDD\r\nVersion;0.2.4\r\nRegelstand;2026.12 "
              "(12/2026)\r\nRegelwerk;VO (EG) 561/2006\r\nZeitraum;P\r\n");
    EXPECT_EQ(buildReportCsvSet(empty, true, "", 'a')[0].text.find("Zeitraum"), std::string::npos);
    EXPECT_TRUE(buildReportCsvSet(empty, false, "P", ';').empty());
}

TEST_F(CsvSet, TablesInOrderWithClockSuffixAndGuards) {
    utcClock();
    ReportModel model = ddd::testing::threeMonthModel();
    model.applyCounting(true);
    const auto tables = buildReportCsvSet(model, true, "P", ';');
    std::vector<std::string> names;
    for (const CsvTable& table : tables) names.push_back(table.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"schichten", "verstoesse_streng", "laender", "ereignisse",
                                        "kontrollen", "sonderfaelle", "taetigkeiten", "info"}));
    const std::string controls = named(tables, "kontrollen")->text;
    EXPECT_EQ(controls.substr(0, controls.find("\r\n")),
              "\xEF\xBB\xBFZeitpunkt (UTC);Art;Karte;Kennzeichen;DownloadBeginn (UTC);DownloadEnde "
              "(UTC)");
    EXPECT_NE(controls.find("07.05.2024 09:30;Karten-Download;;B-AB 123;-;-\r\n"),
              std::string::npos)
        << controls;
    EXPECT_NE(named(tables, "ereignisse")->text.find(";-;'=1+2\r\n"), std::string::npos);
    const std::string shifts = named(tables, "schichten")->text;
    EXPECT_NE(shifts.find("05.03.2024;22:30;06:15;07:45;07:45;"), std::string::npos) << shifts;
    EXPECT_EQ(shifts.back(), '\n');

    const auto raw = buildRawCsvTables(model);
    EXPECT_NE(named(raw, "laender")->text.find("Zeitpunkt (UTC);Art;Land;Odometer\r\n"),
              std::string::npos);
    EXPECT_NE(named(raw, "kontrollen")->text.find(";128;"), std::string::npos);
}

TEST_F(CsvSet, SeparatorRules) {
    ReportModel model;
    model.ok = true;
    ddd::CardEventRecord event;
    event.beginTime = utc(2024, 4, 3);
    event.endTime = 0;
    event.vehicle.number = "a,b";
    model.mergedCardData.events = {event};
    event.vehicle.number = "a;b";
    model.mergedCardData.events.push_back(event);
    const std::string comma = buildReportCsvSet(model, false, "", ',')[0].text;
    EXPECT_NE(comma.find(",\"a,b\"\r\n"), std::string::npos) << comma;
    EXPECT_NE(comma.find(",a;b\r\n"), std::string::npos) << comma;
    const std::string fallback = buildReportCsvSet(model, false, "", ' ')[0].text;
    EXPECT_NE(fallback.find(";\"a;b\"\r\n"), std::string::npos) << fallback;

    // The separator is the process's: a dashboard started earlier in this process set its own.
    setCsvSeparator(';');
    EXPECT_EQ(csvSeparator(), ';');
    for (const char bad : {'"', '\'', ' ', '\t', '\n', 'a', 'Z', '7', '\xE4'}) {
        setCsvSeparator(bad);
        EXPECT_EQ(csvSeparator(), ';') << static_cast<int>(bad);
    }
    setCsvSeparator('|');
    EXPECT_EQ(csvSeparator(), '|');
    setCsvSeparator(';');
}

}  // namespace
