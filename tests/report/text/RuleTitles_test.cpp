/*
 * Checks the titles of rules, the labels of the periods they concern and the keys of the rule
 * sets. Titles are found by parts of the rule id, and the same id also decides whether a period
 * reads as a shift, a week, a double week or a number of hours. The fixture fixes the language to
 * German and the display zone to UTC, since the labels show local dates and times. Period ends are
 * exclusive, so a week ending on Monday at midnight is labelled up to Sunday.
 */
#include "ddd/report/text/RuleTitles.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/tz/Calendar.h"

namespace {

// Gives seconds since 1970 in UTC; hour and minute are plain offsets added to the start of the
// day.
std::int64_t utc(int year, unsigned month, int day, int hour = 0, int minute = 0) {
    return ddd::daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

// German texts in a chosen display zone, restored afterwards.
class RuleTitles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The display zone is global to the tests, so the old one is kept first and put back in
        // TearDown, even when a test changes the zone again or fails.
        saved_ = ddd::displayZone();
        ddd::setDisplayZone(ddd::tz::Zone{0, false});
    }
    void TearDown() override { ddd::setDisplayZone(saved_); }

  private:
    ddd::tz::Zone saved_;
    // The language scope is a member, so it is already in force before SetUp and lasts until after
    // TearDown.
    ddd::report::LanguageScope german_{"de"};
};

TEST_F(RuleTitles, FirstMatchingPartOfTheIdGivesTheTitle) {
    // The order of the comparisons matters where one part contains another: "night_work" is also
    // the beginning of "night_worker", yet the two daily caps have different titles. European and
    // Swiss ids name the same matter differently, as in "weekly_driving" and "driving.weekly", and
    // share a title. An id without a match is its own title, and the empty id stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"eu.561.breaks.driving_without_break", "Lenkzeit ohne vorgeschriebene Fahrtunterbrechung"},
        {"ch.arv2.breaks.driving_without_break",
         "Lenkzeit ohne vorgeschriebene Fahrtunterbrechung"},
        {"eu.561.daily_driving.extended", "Tägliche Lenkzeit überschritten"},
        {"ch.arv1.driving.daily_extended", "Tägliche Lenkzeit überschritten"},
        {"eu.561.weekly_driving.limit", "Wöchentliche Lenkzeit überschritten"},
        {"ch.arv2.driving.weekly", "Wöchentliche Lenkzeit überschritten"},
        {"eu.561.fortnight_driving.limit", "Lenkzeit in der Doppelwoche überschritten"},
        {"ch.arv1.driving.fortnight", "Lenkzeit in der Doppelwoche überschritten"},
        {"eu.561.daily_rest.reduced_too_short", "Tägliche Ruhezeit zu kurz"},
        {"ch.arv2.daily_rest.regular_required_too_short", "Regelmäßige tägliche Ruhezeit zu kurz"},
        {"eu.561.daily_rest.split_second_part_short",
         "Aufgeteilte tägliche Ruhezeit: zweiter Teil zu kurz"},
        {"ch.arv1.weekly_rest.start_late", "Wöchentliche Ruhezeit zu spät begonnen"},
        {"eu.561.weekly_rest.second_reduced_in_pair",
         "Zwei reduzierte wöchentliche Ruhezeiten in Folge"},
        {"de.arbzg.night_worker.daily_average",
         "Arbeitszeit eines Nachtarbeitnehmers über 8 Stunden ohne Ausgleich"},
        {"de.arbzg.night_worker.daily_cap", "Arbeitszeit eines Nachtarbeitnehmers über 10 Stunden"},
        {"eu.2002_15.night_work.daily_cap", "Arbeitszeit bei Nachtarbeit überschritten"},
        {"eu.2002_15.weekly_working_time.over_48h_average",
         "Wochenarbeitszeit über 48 Stunden ohne Ausgleich im Durchschnitt"},
        {"eu.2002_15.weekly_working_time.over_60h", "Wöchentliche Arbeitszeit über 60 Stunden"},
        {"ch.arv1.working_time.over_60h", "Wöchentliche Arbeitszeit über 60 Stunden"},
        {"eu.2002_15.breaks.six_hours_consecutive", "Über sechs Stunden Arbeit ohne Pause"},
        {"ch.arv1.breaks.total_insufficient", "Arbeitspausen unzureichend"},
        {"ch.arv1.working_time.avg_26w", "Durchschnittliche Arbeitszeit überschritten"},
        {"ch.arv2.working_time.over_max", "Höchstarbeitszeit überschritten"},
        {"xx.unknown.rule", "xx.unknown.rule"},
        {"", ""},
    };
    for (const auto& [id, title] : cases) EXPECT_EQ(ddd::report::ruleTitle(id), title) << id;
}

struct LabelCase {
    const char* rule;
    std::int64_t begin;
    std::int64_t end;
    const char* label;
};

