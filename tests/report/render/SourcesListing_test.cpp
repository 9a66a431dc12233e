/*
 * Checks the plain-text listing that tells which download each day of a driver's data came from.
 * The tests build a Provenance by hand, with files first and then days that refer to those files
 * by index, pass it to renderProvenanceText and look for exact German lines in the result. One
 * case compares the whole text with a golden file in a child process, because it needs the
 * untouched display clock. The fixture cases switch the clock to UTC and put the default setting
 * back afterwards. The last test covers the small helpers for labels, day runs and the file name.
 */
#include "ddd/report/render/SourcesListing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ddd/report/text/Languages.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "tests/support/SourceDir.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kSourcesListingDay = 86400;

// Midnight of a civil date in seconds, the unit of every day and instant in these tests.
std::int64_t sourcesListingDay(std::int32_t year, std::uint32_t month, std::int64_t d) {
    return daysFromCivil(year, month, d) * kSourcesListingDay;
}

// Adds the time of day to that midnight: 18:40 adds 18 * 3600 + 40 * 60 = 67200 seconds.
std::int64_t sourcesListingAt(std::int32_t year, std::uint32_t month, std::int64_t d, int hour,
                              int minute) {
    return sourcesListingDay(year, month, d) + hour * 3600 + minute * 60;
}

// Days first..last (inclusive) held by the given files.
void addDays(Provenance& p, std::int64_t first, std::int64_t last, std::vector<std::uint64_t> files,
             bool alternatives = false) {
    // Steps by whole days and includes the last one, so equal bounds give exactly one day, and a
    // first day after the last gives none.
    for (std::int64_t d = first; d <= last; d += kSourcesListingDay)
        p.days.push_back({d, files, alternatives});
}

// The German example: two downloads that together cover March 2026 but the 10th and 11th.
Provenance marchExample() {
    Provenance p{"Beispiel, Fahrer", "DF-TEST-01", 0, {}, {}};
    // The display clock is in its start state (CET/CEST): the instants are UTC.
    p.files.push_back({"karte_a.ddd", sourcesListingAt(2026, 3, 9, 18, 40),
                       sourcesListingDay(2026, 3, 9), sourcesListingDay(2026, 2, 1), 37, false});
    // The day totals must fit the bounds by hand, as nothing here computes them: 12 March to 1
    // April is 20 + 1 = 21 days, and 1 February to 9 March above is 28 + 9 = 37.
    p.files.push_back({"karte_b.ddd", sourcesListingAt(2026, 4, 2, 4, 55),
                       sourcesListingDay(2026, 4, 1), sourcesListingDay(2026, 3, 12), 21, false});
    // The numbers in braces are positions in p.files, so the files must keep the order in which
    // they were added.
    addDays(p, sourcesListingDay(2026, 2, 1), sourcesListingDay(2026, 3, 9), {0});
    addDays(p, sourcesListingDay(2026, 3, 12), sourcesListingDay(2026, 4, 1), {1});
    return p;
}

std::string goldenText() {
    const auto path =
        testing::sourceDir() / "tests/report/render/golden/sources_de_2026-03.txt";
    // Binary mode keeps line endings untranslated, which the byte-for-byte comparison needs. A
    // file that cannot be opened yields an empty string, which checkGolden rejects.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Exit code 0 when the example matches the golden file byte for byte; needs the display clock
// in its start state (no caption), so it runs in a fresh process.
int checkGolden() {
    const std::string golden = goldenText();
    const std::string text =
        renderProvenanceText(marchExample(), "2026/03", sourcesListingAt(2026, 4, 5, 10, 0), 1, {});
    if (text == golden && !golden.empty()) return 0;
    // On a mismatch the rendered text goes to stderr, so that the failure output of the death test
    // shows what was produced.
    std::fputs(text.c_str(), stderr);
    return 1;
}

TEST(SourcesListingDeathTest, GermanExampleMatchesTheGoldenFile) {
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // a clock set by another test in the parent process does not reach checkGolden.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkGolden()), ::testing::ExitedWithCode(0), "");
}

class SourcesListing : public ::testing::Test {
  protected:
    // UTC, so the instants below are the times shown; the caption is the clock line.
    void SetUp() override { tz::applyClock(tz::resolveClock("utc", "", std::nullopt)); }
    // The clock outlives a single test, so the default setting is put back for tests that run
    // later without this fixture.
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }
};

