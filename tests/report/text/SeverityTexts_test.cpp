/*
 * Checks the label of a severity class and the note that explains the classes below a list of
 * findings. The label depends on the class and on the source of the classification; the note
 * depends on the rule set and on the kinds of findings present.
 */
#include "ddd/report/text/SeverityTexts.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/rules/RuleReferences.h"

namespace {

using namespace ddd::report;

TEST(SeverityTexts, LabelAddsOwnClassSuffixToEveryClassButZero) {
    LanguageScope german("de");
    // The suffix appears for the source OWN, with class 0 as the exception. Unknown classes such
    // as 5 and -1 share the wording of class 0 but keep the suffix.
    const struct {
        std::int32_t severity, source;
        const char* label;
    } cases[] = {
        {3, EU_2006_22_ANNEX_III, "Sehr schwerwiegend"},
        {3, OWN, "Sehr schwerwiegend (eigene Einstufung)"},
        {1, EU_2016_403_ANNEX_I, "Gering"},
        {0, OWN, "ohne Schwereklasse"},
        {7, EU_2006_22_ANNEX_III, "ohne Schwereklasse"},
        {4, 9, "Schwerste"},
        // Values beyond the named classes keep the own-class suffix.
        {5, OWN, "ohne Schwereklasse (eigene Einstufung)"},
        {-1, OWN, "ohne Schwereklasse (eigene Einstufung)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(severityLabel(c.severity, c.source), c.label) << c.severity << '/' << c.source;
    }
    // This inner scope replaces German for the rest of the test. The expected text is put together
    // from lookups, so it does not depend on the English wording.
    LanguageScope english("en");
    EXPECT_EQ(severityLabel(5, OWN), severityLabel(0, OWN) + " (" +
                                         translateOrEnglish("eigene Einstufung") + ")");
}

TEST(SeverityTexts, NoteByRuleSetAndFindings) {
    LanguageScope german("de");
    Violation driving;
    driving.rule = "eu.561.daily_driving.extended";
    driving.family = "eu.561.daily_driving";
    // The copy starts from the driving finding, so both the rule and the family have to be
    // replaced.
    Violation breaks = driving;
    breaks.rule = "eu.2002_15.breaks.total_insufficient";
    breaks.family = "eu.2002_15.working_time_breaks";
    Violation night;
    night.rule = "de.night";
    night.family = "de.arbzg.night_work";

    EXPECT_TRUE(severityClassNote({}, 0).empty());
    EXPECT_TRUE(severityClassNote({}, 1).empty());
    EXPECT_TRUE(severityClassNote({driving, driving}, 0).empty());
    // One working time finding among driving findings is enough for the note, and a second one
    // does not repeat it.
    const auto working = severityClassNote({driving, breaks, breaks}, 0);
    // This check must stop the test, because the lines below read the first element.
    ASSERT_EQ(working.size(), 1u);
    EXPECT_TRUE(working[0].starts_with("Die Schwereklassen der Arbeitszeitverstöße"));
    EXPECT_TRUE(working[0].ends_with("„(eigene Einstufung)“."));
    EXPECT_EQ(severityClassNote({night}, 0), working);
    // Under rule set 2 a driving finding alone brings a note, which it does not under set 0.
    const auto swiss = severityClassNote({driving}, 2);
    ASSERT_EQ(swiss.size(), 1u);
    EXPECT_TRUE(swiss[0].starts_with("Das Schweizer Recht kennt keine Schwereklassen."));
}

}  // namespace
