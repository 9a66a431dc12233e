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
              "(12/2026)\r\nRegelwerk;VO (EG) 561/2006\r\nZeitraum;P\r\n"
              "Ergebnis;Keine Tätigkeitsdaten im Zeitraum gefunden\r\n");
    EXPECT_EQ(buildReportCsvSet(empty, true, "", 'a')[0].text.find("Zeitraum;"), std::string::npos);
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

// Each header of every table is one word as the German identifiers are, in every language, and
// the violations table says that its time is the moment of the finding, beside the period's
// begin and end; a period with activity data carries no result line in the info table.
TEST_F(CsvSet, HeadersAreOneWordAndNameTheFindingTime) {
    utcClock();
    ReportModel model = ddd::testing::threeMonthModel();
    model.applyCounting(true);
    const struct {
        const char* language;
        const char* violationHeader;
    } cases[] = {
        {"de", "Code;Rechtsgrundlage;Artikel;FestgestelltAm (UTC);Wert;Grenzwert;Schwere;"
               "ZeitraumBeginn (UTC);ZeitraumEnde (UTC)"},
        {"en", "Code;LegalBasis;Article;FoundOn (UTC);Value;Limit;Severity;PeriodBegin (UTC);"
               "PeriodEnd (UTC)"},
        {"fr", "Code;BaseJuridique;Article;ConstateLe (UTC);Valeur;ValeurLimite;Gravité;"
               "DebutPeriode (UTC);FinPeriode (UTC)"},
        {"pl", nullptr},
        {"cs", nullptr},
        {"el", nullptr},
        {"bg", nullptr},
    };
    for (const auto& c : cases) {
        const LanguageScope language(c.language);
        const auto tables = buildCsvTables(model, ';', false);
        for (const CsvTable& table : tables) {
            std::string header = table.text.substr(3, table.text.find("\r\n") - 3);
            for (std::size_t at; (at = header.find(" (UTC)")) != std::string::npos;)
                header.erase(at, 6);
            EXPECT_EQ(header.find(' '), std::string::npos) << c.language << ": " << header;
        }
        if (c.violationHeader == nullptr) continue;
        const std::string& strict = tables[1].text;
        EXPECT_EQ(strict.substr(3, strict.find("\r\n") - 3), c.violationHeader) << c.language;
    }
    const LanguageScope polish("pl");
    const std::string shifts = buildCsvTables(model, ';', false)[0].text;
    EXPECT_NE(shifts.find(";CzasTrwania;"), std::string::npos) << shifts.substr(0, 200);
    EXPECT_EQ(buildReportCsvSet(model, true, "P", ';').back().text.find("\r\nWynik;"),
              std::string::npos);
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
