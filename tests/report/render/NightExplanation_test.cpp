/*
 * Checks the German sentences that describeNightWork writes about the night work rules behind a
 * report. The helpers build a model with two activities and rule selections with a validity span;
 * a test changes single fields and compares the returned lines by position, so the order of the
 * lines is part of what is checked. Times go in as UTC seconds, while the texts show days and
 * clock times in the zone of the rule. The last test covers the small text helpers for templates,
 * commas and clock ranges.
 */
#include "ddd/report/render/NightExplanation.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {
namespace {

// Hours are added in UTC. 23:00 on 14 March is therefore midnight of 15 March in Central European
// winter time, which the validity tests rely on.
std::int64_t nightExplanationAt(std::int32_t year, std::uint32_t month, std::int64_t day,
                                int hour = 0) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600;
}

// This window and the one in record() differ on purpose: 22:00 to 07:00 here, 23:00 to 06:00
// there. The hours in a sentence thus tell which of the two it was built from.
NationalNightRule row() {
    NationalNightRule r;
    r.instrument = "ArbZG";
    r.article = "§ 6";
    r.start = 1320;  // 22:00
    r.end = 420;     // 07:00
    r.blockMinutes = 300;
    r.blockExact = false;
    return r;
}

// Selections hold a plain pointer to this rule, so it lives at namespace scope and outlasts every
// model of the tests.
const NationalNightRule kRow = row();

// Window times are minutes of the day (1380 is 23:00, 360 is 06:00), but the limit is in seconds:
// 36000 is 10:00 hours.
NightRuleSelection record(NightRuleBasis basis, std::int64_t from, std::int64_t to) {
    NightRuleSelection s;
    s.basis = basis;
    s.rule = &kRow;
    s.from = from;
    s.to = to;
    s.parameters.windowStart = 1380;
    s.parameters.windowEnd = 360;
    s.parameters.zone = tz::Zone{1, true};
    s.parameters.limit = 36000;
    s.parameters.measure = nightrow::betweenRests;
    return s;
}

// The two activities span the report from 1 March 06:00 to 31 March 09:00; a selection matters
// only where it meets this span.
ReportModel model() {
    ReportModel m;
    m.ok = true;
    m.nightCountry = "DE";
    ActivitySpan first;
    first.start = nightExplanationAt(2026, 3, 1, 6);
    first.end = nightExplanationAt(2026, 3, 1, 8);
    ActivitySpan last;
    last.start = nightExplanationAt(2026, 3, 31, 6);
    last.end = nightExplanationAt(2026, 3, 31, 9);
    m.activities = {first, last};
    return m;
}

TEST(NightExplanation, NothingWithoutCountryOrRules) {
    ReportModel m = model();
    m.employmentOfDriver = true;
    EXPECT_TRUE(describeNightWork(m).empty());
    // Up to here the country was set and the rules were missing; now a rule is there and the
    // country goes. Either gap alone must leave the list empty.
    m.nationalNightRules.push_back(record(NightRuleBasis::frame, kOpenStart, kOpenEnd));
    m.nightCountry.clear();
    EXPECT_TRUE(describeNightWork(m).empty());
}