TEST_F(SourcesListing, NoDaysGiveTheHeaderAndTheMissingDataLines) {
    Provenance p{"", "", 0, {}, {}};
    const std::string text =
        renderProvenanceText(p, "", sourcesListingAt(2026, 4, 5, 10, 0), 0, {});
    EXPECT_EQ(text,
              std::string(56, '=') + "\n  QUELLENNACHWEIS (QUORVELIN DDD)\n" +
                  std::string(56, '=') +
                  "\nFahrer:   —\nKarte:    —\nZeitraum: Gesamter Verlauf\n"
                  "Erstellt: 05.04.2026 durch QUORVELIN DDD\n"
                  "Alle Uhrzeiten in UTC (wie auf dem Tachografen)\n\n"
                  "Für diesen Zeitraum wurden keine Tagesdaten aus Quelldateien\nübernommen.\n");
    // A word as period key selects nothing and is shown as it is.
    Provenance q = marchExample();
    const std::string word = renderProvenanceText(q, "März", 0, 1, {});
    EXPECT_NE(word.find("Zeitraum: März\n"), std::string::npos);
    EXPECT_NE(word.find("keine Tagesdaten"), std::string::npos);
    // Month 13 does not exist, so this key is treated like the word above and shown unchanged
    // instead of as a date range.
    EXPECT_NE(renderProvenanceText(q, "2026/13", 0, 1, {}).find("Zeitraum: 2026/13\n"),
              std::string::npos);
}

TEST_F(SourcesListing, CardLineAndSingulars) {
    Provenance p{"D", "", 0x0D, {}, {}};
    // A download without a known read-out time is still listed, with "unbekannt" in place of the
    // time. First and last day are equal, so every count is 1 and each line must use its singular
    // form.
    p.files.push_back({"one.ddd", std::nullopt, sourcesListingDay(2026, 3, 5),
                       sourcesListingDay(2026, 3, 5), 1, false});
    addDays(p, sourcesListingDay(2026, 3, 5), sourcesListingDay(2026, 3, 5), {0});
    const std::string text = renderProvenanceText(p, "", 0, 0, {});
    EXPECT_NE(text.find("Karte:    (Deutschland (D))\n"), std::string::npos) << text;
    EXPECT_NE(text.find("aus 1 Quelldatei zusammengesetzt.\n"), std::string::npos);
    EXPECT_NE(text.find("   Kartenauslesung: unbekannt\n"), std::string::npos);
    EXPECT_NE(text.find("(1 Tag in der Datei)\n"), std::string::npos);
    EXPECT_NE(text.find("   Tage daraus:     05.03.2026  (1 Tag)\n"), std::string::npos);
    EXPECT_NE(text.find("Zusammengesetzt: 1 Tag aus 1 Datei.\n"), std::string::npos);
    // With a card number the country follows it after two spaces; without one, as above, the
    // country stands alone in its parentheses.
    p.card = "C1";
    EXPECT_NE(renderProvenanceText(p, "", 0, 0, {}).find("Karte:    C1  (Deutschland (D))\n"),
              std::string::npos);
}

TEST_F(SourcesListing, OpenedFileFirstThenMostDaysThenEarlierLastDayThenName) {
    Provenance p{"D", "C", 0, {}, {}};
    const std::int64_t first = sourcesListingDay(2026, 3, 1), last = sourcesListingDay(2026, 3, 30);
    p.files.push_back({"all.ddd", 1, last, first, 30, false});
    p.files.push_back({"opened.ddd", 1, sourcesListingDay(2026, 3, 2), first, 2, true});
    // Both files hold 1 and 2 March, and a shared day is credited only to the file listed first.
    // The opened file therefore gets these 2 days despite its smaller total, and all.ddd keeps 30
    // - 2 = 28.
    addDays(p, first, sourcesListingDay(2026, 3, 2), {0, 1});
    addDays(p, sourcesListingDay(2026, 3, 3), last, {0});
    std::string text = renderProvenanceText(p, "2026/03", 0, 0, {});
    EXPECT_NE(text.find("1) opened.ddd\n"), std::string::npos) << text;
    EXPECT_NE(text.find("01.03.2026 bis 02.03.2026  (2 Tage)\n2) all.ddd"), std::string::npos);
    EXPECT_NE(text.find("03.03.2026 bis 30.03.2026  (28 Tage)\n"), std::string::npos);

    // Equal counts: the earlier last day wins; equal last days: the smaller name.
    Provenance q{"D", "C", 0, {}, {}};
    // The count that ranks the files is the number of merged days they hold, here 2 for each, and
    // not the total stored with the file: b.ddd has the highest total, 9, yet comes last because
    // it ends on 9 March and the others on 8 March.
    q.files.push_back({"b.ddd", 1, sourcesListingDay(2026, 3, 9), first, 9, false});
    q.files.push_back({"a.ddd", 1, sourcesListingDay(2026, 3, 8), first, 8, false});
    q.files.push_back({"0.ddd", 1, sourcesListingDay(2026, 3, 8), first, 8, false});
    addDays(q, first, sourcesListingDay(2026, 3, 2), {0, 1, 2});
    text = renderProvenanceText(q, "", 0, 0, {});
    EXPECT_NE(text.find("1) 0.ddd\n"), std::string::npos) << text;
    // Every merged download is named, also those whose days all came from another one.
    EXPECT_NE(text.find("aus 3 Quelldateien zusammengesetzt.\n"), std::string::npos);
    EXPECT_NE(text.find("2) a.ddd\n"), std::string::npos);
    EXPECT_NE(text.find("3) b.ddd\n"), std::string::npos);
    EXPECT_NE(text.find("Tage daraus:     keine (dieselben Tage stehen in einer anderen Datei)\n"),
              std::string::npos);
    // The closing line counts only files that supplied days. 0.ddd takes both days, so it says 1
    // file although 3 were merged.
    EXPECT_NE(text.find("Zusammengesetzt: 2 Tage aus 1 Datei.\n"), std::string::npos);
}