TEST_F(RuleTitles, PeriodLabelFollowsTheKindOfPeriod) {
    // This moment appears in the label when the violation has no usable period, as in the two
    // cases whose begin is 0 or -5.
    const std::int64_t when = utc(2024, 3, 6, 9, 15);
    // A daily rest is labelled by its length, and 30 hours adds the note on multi-manning. For a
    // shift that ends before it begins, the end is raised to the begin, so 04:00 reads 06:00. The
    // first date of a week carries its year only when the years differ: 30.12.2024 to 05.01.2025.
    // The late weekly rest shows exact times instead of days.
    const LabelCase cases[] = {
        {"eu.561.daily_rest.reduced_too_short", 0, 0, "06.03.2024 \xC2\xB7 09:15"},
        {"eu.561.daily_driving", -5, utc(2024, 3, 5), "06.03.2024 \xC2\xB7 09:15"},
        {"eu.561.daily_rest.reduced_too_short", utc(2024, 3, 5, 7, 5), utc(2024, 3, 6, 7, 5),
         "24 Stunden ab 05.03.2024, 07:05"},
        {"ch.arv1.daily_rest.reduced_too_short", utc(2024, 3, 5, 7, 5), utc(2024, 3, 6, 13, 5),
         "30 Stunden ab 05.03.2024, 07:05 (Mehrfahrerbetrieb)"},
        {"eu.561.daily_driving", utc(2024, 3, 5, 6), utc(2024, 3, 5, 20, 30),
         "Schicht 05.03.2024, 06:00 bis 05.03.2024, 20:30"},
        {"ch.arv1.driving.daily_extended", utc(2024, 3, 5, 6), utc(2024, 3, 5, 4),
         "Schicht 05.03.2024, 06:00 bis 05.03.2024, 06:00"},
        {"eu.561.weekly_rest.start_late", utc(2024, 3, 4), utc(2024, 3, 10, 12),
         "Zeitraum 04.03.2024, 00:00 bis 10.03.2024, 12:00"},
        {"eu.561.weekly_driving.limit", utc(2024, 3, 4), utc(2024, 3, 11),
         "Woche 04.03. bis 10.03.2024"},
        {"ch.arv1.working_time.over_60h", utc(2024, 12, 30), utc(2025, 1, 6),
         "Woche 30.12.2024 bis 05.01.2025"},
        {"ch.arv1.working_time.avg_26w", utc(2024, 1, 1), utc(2024, 7, 1),
         "Woche 01.01. bis 30.06.2024"},
        {"eu.561.fortnight_driving.limit", utc(2024, 3, 4), utc(2024, 3, 18),
         "Doppelwoche 04.03. bis 17.03.2024"},
        {"eu.561.weekly_rest.second_reduced_in_pair", utc(2024, 3, 4), utc(2024, 3, 18),
         "Doppelwoche 04.03. bis 17.03.2024"},
    };
    for (const auto& c : cases) {
        ddd::report::Violation violation;
        violation.rule = c.rule;
        violation.periodBeg = c.begin;
        violation.periodEnd = c.end;
        violation.when = when;
        EXPECT_EQ(ddd::report::rulePeriodLabel(violation), c.label) << c.rule;
    }
}

TEST_F(RuleTitles, PeriodDaysCountFromThirtySixHours) {
    const std::int64_t begin = utc(2024, 3, 4, 12);
    using Days = std::pair<std::string, std::string>;
    // 129600 seconds are 36 hours. From noon on 4 March they reach 6 March 00:00, and the
    // exclusive end makes 5 March the last day.
    EXPECT_EQ(ddd::report::formatRulePeriodDays(begin, begin + 129600),
              (Days{"04.03.", "05.03.2024"}));
    // One second less stays below the limit, so the first day is given twice although the span
    // reaches into 5 March.
    EXPECT_EQ(ddd::report::formatRulePeriodDays(begin, begin + 129599),
              (Days{"04.03.", "04.03.2024"}));
    // A reversed period also gives its first day twice.
    EXPECT_EQ(ddd::report::formatRulePeriodDays(begin, begin - 1), (Days{"04.03.", "04.03.2024"}));
    // The days are those of the display clock.
    ddd::setDisplayZone(ddd::tz::Zone{1, true});
    // One hour ahead of UTC, 23:00 on 3 March is already midnight on 4 March, and the end falls on
    // 11 March 00:00, so the last day is the 10th.
    EXPECT_EQ(ddd::report::formatRulePeriodDays(utc(2024, 3, 3, 23), utc(2024, 3, 10, 23)),
              (Days{"04.03.", "10.03.2024"}));
    // In July the zone adds a second hour for summer time, so 22:05 UTC becomes 00:05 on the next
    // day.
    EXPECT_EQ(ddd::report::formatRulePeriodTimes(utc(2024, 7, 1, 22, 5)), "02.07.2024, 00:05");
}

TEST_F(RuleTitles, RuleSetKeys) {
    EXPECT_EQ(ddd::report::ruleSetKey(0), "eu");
    EXPECT_EQ(ddd::report::ruleSetKey(1), "ch_arv1");
    EXPECT_EQ(ddd::report::ruleSetKey(2), "ch_arv2");
    // Numbers without a rule set of their own, negative ones included, use the European key.
    EXPECT_EQ(ddd::report::ruleSetKey(7), "eu");
    EXPECT_EQ(ddd::report::ruleSetKey(-1), "eu");
}

}  // namespace
