#include "ddd/report/rules/NightWorkNational.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ddd/report/rules/RuleTimeline.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::report {
namespace {

using testing::describeAll;
using testing::scenario;
using testing::utc;
using Lines = std::vector<std::string>;

NationalNightResult runNational(const std::vector<ActivitySpan>& spans, const NightOptions& o) {
    const std::int64_t week = 0;
    return checkNationalNightWork(spans, buildRuleTimeline(spans, week),
                                  resolveNationalNightRules(o));
}

NightOptions company(const char* country, std::function<void(NightOptions&)> adjust = {}) {
    NightOptions o;
    o.country = country;
    if (adjust) adjust(o);
    return o;
}

// One night shift of 11:30 from Monday 20:00 UTC, between two rests, checked under each country
// row the rules describe: the finding names the rule that applied, or there is none.
TEST(NightWorkNational, CountryRowsOnOneNightShift) {
    const auto spans = scenario(utc(2026, 12, 7, 8), "R 12:00, W 11:30, R 12:00");
    const std::int64_t origin = utc(2026, 12, 7, 20);
    const auto day = [](const std::string& id) {
        return Lines{id + " 11:30:00/10:00:00 [+0:00:00,+11:30:00) @+11:30:00 SI/ANNEX_I"};
    };
    const auto any24h = [](const std::string& id) {
        return Lines{id + " 11:30:00/10:00:00 [+0:00:00,+24:00:00) @+24:00:00 SI/ANNEX_I"};
    };
    const std::string directive = "eu.2002_15.night_work.daily_cap";
    const auto listed = [](NightOptions& o) { o.driverListed = true; };
    const auto selfEmployed = [](NightOptions& o) { o.employment = 1; };
    struct Case {
        const char* label;
        NightOptions options;
        Lines expected;
    };
    const Case cases[] = {
        {"no company country", company(""), day(directive)},
        {"FR: frame of the directive", company("FR"), day(directive)},
        {"AT", company("AT"), day("at.azg.night_work.daily_cap")},
        {"AT, agreed limit 0 lifts the limit",
         company("AT", [](NightOptions& o) { o.agreedLimit = 0; }),
         {}},
        {"AT, agreed trigger 5 h (4 h of night work)",
         company("AT", [](NightOptions& o) { o.agreedTrigger = 18000; }),
         {}},
        {"DE, listed night worker", company("DE", listed), day("de.arbzg.night_worker.daily_cap")},
        {"DE, agreed limit 0 for a listed night worker",
         company("DE",
                 [](NightOptions& o) {
                     o.driverListed = true;
                     o.agreedLimit = 0;
                 }),
         {}},
        {"DE, not a night worker yet", company("DE"), {}},
        {"DE, self-employed", company("DE", selfEmployed), day("de.krfarbzg.night_work.daily_cap")},
        {"DK", company("DK"), day("dk.lov_395_2005.night_work.daily_cap")},
        {"DK, agreed limit 12 h",
         company("DK", [](NightOptions& o) { o.agreedLimit = 43200; }),
         {}},
        {"ES, not listed", company("ES"), day("es.rd_1561_1995.night_work.daily_cap")},
        {"ES, listed: the frame", company("ES", listed), day(directive)},
        {"FI, not listed: not applicable", company("FI"), {}},
        {"FI, listed", company("FI", listed), day("fi.tyoaikalaki.night_work.daily_cap")},
        {"GB, goods", company("GB"), any24h("gb.si_2005_639.night_work.daily_cap")},
        {"GB, passengers", company("GB", [](NightOptions& o) { o.transport = 1; }),
         any24h("gb.si_2005_639.night_work.daily_cap")},
        {"IT, no block: 03:00-04:00", company("IT"), day("it.dlgs_234_2007.night_work.daily_cap")},
        {"BG, no block: no night", company("BG"), {}},
        {"BG, block 22:00 for 4 h",
         company("BG",
                 [](NightOptions& o) {
                     o.blockStart = 22 * 60;
                     o.blockMinutes = 240;
                 }),
         day("bg.naredba_pms_244_2006.night_work.daily_cap")},
        {"PL, no block: between rests", company("PL"), day("pl.uczpk.night_work.daily_cap")},
        {"SI, 7 h of night work over the 4-hour trigger", company("SI"),
         day("si.zdcopmd.night_work.daily_cap")},
        {"LU, more than a small night", company("LU"), day("lu.code_travail.night_work.daily_cap")},
        {"PT, Azores", company("PT", [](NightOptions& o) { o.region = "PT-20"; }),
         day("pt.dl_84_2026.night_work.daily_cap")},
        {"CZ, self-employed", company("CZ", selfEmployed),
         day("cz.zsd_111_1994.night_work.daily_cap")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const NationalNightResult r = runNational(spans, c.options);
        EXPECT_EQ(describeAll(r.violations, origin), c.expected);
    }
}

TEST(NightWorkNational, TriggerBelowFourHoursOfNightWork) {
    // Slovenia: a shift from 03:00 local time holds 3 hours of night work, below the trigger.
    const auto spans = scenario(utc(2026, 12, 7, 14), "R 12:00, W 11:00, R 12:00");
    EXPECT_TRUE(runNational(spans, company("SI")).violations.empty());
}

TEST(NightWorkNational, GermanListedDriverDailyCapClasses) {
    const std::int64_t origin = utc(2026, 12, 7, 20);
    const std::string rule = "de.arbzg.night_worker.daily_cap ";
    struct Case {
        const char* activity;
        Lines expected;
        std::size_t notCheckable = 0;
    };
    const Case cases[] = {
        {"W 10:30", {rule + "10:30:00/10:00:00 [+0:00:00,+10:30:00) @+10:30:00 MI/OWN"}},
        {"W 11:00", {rule + "11:00:00/10:00:00 [+0:00:00,+11:00:00) @+11:00:00 SI/ANNEX_I"}},
        {"W 13:00", {rule + "13:00:00/10:00:00 [+0:00:00,+13:00:00) @+13:00:00 VSI/ANNEX_I"}},
        // Ten hours are within the cap; above eight hours the average is asked, and one day of
        // data cannot tell it.
        {"W 10:00", {}, 1},
        {"W 8:00", {}},
        // A day of 30 hours: the first 24 hours, then the last 6 hours, each on its own.
        {"W 10:30, B 8:30, W 5:00, B 1:00, W 5:00",
         {rule + "15:30:00/10:00:00 [+0:00:00,+24:00:00) @+24:00:00 VSI/ANNEX_I"}},
        {"W 10:30, U 0:30, W 5:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto spans =
            scenario(utc(2026, 12, 7, 8), std::string("R 12:00, ") + c.activity + ", R 12:00");
        const NationalNightResult r =
            runNational(spans, company("DE", [](NightOptions& o) { o.driverListed = true; }));
        EXPECT_EQ(describeAll(r.violations, origin), c.expected);
        EXPECT_TRUE(r.driverListed);
        EXPECT_EQ(r.notCheckable.size(), c.notCheckable);
    }
}

TEST(NightWorkNational, GermanAverageOverMonthAndFourWeeks) {
    // Nine hours every working day from January to April: every window of a listed driver is
    // above eight hours on average over its month and every four weeks.
    const std::int64_t start = utc(2023, 12, 31, 18);
    const auto heavy = scenario(start, "R 12:00, 17x(6x(W 9:00, R 15:00), R 24:00)");
    const auto listed = [](NightOptions& o) { o.driverListed = true; };
    NationalNightResult r = runNational(heavy, company("DE", listed));
    ASSERT_FALSE(r.violations.empty());
    for (const Violation& v : r.violations) {
        EXPECT_EQ(v.rule, "de.arbzg.night_worker.daily_average");
        EXPECT_EQ(v.valNumber, 32400);
        EXPECT_EQ(v.limNumber, 28800);
        EXPECT_EQ(v.severity, minor);
        EXPECT_EQ(v.severitySource, OWN);
    }
    // An agreed limit replaces the average: only work above the agreed limit is reported.
    r = runNational(heavy, company("DE", [](NightOptions& o) {
                        o.driverListed = true;
                        o.agreedLimit = 32400;
                    }));
    EXPECT_TRUE(r.violations.empty());
    r = runNational(heavy, company("DE", [](NightOptions& o) {
                        o.driverListed = true;
                        o.agreedLimit = 30000;
                    }));
    ASSERT_FALSE(r.violations.empty());
    EXPECT_EQ(r.violations.front().rule, "de.arbzg.night_worker.daily_cap");
    EXPECT_EQ(r.violations.front().limNumber, 30000);

    // Nine hours on five days of a week stay within eight hours per working day.
    const auto fiveDays = scenario(start, "R 12:00, 17x(5x(W 9:00, R 15:00), R 48:00)");
    r = runNational(fiveDays, company("DE", listed));
    EXPECT_TRUE(r.violations.empty());
    EXPECT_TRUE(r.notCheckable.empty());

    // Two weeks of data inside a month: neither the month nor any four weeks are fully
    // recorded, so the average cannot be judged.
    const auto shortData =
        scenario(utc(2024, 3, 4, 6), "R 12:00, 2x(6x(W 9:00, R 15:00), R 24:00)");
    r = runNational(shortData, company("DE", listed));
    EXPECT_TRUE(r.violations.empty());
    ASSERT_FALSE(r.notCheckable.empty());
    EXPECT_EQ(r.notCheckable.front().ruleId, "de.arbzg.night_worker");
    EXPECT_EQ(r.notCheckable.front().reason, "average_period_incomplete");
    EXPECT_EQ(r.notCheckable.front().val, 32400);
}

TEST(NightWorkNational, GermanNightWorkerByTheCount) {
    // Every day 10:30 of work from 21:30 German time, seven hours of it at night. The 48th
    // night of the year ends on 18 February 06:00; from the next window on the driver counts
    // as a night worker.
    const auto spans = scenario(utc(2024, 1, 1, 8, 30), "R 12:00, 60x(W 10:30, R 13:30)");
    const NationalNightResult r = runNational(spans, company("DE"));
    ASSERT_EQ(r.violations.size(), 12u);
    EXPECT_EQ(describeAll({r.violations.front()}, utc(2024, 2, 18, 20, 30)),
              (Lines{"de.arbzg.night_worker.daily_cap 10:30:00/10:00:00 [+0:00:00,+10:30:00) "
                     "@+10:30:00 MI/OWN"}));
    EXPECT_EQ(r.germanYears, (std::vector<NightWorkerYear>{{2024, 60, utc(2024, 2, 18, 5)}}));
    EXPECT_FALSE(r.driverListed);

    // The count starts again each calendar year: 31 nights in December and 31 in January.
    const auto winter = scenario(utc(2023, 12, 1, 8, 30), "R 12:00, 62x(W 10:30, R 13:30)");
    const NationalNightResult w = runNational(winter, company("DE"));
    EXPECT_TRUE(w.violations.empty());
    EXPECT_EQ(w.germanYears, (std::vector<NightWorkerYear>{{2023, 31, 0}, {2024, 31, 0}}));
}

TEST(NightWorkNational, EmptyDataAndHelpers) {
    const NationalNightResult r = runNational({}, company("DE"));
    EXPECT_TRUE(r.violations.empty());
    EXPECT_TRUE(r.germanYears.empty());

    const auto spans = scenario(utc(2024, 1, 1), "W 1:00, D 1:00, A 1:00, B 1:00, W 1:00");
    std::int64_t total = 5;
    addWorkSeconds(spans, utc(2024, 1, 1, 0, 30), utc(2024, 1, 1, 4, 30), total);
    EXPECT_EQ(total, 5 + 1800 + 3600 + 1800);

    const NationalNightRule& de = nationalNightRuleCatalogue()[9];
    const Violation v = makeNationalNightViolation(de, ".daily_cap", 46800, 36000, 10, 20);
    EXPECT_EQ(v.rule, "de.arbzg.night_worker.daily_cap");
    EXPECT_EQ(v.family, "de.arbzg.night_worker");
    EXPECT_EQ(v.instrument, "Arbeitszeitgesetz (ArbZG)");
    EXPECT_EQ(v.severity, verySerious);
    EXPECT_EQ(v.when, 20);
    EXPECT_EQ(makeNationalNightViolation(de, ".daily_cap", 46799, 36000, 10, 20).severity, serious);
    EXPECT_EQ(makeNationalNightViolation(de, ".daily_cap", 39599, 36000, 10, 20).severitySource,
              OWN);
}

}  // namespace
}  // namespace ddd::report
