#include "ddd/report/fleet/Ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddd/report/fleet/CsvParse.h"
#include "ddd/report/text/ZoneNames.h"

namespace ddd::report {
namespace {

Violation violation(const char* rule, std::int64_t begin, std::int64_t when) {
    Violation v;
    v.rule = rule;
    v.instrument = "Regulation (EC) No 561/2006";
    v.article = "Art. 8 subpara 2";
    v.severity = 2;
    v.valNumber = 40000;
    v.limNumber = 32400;
    v.periodBeg = begin;
    v.when = when;
    return v;
}

ReportModel model(const char* card) {
    ReportModel m;
    m.card = card;
    m.driver = "=Max Muster";
    m.legalViolations = {violation("eu.561.daily_driving", 0, 1700000000),
                         violation("eu.2002_15.weekly_working_time.over_48h_average", 0, 5),
                         violation("eu.561.daily_driving", 0, 1700000000),
                         violation("eu.561.weekly_rest", 1700000000, 1700100000)};
    return m;
}

TEST(Ledger, KeysSelectionAndRows) {
    EXPECT_EQ(violationKey("A 1", violation("eu.561.daily_driving", 0, 1700000000)),
              "A%201|eu.561.daily_driving@0:1700000000");
    EXPECT_EQ(violationKey("\xC3", violation("r", -5, 0)), "%C3|r@-5:0");

    LedgerTable table = readLedger("", ';');
    const ReportModel m = model("DF1");
    const std::vector<Violation> chosen = uninstructedViolations(table, m);
    ASSERT_EQ(chosen.size(), 3u);  // the average rule never; the repeated key once per list
    EXPECT_EQ(makeLedgerRows(table, m, chosen, 1700200000, "-Brief.pdf", {}), 2);
    EXPECT_EQ(makeLedgerRows(table, m, chosen, 1700200000, "x", {"de", "pl"}), 0);
    EXPECT_TRUE(uninstructedViolations(table, m).empty());
    const auto& row = table.rows[0];
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[1], "'=Max Muster");
    EXPECT_EQ(row[4], "VO (EG) 561/2006");
    EXPECT_EQ(row[5], "Art. 8 UAbs. 2");
    EXPECT_EQ(row[7], "11:06");
    EXPECT_EQ(row[11], "'-Brief.pdf");
    EXPECT_EQ(row[12], "de");
}

// A reader keyed on the ledger's header as older copies of the program and other tools read it:
// the thirteen titles, and the clock named behind "Zeitpunkt (" (one hour with
// summer time when none is named), for a ledger written on every clock.
TEST(Ledger, AReaderOfTheHeaderOlderCopiesReadFindsTheColumnsAndTheClock) {
    const std::vector<std::string> titles = {"Verstoss-Schluessel", "Fahrer", "Karte", "Code", "Rechtsgrundlage",
                                             "Artikel", "Zeitpunkt", "Wert", "Grenzwert", "Schwere", "Belehrt am",
                                             "Beleg", "Sprache"};
    for (const tz::Zone clock : {tz::Zone{1, true}, tz::Zone{0, false}, tz::Zone{2, true}, tz::Zone{0, true}}) {
        LedgerTable ledger;
        ledger.clock = clock;
        ledger.rows = {{"k1", "Max", "DF1"}};
        const std::string text = formatLedgerCsv(ledger, ';');
        const std::vector<CsvRecord> records = parseCsv(std::string_view(text).substr(3), ';', nullptr, false);
        ASSERT_EQ(records.size(), 2u);
        const CsvRecord& header = records[0];
        ASSERT_EQ(header.size(), titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            EXPECT_TRUE(header[i] == titles[i] || header[i].rfind(titles[i] + " (", 0) == 0) << header[i];
        }
        std::string joined;
        for (const std::string& field : header) joined += field + ";";
        tz::Zone read{1, true};
        if (const std::size_t at = joined.find("Zeitpunkt ("); at != std::string::npos) {
            const std::size_t end = joined.find(')', at);
            if (auto named = parseZonePairName(std::string_view(joined).substr(at + 11, end - at - 11))) read = *named;
        }
        EXPECT_EQ(read, clock) << header[6];
    }
}

TEST(Ledger, ClockSeparatorAndRoundTrip) {
    LedgerTable utc;
    utc.clock = newLedgerClock(tz::Zone{3, false});
    const std::string header = formatLedgerCsv(utc, ';');
    EXPECT_EQ(header,
              "\xEF\xBB\xBFVerstoss-Schluessel;Fahrer;Karte;Code;Rechtsgrundlage;Artikel;"
              "Zeitpunkt (UTC);Wert;Grenzwert;Schwere;Belehrt am (UTC);Beleg;Sprache\r\n");
    EXPECT_EQ(newLedgerClock(tz::Zone{2, true}), (tz::Zone{2, true}));

    const std::string eastern =
        "Verstoss-Schluessel,Fahrer,Zeitpunkt (OEZ/OESZ),x\r\nk1,\"a;b\",1\r\nk2\r\n";
    LedgerTable table = readLedger(eastern, ';');
    EXPECT_EQ(table.clock, (tz::Zone{2, true}));
    EXPECT_EQ(table.keys.count("k1"), 1u);
    const std::string rewritten = formatLedgerCsv(table, ';');
    EXPECT_NE(rewritten.find("Zeitpunkt (OEZ/OESZ)"), std::string::npos);
    // A ledger that a few versions wrote under "Zeitraum ab (...)" keeps its clock too, and is
    // written again under the title other programs read.
    const LedgerTable western =
        readLedger("Verstoss-Schluessel;Zeitraum ab (WEZ/WESZ);Belehrt am (WEZ/WESZ)\r\nk3\r\n", ';');
    EXPECT_EQ(western.clock, (tz::Zone{0, true}));
    const std::string western2 = formatLedgerCsv(western, ';');
    EXPECT_NE(western2.find(";Zeitpunkt (WEZ/WESZ);"), std::string::npos) << western2;
    EXPECT_EQ(western2.find("Zeitraum ab"), std::string::npos);
    EXPECT_NE(rewritten.find("\r\nk1;\"a;b\";1\r\nk2\r\n"), std::string::npos);
    const LedgerTable again = readLedger(rewritten, ';');
    EXPECT_EQ(again.rows, table.rows);

    // A ledger written with "/" is read with the process separator; a lost header keeps its row.
    const LedgerTable slashed = readLedger("k9/Max/DF1\r\n", '/');
    EXPECT_EQ(slashed.rows, (std::vector<std::vector<std::string>>{{"k9", "Max", "DF1"}}));
    EXPECT_EQ(slashed.keys.count("k9"), 1u);
    // An open quote at the end: the lines are read again one by one.
    const LedgerTable damaged = readLedger("Verstoss-Schluessel\r\nk1;\"x\r\nk2;y\r\n", ';');
    EXPECT_EQ(damaged.keys.count("k2"), 1u);
    EXPECT_EQ(readLedger("\xEF\xBB\xBF", ';').rows.size(), 0u);
}

}  // namespace
}  // namespace ddd::report