TEST(NightExplanation, RecordsWithValidityAgreementsAndOpenDays) {
    const LanguageScope german("de");
    ReportModel m = model();
    m.employmentOfDriver = true;
    m.nightEmployment = 1;
    // The end is exclusive. It falls on local midnight of 15 March, so the text says "bis
    // 14.03.2026", and the block selection that starts at the same second says "ab 15.03.2026".
    NightRuleSelection national =
        record(NightRuleBasis::national, kOpenStart, nightExplanationAt(2026, 3, 14, 23));
    national.parameters.trigger = -1;
    national.parameters.smallNight = 7200;
    NightRuleSelection block =
        record(NightRuleBasis::companyBlock, nightExplanationAt(2026, 3, 14, 23), kOpenEnd);
    // Replaces the 10:00 hours from record(), so the sentence calls the limit lifted and the line
    // on agreements reads "keine Grenze".
    block.parameters.limit = kNoNightLimit;
    block.agreedLimitApplied = true;
    // Ends in the very second the first activity begins, so it covers nothing of the report and
    // none of the six lines belongs to it.
    NightRuleSelection before =
        record(NightRuleBasis::frame, kOpenStart, nightExplanationAt(2026, 3, 1, 6));
    m.nationalNightRules = {before, national, block};
    // Twelve days are more than the sentence lists: it names the first ten, up to 10.03.2026, and
    // then an ellipsis, but still counts 12.
    for (int i = 0; i < 12; ++i) {
        NotCheckableNightAverage entry;
        entry.beg = nightExplanationAt(2026, 3, 1 + i, 6);
        m.nightNotCheckable.push_back(entry);
    }
    const std::vector<std::string> lines = describeNightWork(m);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "Selbständiger Fahrer laut Angabe des Unternehmens (Richtlinie 2002/15/EG "
              "Art. 3 Buchst. e).");
    EXPECT_EQ(lines[1],
              "bis 14.03.2026: Nachtarbeit nach ArbZG, § 6: Nachtzeit 23:00 bis 06:00 "
              "(MEZ/MESZ), höchstens 10:00 Std. Arbeitszeit in allen 24 Stunden. Bis zu "
              "zweimal in der Woche darf sie überschritten werden, wenn die Nachtarbeit "
              "höchstens 2:00 Std. beträgt. Für diesen Fahrer (Liste des Unternehmens) "
              "gilt die Grenze in allen 24 Stunden.");
    EXPECT_EQ(lines[2],
              "ab 15.03.2026: Nachtarbeit nach ArbZG, § 6: Nachtzeit 23:00 bis 06:00 "
              "(MEZ/MESZ); die Grenze ist durch eine Vereinbarung aufgehoben.");
    EXPECT_EQ(lines[3],
              "Die Nachtzeit ist die des Unternehmens laut Einstellungen: 23:00 bis 06:00.");
    EXPECT_EQ(lines[4],
              "Abweichung durch eine Vereinbarung laut Einstellungen (ob sie besteht, "
              "prüft das Programm nicht): keine Grenze.");
    EXPECT_EQ(lines[5].rfind("Noch nicht prüfbar: 12 ", 0), 0u);
    EXPECT_NE(lines[5].find("(01.03.2026, 02.03.2026, "), std::string::npos);
    EXPECT_NE(lines[5].find("10.03.2026, \xE2\x80\xA6)."), std::string::npos);
}

TEST(NightExplanation, CompanyBlockMinimumAndGermanYears) {
    const LanguageScope german("de");
    ReportModel m = model();
    NightRuleSelection block = record(NightRuleBasis::companyBlock, kOpenStart, kOpenEnd);
    NightRuleSelection worker = record(NightRuleBasis::germanNightWorker, kOpenStart, kOpenEnd);
    m.nationalNightRules = {block, worker};
    // 12 nights stay below the 48 that the text names, so 2025 is not checked; 50 nights exceed
    // them, and 2026 names the day from which the status holds.
    m.germanNightYears = {{2025, 12, 0}, {2026, 50, nightExplanationAt(2026, 3, 20, 6)}};
    std::vector<std::string> lines = describeNightWork(m);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(
        lines[0].find("Zeitraum von mindestens 05:00 Std. zwischen 22:00 und 07:00 (MEZ/MESZ)"),
        std::string::npos);
    EXPECT_EQ(lines[3],
              "2025: kein Nachtarbeitnehmer (12 Nächte mit Nachtarbeit; § 6 Abs. 2 ArbZG "
              "gilt ab der 48. Nacht im Kalenderjahr). Keine Prüfung der Nachtarbeit.");
    EXPECT_EQ(lines[4].rfind("2026: Nachtarbeitnehmer ab 20.03.2026", 0), 0u);
    // A driver on the company's list needs no count of nights: one line takes the place of the two
    // lines for the years, so five become four.
    m.driverListed = true;
    lines = describeNightWork(m);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind("Nachtarbeitnehmer laut Liste des Unternehmens (§ 2", 0), 0u);
}

TEST(NightExplanation, TemplatesNeverFillInsertedPlaceholders) {
    // Inserted values are not scanned again, so the "{1}" that came with the first value stays as
    // text.
    EXPECT_EQ(fillTemplate("{0} und {1}", {"a{1}", "b"}), "a{1} und b");
    // A number without a value, like {2} here, is left standing instead of being dropped.
    EXPECT_EQ(fillTemplate("{0}{0}{2}", {"x"}), "xx{2}");
    EXPECT_EQ(fillTemplate("{}", {"x"}), "{}");
    EXPECT_EQ(joinWithComma("ArbZG", "§ 6"), "ArbZG, § 6");
    // An end past midnight may run beyond 1440: 1860 - 1440 = 420 minutes, which is 07:00.
    EXPECT_EQ(formatClockRange(1320, 1860), "22:00 bis 07:00");
}

}  // namespace
}  // namespace ddd::report