// One download found in two folders: each named with its folder, the second called a copy of the
// first instead of a file whose days stand in another.
TEST_F(SourcesListing, CopiesAreNamedWithTheirFolders) {
    Provenance p{"D", "C", 0, {}, {}};
    const std::int64_t first = sourcesListingDay(2026, 3, 1), last = sourcesListingDay(2026, 3, 9);
    p.files.push_back({"C.ddd", sourcesListingAt(2026, 3, 9, 18, 40), last, first, 9, false, "/media/usb"});
    // The trailing 0 marks this entry as a copy of the first one. It is also the opened file and
    // so is listed as number 1, which turns the relation round in the text: the other entry is
    // then called the copy of 1).
    p.files.push_back({"C.ddd", sourcesListingAt(2026, 3, 9, 18, 40), last, first, 9, true, "/home/anna", 0});
    addDays(p, first, last, {0, 1});
    const std::string text = renderProvenanceText(p, "", 0, 0, {});
    EXPECT_NE(text.find("1) C.ddd\n   Ordner:          /home/anna\n   Kartenauslesung: 09.03.2026 18:40\n"),
              std::string::npos)
        << text;
    // The separator follows directly after the copy line, so a copy gets neither a read-out time
    // nor a line of days.
    EXPECT_NE(text.find("2) C.ddd\n   Ordner:          /media/usb\n   Kopie:           gleicher Inhalt wie 1)\n---"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("dieselben Tage"), std::string::npos) << text;
    EXPECT_EQ(text.find("mehrfach"), std::string::npos) << text;
    const LanguageScope english("en");
    EXPECT_NE(renderProvenanceText(p, "", 0, 0, {}).find("   Folder:          /media/usb\n   Copy:            same content as 1)\n"),
              std::string::npos);
}

TEST_F(SourcesListing, RangeAlternativesAndDaysWithoutFile) {
    Provenance p{"D", "C", 0, {}, {}};
    p.files.push_back({"f.ddd", 1, sourcesListingDay(2026, 3, 31), sourcesListingDay(2026, 3, 1), 31, false});
    addDays(p, sourcesListingDay(2026, 3, 1), sourcesListingDay(2026, 3, 3), {0}, true);
    addDays(p, sourcesListingDay(2026, 3, 4), sourcesListingDay(2026, 3, 4), {});  // held by no file as merged
    addDays(p, sourcesListingDay(2026, 3, 5), sourcesListingDay(2026, 3, 5), {0}, true);
    addDays(p, sourcesListingDay(2026, 3, 6), sourcesListingDay(2026, 3, 31), {0});
    // The end of the range is exclusive: 7 March as the end shows 06.03.2026 as the last day. The
    // range also narrows the month given as period key.
    const DateRange range{sourcesListingDay(2026, 3, 1), sourcesListingDay(2026, 3, 7)};
    const std::string text = renderProvenanceText(p, "2026/03", 0, 1, range);
    // Of the days in range, the 4th has no file and splits the run, which leaves 1 to 3 and 5 to 6
    // March, 3 + 2 = 5 days. The list of days with alternatives stops at the 5th, as the 6th was
    // added without the flag.
    EXPECT_NE(text.find("Zeitraum: 01.03. bis 06.03.2026\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tage daraus:     01.03.2026 bis 03.03.2026, 05.03.2026 bis 06.03.2026"
                        "  (5 Tage)\n"),
              std::string::npos);
    EXPECT_NE(text.find("zugeordnete Datei:\n   01.03.2026 bis 03.03.2026, 05.03.2026\n\n"
                        "Diese Datei legt"),
              std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(SourcesListingText, PadLabelDayRunsAndFileName) {
    EXPECT_EQ(padLabel("Karte:", 10), "Karte:    ");
    EXPECT_EQ(padLabel("Kartenauslesung:", 17), "Kartenauslesung: ");
    // A label longer than the width is not cut and still gets one space, so it never touches its
    // value.
    EXPECT_EQ(padLabel("Zwölfzeichen:x", 10), "Zwölfzeichen:x ");
    // The width counts characters and not UTF-8 bytes: the three umlauts take 6 bytes but still
    // get 5 - 3 = 2 spaces.
    EXPECT_EQ(padLabel("äöü", 5), "äöü  ");
    EXPECT_EQ(padLabel("", 3), "   ");
    EXPECT_EQ(formatDayRuns({}), "");
    {
        const LanguageScope german("de");
        EXPECT_EQ(sourcesFileName(), "quellennachweis.txt");
    }
    const LanguageScope english("en");
    EXPECT_EQ(sourcesFileName(), "sources.txt");
}

}  // namespace
}  // namespace ddd::report
