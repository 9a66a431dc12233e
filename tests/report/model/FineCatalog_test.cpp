/*
 * Checks how findings are priced into fines, from the catalogue through the estimate to the amount
 * text. The pricing tests take a fresh fineCatalogue(), some change it with applyFineRates(), and
 * estimateFines() turns a list of violations into one row per violation plus totals and a count of
 * unpriced rows. The expected amounts are literal numbers, so a change to a default rate, step or
 * tier has to be made here as well.
 */
#include "ddd/report/model/FineCatalog.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ddd/report/rules/RuleReferences.h"
#include "tests/support/JsonRead.h"

namespace {

using namespace ddd::report;

// Pricing goes by family, so the rule gets a suffix that keeps the two apart: a lookup by rule
// would find no entry. With direction min the overrun is the amount by which value falls short of
// limit.
Violation finding(const RuleReference& ref, std::int64_t value, std::int64_t limit,
                  std::int32_t direction = LimitDirection::max) {
    Violation v;
    v.rule = ref.family + ".x";
    v.family = ref.family;
    v.valNumber = value;
    v.limNumber = limit;
    v.direction = direction;
    v.severity = serious;
    return v;
}

TEST(FineCatalog, EstimatesStepsTiersAndUndertakingThreshold) {
    struct Case {
        Violation v;
        bool priced;
        std::int64_t driver;
        std::int64_t undertaking;
    };
    const std::int64_t tenHours = 36000;
    // A begun step counts in full. 3601 s over at 1800 s a step makes 3 steps, so 3 * 30 = 90 for
    // the driver and three times that, 270, for the undertaking. 7201 s over makes 5 steps: the 4
    // within two hours at 30 and the fifth at 60 give 180. A driver amount of 30 leaves the
    // undertaking at 0.
    const Case cases[] = {
        {finding(refs::euDailyDriving, tenHours + 1, tenHours), true, 30, 0},
        {finding(refs::euDailyDriving, tenHours + 3601, tenHours), true, 90, 270},
        {finding(refs::euDailyDriving, tenHours + 7201, tenHours), true, 180, 540},
        {finding(refs::euBreaks, 18000, 16200), true, 90, 270},
        {finding(refs::euDailyRest, 8 * 3600, 9 * 3600, LimitDirection::min), true, 30, 0},
        {finding(refs::euDailyRest, 8 * 3600, 11 * 3600, LimitDirection::min), true, 90, 270},
        {finding(refs::euWeeklyRestStart, 600000, 518400), false, 0, 0},
        {finding(refs::euWeeklyWorkingTime, 70 * 3600, 60 * 3600), false, 0, 0},
        {finding(refs::chArv1DrivingDaily, 11 * 3600, 9 * 3600), false, 0, 0},
        {finding(refs::euDailyDriving, tenHours, tenHours), false, 0, 0},
    };
    for (const Case& c : cases) {
        const FineEstimate e = estimateFines({c.v}, fineCatalogue());
        ASSERT_EQ(e.rows.size(), 1u);
        EXPECT_EQ(e.rows[0].priced, c.priced) << c.v.family << " " << c.v.valNumber;
        EXPECT_EQ(e.rows[0].driver, c.driver) << c.v.family << " " << c.v.valNumber;
        EXPECT_EQ(e.rows[0].undertaking, c.undertaking) << c.v.family << " " << c.v.valNumber;
        // A finding without a price keeps its row, with both amounts at 0, and is counted here
        // instead of being dropped.
        EXPECT_EQ(e.unpriced, c.priced ? 0u : 1u);
        EXPECT_EQ(e.rows[0].rule, c.v.rule);
        EXPECT_EQ(e.rows[0].severity, serious);
    }
    // The family has rates, but a number of occurrences is no duration that could be divided into
    // steps.
    Violation counted = finding(refs::euDailyDriving, 5, 2);
    counted.unit = ValueUnit::count;
    EXPECT_FALSE(estimateFines({counted}, fineCatalogue()).rows[0].priced);

    const FineEstimate none = estimateFines({}, fineCatalogue());
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.driverTotal, 0);
    EXPECT_EQ(none.unpriced, 0u);

    // The unpriced finding in the middle adds nothing and does not end the sum: 90 + 0 + 90 for
    // the driver, 270 + 0 + 270 for the undertaking.
    const FineEstimate two = estimateFines({cases[1].v, cases[6].v, cases[3].v}, fineCatalogue());
    EXPECT_EQ(two.driverTotal, 180);
    EXPECT_EQ(two.undertakingTotal, 540);
    EXPECT_EQ(two.unpriced, 1u);
}

