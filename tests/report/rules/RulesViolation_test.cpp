/*
 * Checks the violation records and the texts that go with them: names and codes of severity
 * classes and sources, the two builders, the sort order of a list and the table of rule
 * references. The builders take family, instrument and article from a RuleReference, so the last
 * test checks that the references have distinct families and share one instrument per act.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ddd/report/rules/RuleReferences.h"
#include "ddd/report/rules/Violation.h"

namespace {

using namespace ddd::report;

TEST(RulesViolation, SeverityCodesAndNames) {
    struct Case {
        std::int32_t severity;
        const char* code;
        const char* english;
        const char* german;
    };
    // 5 and -1 lie outside the classes 1 to 4 and get the same texts as 0.
    const Case cases[] = {
        {0, "UNCLASSIFIED", "Unclassified", "ohne Schwereklasse"},
        {1, "MI", "Minor infringement", "Gering"},
        {2, "SI", "Serious infringement", "Schwerwiegend"},
        {3, "VSI", "Very serious infringement", "Sehr schwerwiegend"},
        {4, "MSI", "Most serious infringement", "Schwerste"},
        {5, "UNCLASSIFIED", "Unclassified", "ohne Schwereklasse"},
        {-1, "UNCLASSIFIED", "Unclassified", "ohne Schwereklasse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.severity);
        EXPECT_STREQ(severityCode(c.severity), c.code);
        EXPECT_STREQ(severityNameEnglish(c.severity), c.english);
        EXPECT_EQ(severityClassNameGerman(c.severity), c.german);
    }
    EXPECT_STREQ(severitySourceCode(0), "EU_2006_22_ANNEX_III");
    EXPECT_STREQ(severitySourceCode(1), "EU_2016_403_ANNEX_I");
    EXPECT_STREQ(severitySourceCode(2), "OWN");
    // Source numbers above or below the known range fall back to the code of source 0.
    EXPECT_STREQ(severitySourceCode(3), "EU_2006_22_ANNEX_III");
    EXPECT_STREQ(severitySourceCode(-7), "EU_2006_22_ANNEX_III");

    // The suffix needs both a real class and the source OWN: class 3 gets it, 0 and 9 do not, and
    // neither does class 3 under the directive's annex.
    EXPECT_EQ(severityNameGerman(3, OWN), "Sehr schwerwiegend (eigene Einstufung)");
    EXPECT_EQ(severityNameGerman(0, OWN), "ohne Schwereklasse");
    EXPECT_EQ(severityNameGerman(9, OWN), "ohne Schwereklasse");
    EXPECT_EQ(severityNameGerman(3, EU_2006_22_ANNEX_III), "Sehr schwerwiegend");
}

TEST(RulesViolation, RecordBuilders) {
    // A default record already names EU_2006_22_ANNEX_III as its source, so code that fills one by
    // hand for a rule with its own grading has to set the source too.
    const Violation fresh;
    EXPECT_EQ(fresh.severity, 0);
    EXPECT_EQ(fresh.direction, LimitDirection::max);
    EXPECT_EQ(fresh.unit, ValueUnit::seconds);
    EXPECT_EQ(fresh.severitySource, EU_2006_22_ANNEX_III);

    // 216001 s is one second over 60 h (60 x 3600 = 216000). Only the rule id is passed; the
    // family, and with it the instrument and article, is found from that id.
    const Violation v = makeViolation("ch.arv1.working_time.over_60h", 216001, 216000, 100, 700);
    EXPECT_EQ(v.rule, "ch.arv1.working_time.over_60h");
    EXPECT_EQ(v.family, "ch.arv1.working_time");
    EXPECT_EQ(v.instrument, refs::chArv1WorkingTime.instrument);
    EXPECT_EQ(v.article, refs::chArv1WorkingTime.article);
    EXPECT_EQ(v.when, 700);
    EXPECT_EQ(v.periodBeg, 100);
    EXPECT_EQ(v.severity, 0);
    EXPECT_EQ(v.severitySource, OWN);

    const Violation b = buildViolation(refs::euWorkingTimeBreaks, "eu.2002_15.breaks.x", 5, 9,
                                       LimitDirection::min, 1, 2, 3);
    // The family comes from the reference passed in, not from the rule id, which does not begin
    // with it here.
    EXPECT_EQ(b.family, "eu.2002_15.working_time_breaks");
    EXPECT_EQ(b.direction, LimitDirection::min);
    EXPECT_EQ(b.severitySource, EU_2006_22_ANNEX_III);
    EXPECT_EQ(b.when, 3);
}

TEST(RulesViolation, SortsByTimeThenRuleAndKeepsTies) {
    std::vector<Violation> list(5);
    list[0].rule = "eu.561.daily_rest.reduced_too_short";
    list[0].when = 10;
    list[1].rule = "eu.561.daily_driving.extended";
    list[1].when = 10;
    list[2].rule = "eu.561.daily_driving";
    list[2].when = 10;
    list[3].rule = "eu.561.daily_driving";
    list[3].when = 10;
    list[3].valNumber = 2;  // equal keys: keeps its place after list[2]
    list[4].rule = "zzz";
    list[4].when = 9;
    sortViolations(list);
    // The time decides first: 9 comes before 10 although zzz is the last name.
    EXPECT_EQ(list[0].rule, "zzz");
    // A rule id sorts before longer ids that begin with it, hence before the .extended one. The
    // two records with equal keys are told apart by valNumber 0 and 2; finding them swapped would
    // mean that the sort is no longer stable.
    EXPECT_EQ(list[1].rule, "eu.561.daily_driving");
    EXPECT_EQ(list[1].valNumber, 0);
    EXPECT_EQ(list[2].valNumber, 2);
    EXPECT_EQ(list[3].rule, "eu.561.daily_driving.extended");
    EXPECT_EQ(list[4].rule, "eu.561.daily_rest.reduced_too_short");
}

TEST(RulesViolation, TwentyThreeRuleFamiliesWithOneInstrumentPerAct) {
    // A new reference has to be entered here and in expected by hand; one that is left out goes
    // unnoticed by this test.
    const RuleReference* all[] = {
        &refs::euDailyDriving,      &refs::euBreaks,
        &refs::euWeeklyDriving,     &refs::euFortnightDriving,
        &refs::euDailyRest,         &refs::euWeeklyRestStart,
        &refs::euWeeklyRestLength,  &refs::euWeeklyWorkingTime,
        &refs::euWorkingTimeBreaks, &refs::euNightWork,
        &refs::chArv1WorkingTime,   &refs::chArv1Break,
        &refs::chArv1WorkBreak,     &refs::chArv1DailyRest,
        &refs::chArv1WeeklyRest,    &refs::chArv1DrivingDaily,
        &refs::chArv1DrivingWeekly, &refs::chArv1DrivingFortnight,
        &refs::chArv2WorkingTime,   &refs::chArv2Break,
        &refs::chArv2DailyRest,     &refs::chArv2DrivingDaily,
        &refs::chArv2DrivingWeekly,
    };
    const std::set<std::string> expected = {"eu.561.daily_driving",
                                            "eu.561.breaks",
                                            "eu.561.weekly_driving",
                                            "eu.561.fortnight_driving",
                                            "eu.561.daily_rest",
                                            "eu.561.weekly_rest_start",
                                            "eu.561.weekly_rest_length",
                                            "eu.2002_15.weekly_working_time",
                                            "eu.2002_15.working_time_breaks",
                                            "eu.2002_15.night_work",
                                            "ch.arv1.working_time",
                                            "ch.arv1.break",
                                            "ch.arv1.work_break",
                                            "ch.arv1.daily_rest",
                                            "ch.arv1.weekly_rest",
                                            "ch.arv1.driving.daily",
                                            "ch.arv1.driving.weekly",
                                            "ch.arv1.driving.fortnight",
                                            "ch.arv2.working_time",
                                            "ch.arv2.break",
                                            "ch.arv2.daily_rest",
                                            "ch.arv2.driving.daily",
                                            "ch.arv2.driving.weekly"};
    std::set<std::string> families;
    std::map<std::string, std::set<std::string>> instrumentsByAct;
    for (const RuleReference* r : all) {
        families.insert(r->family);
        EXPECT_FALSE(r->article.empty()) << r->family;
        // The search starts at 3, after the two-letter prefix and its dot, and so finds the second
        // dot: eu.561.daily_driving gives eu.561, and ch.arv1.driving.daily gives ch.arv1.
        const std::string act = r->family.substr(0, r->family.find('.', 3));
        instrumentsByAct[act].insert(r->instrument);
    }
    // Two references that share a family would merge in the set and leave it smaller than
    // expected.
    EXPECT_EQ(families, expected);
    ASSERT_EQ(instrumentsByAct.size(), 4u);
    std::set<std::string> instruments;
    for (const auto& [act, texts] : instrumentsByAct) {
        EXPECT_EQ(texts.size(), 1u) << act;
        instruments.insert(*texts.begin());
    }
    // Four texts for four acts also rules out that two acts share one instrument.
    EXPECT_EQ(instruments.size(), 4u);
}

}  // namespace
