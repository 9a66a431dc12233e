#include "ddd/report/text/SeverityTexts.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/report/rules/RuleReferences.h"

namespace {

using namespace ddd::report;

TEST(SeverityTexts, LabelAddsOwnClassSuffixOnlyToClassifiedFindings) {
    LanguageScope german("de");
    EXPECT_EQ(severityLabel(3, EU_2006_22_ANNEX_III), "Sehr schwerwiegend");
    EXPECT_EQ(severityLabel(3, OWN), "Sehr schwerwiegend (eigene Einstufung)");
    EXPECT_EQ(severityLabel(1, EU_2016_403_ANNEX_I), "Gering");
    EXPECT_EQ(severityLabel(0, OWN), "ohne Schwereklasse");
    EXPECT_EQ(severityLabel(7, EU_2006_22_ANNEX_III), "ohne Schwereklasse");
    EXPECT_EQ(severityLabel(4, 9), "Schwerste");
}

TEST(SeverityTexts, NoteByRuleSetAndFindings) {
    LanguageScope german("de");
    Violation driving;
    driving.rule = "eu.561.daily_driving.extended";
    driving.family = "eu.561.daily_driving";
    Violation breaks = driving;
    breaks.rule = "eu.2002_15.breaks.total_insufficient";
    breaks.family = "eu.2002_15.working_time_breaks";
    Violation night;
    night.rule = "de.night";
    night.family = "de.arbzg.night_work";

    EXPECT_TRUE(severityClassNote({}, 0).empty());
    EXPECT_TRUE(severityClassNote({}, 1).empty());
    EXPECT_TRUE(severityClassNote({driving, driving}, 0).empty());
    const auto working = severityClassNote({driving, breaks, breaks}, 0);
    ASSERT_EQ(working.size(), 1u);
    EXPECT_TRUE(working[0].starts_with("Die Schwereklassen der Arbeitszeitverstöße"));
    EXPECT_TRUE(working[0].ends_with("„(eigene Einstufung)“."));
    EXPECT_EQ(severityClassNote({night}, 0), working);
    const auto swiss = severityClassNote({driving}, 2);
    ASSERT_EQ(swiss.size(), 1u);
    EXPECT_TRUE(swiss[0].starts_with("Das Schweizer Recht kennt keine Schwereklassen."));
}

}  // namespace