TEST(FineCatalog, UserRatesAreParsedLikeStollAndNeverOverflow) {
    struct Case {
        const char* rates;
        std::int64_t r1;
        std::int64_t r2;
        bool priced;
    };
    // Entries are separated by | and the last one for a family wins. Numbers may have leading
    // blanks and trailing text, but the id must match exactly. A negative, missing, unreadable or
    // too large rate discards the whole entry and leaves 30 and 60, while 0,0 is accepted and
    // makes the family unpriced.
    const Case cases[] = {
        {"eu.561.daily_driving,45,135", 45, 135, true},
        {"eu.561.daily_driving,0,0", 0, 0, false},
        {"eu.561.daily_driving,-5,10", 30, 60, true},
        {"eu.561.daily_driving,abc,10", 30, 60, true},
        {"eu.561.daily_driving,45", 30, 60, true},
        {"eu.561.daily_driving,", 30, 60, true},
        {"eu.561.unknown,45,135", 30, 60, true},
        {" eu.561.daily_driving,45,135", 30, 60, true},
        {"eu.561.daily_driving, 45,12x", 45, 12, true},
        {"eu.561.daily_driving,99999999999999999999,1", 30, 60, true},
        {"||eu.561.daily_driving,1,2|eu.561.daily_driving,3,4|", 3, 4, true},
        {"", 30, 60, true},
    };
    for (const Case& c : cases) {
        // applyFineRates() changes its argument, so each case needs its own catalogue.
        FineCatalogue catalogue = fineCatalogue();
        applyFineRates(catalogue, c.rates);
        const FineRule& rule = catalogue.rules.at("eu.561.daily_driving");
        EXPECT_EQ(rule.r1, c.r1) << c.rates;
        EXPECT_EQ(rule.r2, c.r2) << c.rates;
        EXPECT_EQ(rule.priced, c.priced) << c.rates;
        EXPECT_EQ(rule.step, 1800) << c.rates;
        // An unknown id must not add a rule.
        EXPECT_EQ(catalogue.rules.size(), 7u);
    }
    FineCatalogue weekly = fineCatalogue();
    applyFineRates(weekly, "eu.561.weekly_driving,10,20");
    EXPECT_TRUE(weekly.rules.at("eu.561.weekly_driving").priced);

    // Huge user rates saturate instead of wrapping to negative amounts.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    FineCatalogue huge = fineCatalogue();
    applyFineRates(huge, "eu.561.daily_driving," + std::to_string(big) + "," + std::to_string(big));
    // 9000 s over makes 5 steps and so reaches both tiers; the row saturates first, then the total
    // of two such rows.
    const Violation v = finding(refs::euDailyDriving, 36000 + 9000, 36000);
    const FineEstimate e = estimateFines({v, v}, huge);
    EXPECT_EQ(e.rows[0].driver, big);
    EXPECT_EQ(e.rows[0].undertaking, big);
    EXPECT_EQ(e.driverTotal, big);
    // Here limit - value itself leaves the 64-bit range, so the overrun must be limited before it
    // is divided into steps.
    Violation extreme = finding(refs::euDailyDriving, big, -big);
    EXPECT_GT(estimateFines({extreme}, fineCatalogue()).rows[0].driver, 0);
}

TEST(FineCatalog, DefaultsReplyListsSevenOffencesInOrder) {
    const std::string json = fineDefaultsJson();
    // Compared as raw text because the parsed form would not show the order of the members.
    EXPECT_NE(json.find("\"factor\":3,\"offences\":[{\"id\":\"eu.561.daily_driving\",\"label\":"
                        "\"Tägliche Lenkzeit (Art. 6 Abs. 1)\",\"step\":\"je angef. 30 Min · "
                        "bis 2 h / darüber\",\"r1\":30,\"r2\":60}"),
              std::string::npos);
    const auto parsed = ddd::testing::parseJson(json);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["caveat"].text, fineDisclaimer());
    EXPECT_NE((*parsed)["caveat"].text.find("„nicht schätzbar“"), std::string::npos);
    const auto& offences = (*parsed)["offences"];
    ASSERT_EQ(offences.size(), 7u);
    const char* ids[] = {"eu.561.daily_driving",     "eu.561.weekly_driving",
                         "eu.561.fortnight_driving", "eu.561.breaks",
                         "eu.561.daily_rest",        "eu.561.weekly_rest_start",
                         "eu.561.weekly_rest_length"};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(offences[i]["id"].text, ids[i]);
    EXPECT_EQ(offences[1]["r1"].number, 0);
    EXPECT_EQ(offences[6]["r2"].number, 0);
    EXPECT_EQ(offences[3]["step"].text, "je angef. 15 Min · bis 15 Min / darüber");
}

TEST(FineCatalog, EuroAmountGroupsThousands) {
    EXPECT_EQ(formatEuroAmount(0), "0 €");
    EXPECT_EQ(formatEuroAmount(100), "100 €");
    EXPECT_EQ(formatEuroAmount(999), "999 €");
    EXPECT_EQ(formatEuroAmount(1000), "1.000 €");
    EXPECT_EQ(formatEuroAmount(1234), "1.234 €");
    EXPECT_EQ(formatEuroAmount(-5), "-5 €");
    EXPECT_EQ(formatEuroAmount(-1234567), "-1.234.567 €");
    // The smallest value has no positive counterpart in 64 bits, so dropping the sign by plain
    // negation would overflow.
    EXPECT_EQ(formatEuroAmount(std::numeric_limits<std::int64_t>::min()),
              "-9.223.372.036.854.775.808 €");
}

}  // namespace
