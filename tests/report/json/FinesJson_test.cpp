/*
 * Checks when the fines block is written at all, what its totals and rows hold and in which order
 * the row keys come. Each case goes through write(), which puts the block into an object of its
 * own; the result is compared as text or parsed back. driving() supplies a violation that has a
 * price, while the weekly rest one has none and shows the fallbacks.
 */
#include "ddd/report/json/FinesJson.h"

#include <gtest/gtest.h>

#include "ddd/report/rules/RuleReferences.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;

// writeFinesJson adds a member to an object that is already open, or nothing, so a result of {}
// means that the block was left out.
std::string write(const std::vector<Violation>& violations, std::int32_t ruleSet,
                  const ModelJsonOptions& options) {
    JsonWriter w;
    w.beginObject();
    writeFinesJson(w, violations, ruleSet, options);
    w.endObject();
    return w.output();
}

// The limit is 10 hours (36000 s) and excess is the overrun in seconds. Both period bounds are 0,
// which is why the row's periodBeg comes out as empty text.
Violation driving(std::int64_t excess) {
    Violation v =
        buildViolation(refs::euDailyDriving, "eu.561.daily_driving.over_10h", 36000 + excess, 36000,
                       LimitDirection::max, 0, 0, utc(2024, 2, 5, 17, 30));
    v.severity = serious;
    return v;
}

TEST(FinesJson, OnlyForEuWithFinesShown) {
    ModelJsonOptions options;
    EXPECT_EQ(write({driving(60)}, 0, options), "{}");
    options.showFines = true;
    EXPECT_EQ(write({driving(60)}, 1, options), "{}");
    EXPECT_EQ(write({driving(60)}, 2, options), "{}");

    // showFines is still true here, so an empty list gives the block with zero totals, and a
    // caveat of blanks is kept as it is.
    options.caveat = "   ";
    EXPECT_EQ(write({}, 0, options),
              "{\"bussgeld\":{\"caveat\":\"   \",\"driverTotal\":0,\"undertakingTotal\":0,"
              "\"unpriced\":0,\"rows\":[]}}");
}

TEST(FinesJson, RowsPerViolationWithTheBuiltInOrUserCatalogue) {
    ModelJsonOptions options;
    options.showFines = true;
    Violation weekly = buildViolation(refs::euWeeklyRestStart, "eu.561.weekly_rest.start_late",
                                      600000, 518400, LimitDirection::max, utc(2024, 2, 1, 6),
                                      utc(2024, 2, 8, 20), utc(2024, 2, 7, 6));
    // Without an article the row shows the instrument in its article field.
    weekly.article = "";
    weekly.instrument = "Instrument text";
    const std::string json = write({driving(3601), weekly}, 0, options);
    const auto parsed = ddd::testing::parseJson(json);
    ASSERT_TRUE(parsed.has_value());
    const auto& b = (*parsed)["bussgeld"];
    EXPECT_EQ(b["caveat"].text, fineDisclaimer());
    EXPECT_EQ(b["driverTotal"].number, 90);
    EXPECT_EQ(b["undertakingTotal"].number, 270);
    EXPECT_EQ(b["unpriced"].number, 1);
    ASSERT_EQ(b["rows"].size(), 2u);
    const std::vector<std::string> keys = {"article", "severity",   "severitySource",
                                           "when",    "periodBeg",  "priced",
                                           "driver",  "undertaking"};
    EXPECT_EQ(b["rows"][0].keys, keys);
    EXPECT_EQ(b["rows"][0]["severity"].text, "SI");
    EXPECT_EQ(b["rows"][0]["periodBeg"].text, "");
    // 17:30 UTC is shown on the default clock, one hour ahead in February.
    EXPECT_EQ(b["rows"][0]["when"].text, "05.02.2024 · 18:30");
    EXPECT_TRUE(b["rows"][0]["priced"].boolean);
    EXPECT_EQ(b["rows"][1]["article"].text, "Instrument text");
    EXPECT_EQ(b["rows"][1]["severity"].text, "UNCLASSIFIED");
    EXPECT_FALSE(b["rows"][1]["priced"].boolean);
    EXPECT_EQ(b["rows"][1]["periodBeg"].text, "01.02.2024 · 07:00");

    // User rates; a view part adds the UTC time.
    options = makeModelJsonOptions({}, true, "eu.561.daily_driving,100,200", "");
    options.view = JsonViewPart{};
    const auto user = ddd::testing::parseJson(write({driving(3601)}, 0, options));
    // 300 is the sum of the two user rates, 100 and 200, for an overrun of one hour and one
    // second.
    EXPECT_EQ((*user)["bussgeld"]["driverTotal"].number, 300);
    EXPECT_EQ((*user)["bussgeld"]["rows"][0]["whenUtc"].number, utc(2024, 2, 5, 17, 30));
    EXPECT_EQ((*user)["bussgeld"]["rows"][0].keys[4], "whenUtc");
}

}  // namespace
