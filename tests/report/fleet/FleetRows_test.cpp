/*
 * Checks the rows of the fleet reports on download deadlines and retention, from single entries to
 * whole documents. cardDeadline, unitDeadline and retentionEntry turn a last time and the current
 * time into status and days; the sort functions order such rows, and the JSON and CSV writers
 * render them. The current time is passed in as a constant, so results do not depend on the day of
 * the run. Translation is the one outside state: a LanguageScope placed in a test affects the
 * output written after it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ddd/report/fleet/Deadlines.h"
#include "ddd/report/fleet/Retention.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/common/JsonString.h"
#include "tests/support/JsonRead.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kNow = 1718000000;  // 2024-06-10 06:13:20 UTC
constexpr std::int64_t kDay = 86400;

TEST(FleetDeadlines, CardAndUnitRulesAtTheirBounds) {
    // Days are rounded down, while the status is decided to the second. One second under 21 days
    // leaves 7 days and 1 second: shown as 7 but still ok. One second past 28 days already shows
    // -1.
    const struct {
        const char* name;
        FleetDeadline row;
        std::int32_t status;
        std::int64_t days;
        std::int32_t window;
    } cases[] = {
        {"21 days", cardDeadline(kNow - 21 * kDay, kNow, RuleSet::eu), DeadlineStatus::dueSoon, 7, 28},
        {"21 days less 1 s", cardDeadline(kNow - 21 * kDay + 1, kNow, RuleSet::eu), DeadlineStatus::ok, 7, 28},
        {"28 days", cardDeadline(kNow - 28 * kDay, kNow, RuleSet::eu), DeadlineStatus::dueSoon, 0, 28},
        {"28 days and 1 s", cardDeadline(kNow - 28 * kDay - 1, kNow, RuleSet::eu), DeadlineStatus::overdue, -1, 28},
        {"29 days and 1 s", cardDeadline(kNow - 29 * kDay - 1, kNow, RuleSet::eu), DeadlineStatus::overdue, -2, 28},
        {"none", cardDeadline(std::nullopt, kNow, RuleSet::eu), DeadlineStatus::nichtBewertbar, 0, 28},
        {"ARV 1 5 days", cardDeadline(kNow - 5 * kDay, kNow, RuleSet::arv1), DeadlineStatus::dueSoon, 2, 7},
        {"ARV 2 5 days less 1 s", cardDeadline(kNow - 5 * kDay + 1, kNow, RuleSet::arv2), DeadlineStatus::ok, 2, 7},
        {"ARV 1 none", cardDeadline(std::nullopt, kNow, RuleSet::arv1), DeadlineStatus::nichtBewertbar, 0, 7},
        {"unit 76 days", unitDeadline(kNow - 76 * kDay, 0, kNow), DeadlineStatus::dueSoon, 14, 90},
        {"unit 75 days", unitDeadline(0, kNow - 75 * kDay, kNow), DeadlineStatus::ok, 15, 90},
        {"unit later time wins", unitDeadline(kNow - 100 * kDay, kNow - 75 * kDay, kNow), DeadlineStatus::ok, 15, 90},
        {"unit no time", unitDeadline(0, 0xFFFFFFFF, kNow), DeadlineStatus::nichtBewertbar, 0, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.row.status, c.status);
        EXPECT_EQ(c.row.daysRemaining, c.days);
        EXPECT_EQ(c.row.windowDays, c.window);
        // Without a usable last time there is no due date either, and 0 stands for none.
        if (c.status == DeadlineStatus::nichtBewertbar) {
            EXPECT_EQ(c.row.due, 0);
        }
    }
    // The sizes are bytes of the German text, so an edit that changes its length must change these
    // numbers too. A rule set outside the known values falls back to the EU text.
    EXPECT_EQ(deadlineCaveat(RuleSet::eu).size(), 633u);
    EXPECT_EQ(deadlineCaveat(RuleSet::arv1).size(), 504u);
    EXPECT_EQ(deadlineCaveat(static_cast<RuleSet>(9)), deadlineCaveat(RuleSet::eu));
}

TEST(FleetDeadlines, RowOrder) {
    auto row = [](std::int32_t status, std::int64_t days, const char* name) {
        FleetDeadline r;
        r.status = status;
        r.daysRemaining = days;
        r.name = name;
        return r;
    };
    // Status 2 comes first, then 1, 0 and 3, with unknown codes at the end. Within a status fewer
    // remaining days go first, so -10 stands before -3. Names are compared byte by byte: Z before
    // a, and the umlaut after all ASCII letters.
    std::vector<FleetDeadline> rows = {
        row(7, 0, "x"),  row(-1, -5, "w"), row(3, 0, "b"), row(0, 40, "ok"), row(1, 3, "soon"),
        row(2, -3, "late"), row(2, -10, "later"), row(3, 0, "Z"), row(3, 0, "a"),
        row(3, 0, "\xC3\x84"), row(3, 0, "ab")};
    std::sort(rows.begin(), rows.end(), deadlineSortBefore);
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"later", "late", "soon", "ok", "Z", "a", "ab", "b",
                                               "\xC3\x84", "w", "x"}));
}

TEST(FleetRetention, CalendarMonths) {
    // The day is clamped to the length of the target month and the time of day is kept. 2000 is a
    // leap year, 1900 and 2100 are not. The case from -1 starts one second before 1970 and must
    // stay at 23:59:59, which needs division that rounds down for negative times.
    const struct {
        std::int64_t from;
        std::int32_t months;
        std::int64_t expected;
    } cases[] = {
        {1706704496, 1, 1709210096},    // 2024-01-31 12:34:56 -> 2024-02-29
        {1706704496, 13, 1740746096},   // -> 2025-02-28
        {1711843200, -1, 1709164800},   // 2024-03-31 -> 2024-02-29
        {1709164800, 48, 1835395200},   // 2024-02-29 -> 2028-02-29
        {4105123200, 1, 4107542400},    // 2100-01-31 -> 2100-02-28
        {949276800, 1, 951782400},      // 2000-01-31 -> 2000-02-29
        {-2206224000, 1, -2203804800},  // 1900-01-31 -> 1900-02-28
        {-1, 1, 2678399},               // -> 1970-01-31 23:59:59
        {1715760000, 600, 3293596800},  // 2024-05-15 08:00 -> 2074-05-15 08:00
        {1715760000, 0, 1715760000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(addMonths(c.from, c.months), c.expected);
    }
}

TEST(FleetRetention, RowsCaveatAndOrder) {
    // Twelve months after this time is exactly kNow, the first moment at which the duty counts as
    // fulfilled. One second later it still runs, although less than a day remains and 0 is shown.
    const std::int64_t last = addMonths(kNow, -12);
    EXPECT_EQ(retentionEntry(0, last, 12, kNow).status, RetentionStatus::erfuellt);
    EXPECT_EQ(retentionEntry(0, last, 12, kNow).daysRemaining, 0);
    EXPECT_EQ(retentionEntry(0, last + 1, 12, kNow).status, RetentionStatus::pflichtig);
    EXPECT_EQ(retentionEntry(0, last + 1, 12, kNow).daysRemaining, 0);
    // The end lies one day and one second back, which rounds down to -2.
    EXPECT_EQ(retentionEntry(0, last - kDay - 1, 12, kNow).daysRemaining, -2);
    EXPECT_EQ(retentionEntry(1, std::nullopt, 12, kNow).status, RetentionStatus::nichtBewertbar);

    EXPECT_EQ(retentionCaveat(12).size(), 892u);
    // Multiples of 12 months are given in years, with a singular for 1; other numbers stay in
    // months, as 13 does. Zero and negative values both read as 0 months. The semicolon in the
    // searched text marks where the phrase ends.
    EXPECT_NE(retentionCaveat(12).find("von 1 Jahr;"), std::string::npos);
    for (const auto& [months, text] : std::vector<std::pair<int, std::string>>{
             {1, "von 1 Monat;"}, {6, "von 6 Monate;"}, {13, "von 13 Monate;"},
             {24, "von 2 Jahre;"}, {600, "von 50 Jahre;"}, {0, "von 0 Monate;"},
             {-5, "von 0 Monate;"}}) {
        EXPECT_NE(retentionCaveat(months).find(text), std::string::npos) << months;
    }

    auto row = [](std::int32_t status, std::int64_t days, const char* name) {
        RetentionEntry r;
        r.status = status;
        r.daysRemaining = days;
        r.name = name;
        return r;
    };
    // Status 1 comes first with the longest expired entry on top, then 0 with the nearest end
    // first, then 2. An unknown code goes last.
    std::vector<RetentionEntry> rows = {row(5, 0, "odd"), row(2, 0, "n"), row(0, 200, "p200"),
                                        row(0, 5, "p5"), row(1, -2, "e2"), row(1, -30, "e30")};
    std::sort(rows.begin(), rows.end(), retentionSortBefore);
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"e30", "e2", "p5", "p200", "n", "odd"}));
}

TEST(FleetDocuments, EmptyDocumentsAndEscapes) {
    const DeadlineReport empty = buildDeadlineReport({}, {""}, RuleSet::eu, kNow, nullptr);
    EXPECT_EQ(deadlineJson(empty),
              "{\"ok\":true,\"ruleSet\":\"VO (EG) 561/2006\",\"caveat\":" +
                  [] { std::string s; appendJsonString(s, deadlineCaveat(RuleSet::eu)); return s; }() +
                  ",\"cardRoot\":\"\",\"vuRoot\":\"\",\"cardWindowDays\":28,\"vuWindowDays\":90,"
                  "\"scan\":{\"cardFilesScanned\":0,\"cardFilesUnreadable\":0,"
                  "\"cardFoldersUnreadable\":0,\"vuFilesScanned\":0,\"vuFilesUnreadable\":0,"
                  "\"vuFilesSkipped\":0,\"vuFoldersUnreadable\":0,\"cardRootsUnreadable\":0,"
                  "\"vuRootsUnreadable\":0,\"cardFilesSetAside\":0,\"vuFilesSetAside\":0,\"incomplete\":false,"
                  "\"unreadableFiles\":[],\"setAsideFiles\":[]},\"drivers\":[],\"units\":[],"
                  "\"counts\":{\"drivers\":0,\"units\":0,\"overdue\":0,\"dueSoon\":0}}");

    DeadlineReport report = empty;
    FleetDeadline row = cardDeadline(std::nullopt, kNow, RuleSet::eu);
    // The literals are split because a hex escape takes in all hex digits that follow: e and f
    // would otherwise become part of it. The lone byte E9 is not valid UTF-8 and comes back as the
    // replacement character.
    row.name = "a\"b\\c\td\x01" "e\xE9" "f";
    report.drivers.push_back(row);
    const auto doc = testing::parseJson(deadlineJson(report));
    ASSERT_TRUE(doc);
    const auto& driver = (*doc)["drivers"][std::size_t{0}];
    EXPECT_EQ(driver["name"].text, "a\"b\\c\td\x01" "e\xEF\xBF\xBD" "f");
    EXPECT_FALSE(driver["assessable"].boolean);
    EXPECT_EQ(driver["windowDays"].number, 28);
    EXPECT_EQ(driver["last"].text, "");
    // The row stores 0 days, but 0 would read as due today. The document says null for a row that
    // cannot be assessed.
    EXPECT_TRUE(driver["daysRemaining"].isNull());
    // Empty roots are dropped before joining, so no separator stands without a neighbour.
    EXPECT_EQ(joinRootsText({"/a", "", "/b"}), "/a  \xC2\xB7  /b");

    RetentionReport retention = buildRetentionReport({}, {}, 12, kNow, nullptr);
    retention.drivers.push_back(retentionEntry(0, kNow - 400 * kDay, 12, kNow));
    // The JSON keeps its German status and type texts even under another language, unlike the CSV
    // further down.
    const LanguageScope french("fr");
    const auto rdoc = testing::parseJson(retentionJson(retention));
    ASSERT_TRUE(rdoc);
    EXPECT_EQ((*rdoc)["drivers"][std::size_t{0}]["status"].text, "Frist erfüllt");
    EXPECT_EQ((*rdoc)["drivers"][std::size_t{0}]["typ"].text, "Fahrerkarte");
    EXPECT_EQ((*rdoc)["counts"]["erfuellt"].number, 1);
    EXPECT_EQ((*rdoc)["counts"]["pflichtig"].number, 0);
}

TEST(FleetDocuments, CsvBytes) {
    DeadlineReport report = buildDeadlineReport({}, {}, RuleSet::eu, kNow, nullptr);
    FleetDeadline open = cardDeadline(std::nullopt, kNow, RuleSet::eu);
    open.name = "Name";
    open.identifier = "ID";
    // 37 days back: the deadline of 28 days passed 9 days ago, hence -9 and the dates 04.05. and
    // 01.06.2024.
    FleetDeadline late = cardDeadline(kNow - 37 * kDay, kNow, RuleSet::eu);
    late.name = "=x";
    late.identifier = "-7,1";
    report.drivers = {late, open};
    const std::string semi = deadlineCsv(report, ';');
    EXPECT_EQ(semi.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(semi.find("\r\nName;Fahrerkarte;-;-;Nicht bewertbar;-;ID\r\n"), std::string::npos);
    // Texts that begin with = or - get an apostrophe in front, because a spreadsheet would read
    // them as a formula. The days column is a real number and keeps its plain -9.
    EXPECT_NE(semi.find("\r\n'=x;Fahrerkarte;04.05.2024;01.06.2024;Überfällig;-9;'-7,1\r\n"),
              std::string::npos);
    const std::string comma = deadlineCsv(report, ',');
    // Position 3 skips the byte order mark.
    EXPECT_EQ(comma.substr(3, comma.find("\r\n") - 3),
              "Bezeichnung,Typ,LetzterDownload,FaelligAm,Status,VerbleibendeTage,Kennung");
    EXPECT_NE(comma.find(",\"'-7,1\"\r\n"), std::string::npos);
    // With the minus as separator, the placeholder and the negative number contain the separator
    // themselves and must be quoted.
    const std::string dash = deadlineCsv(report, '-');
    EXPECT_NE(dash.find("\r\nName-Fahrerkarte-\"-\"-\"-\"-Nicht bewertbar-\"-\"-ID\r\n"),
              std::string::npos);
    EXPECT_NE(dash.find("-\"-9\"-"), std::string::npos);
    // A letter is not accepted as separator; the output is the same as with the semicolon.
    EXPECT_EQ(deadlineCsv(report, 'a'), semi);

    RetentionReport retention = buildRetentionReport({}, {}, 12, kNow, nullptr);
    // Twelve months after this time is 12 days before kNow, which gives the -12 in the row.
    RetentionEntry kept = retentionEntry(1, addMonths(kNow, -12) - 12 * kDay, 12, kNow);
    kept.name = "B AB 1";
    kept.identifier = "VIN1";
    retention.units = {kept};
    const LanguageScope french("fr");
    const std::string text = retentionCsv(retention, ';');
    EXPECT_NE(text.find(translate("AufzubewahrenBis")), std::string::npos);
    EXPECT_NE(text.find(";" + translate("Frist erfüllt") + ";-12;VIN1\r\n"), std::string::npos);
    // Guards the check above: if the French text were missing and the German one returned, that
    // search would pass without proving a translation.
    EXPECT_NE(translate("Frist erfüllt"), "Frist erfüllt");
}

}  // namespace
}  // namespace ddd::report
