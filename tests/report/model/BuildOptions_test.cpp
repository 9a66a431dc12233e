/*
 * Checks how rule set words are parsed, which night windows are accepted, and how periods, rule
 * sets and month keys become text. The night window is shared state: a value once set is what
 * nightWindow returns afterwards, so the test that changes it also puts it back.
 */
#include "ddd/report/model/BuildOptions.h"

#include <gtest/gtest.h>

#include "ddd/report/text/PeriodTexts.h"

namespace ddd::report {
namespace {

// Letter case is ignored, but the whole word must match: a space at either end or a hyphen for the
// underscore gives no value.
TEST(BuildOptions, RuleSetWords) {
    EXPECT_EQ(parseRuleSet("eu"), RuleSet::eu);
    EXPECT_EQ(parseRuleSet("Eu"), RuleSet::eu);
    EXPECT_EQ(parseRuleSet("CH_ARV2"), RuleSet::arv2);
    EXPECT_EQ(parseRuleSet("ch_arv1"), RuleSet::arv1);
    for (const char* word : {" eu", "eu ", "ch_arv3", "", "ch-arv1"}) {
        EXPECT_FALSE(parseRuleSet(word).has_value()) << word;
    }
}

TEST(BuildOptions, NightWindowKeepsInvalidValuesOut) {
    EXPECT_EQ(nightWindow(), std::make_pair(std::int64_t{79200}, std::int64_t{21600}));
    // Each of these pairs has one bound outside 0 to 86399 seconds, and the whole pair is dropped,
    // so the earlier window stays.
    setNightWindow({86400, 0});
    setNightWindow({0, 86400});
    setNightWindow({-1, 0});
    EXPECT_EQ(nightWindow(), std::make_pair(std::int64_t{79200}, std::int64_t{21600}));
    setNightWindow({0, 0});
    EXPECT_EQ(nightWindow(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    setNightWindow({79200, 21600});
    const AnalysisParameters p = defaultAnalysisParameters();
    EXPECT_EQ(p.drivingLevel3Excess, 0.1);
    EXPECT_EQ(p.shiftExtendedWindowSeconds, 61200);
}

// The end of a period is exclusive: april1 is local midnight of 1 April, so the last day shown is
// 31.03.
TEST(PeriodTexts, RangesAndRuleSets) {
    // Display clock: one hour east of UTC with summer time until something sets another.
    const std::int64_t march1 = 1709247600;  // 2024-03-01 00:00 local
    const std::int64_t april1 = 1711922400;  // 2024-04-01 00:00 local (summer time)
    EXPECT_EQ(formatPeriodRange({march1, april1}), "01.03. bis 31.03.2024");
    EXPECT_EQ(formatPeriodRange({1702594800, 1705273200}), "15.12.2023 bis 14.01.2024");
    EXPECT_EQ(formatPeriodRange({march1, march1 + 86400}), "01.03.2024");
    EXPECT_EQ(describePeriod({march1, march1 + 86400}), "Tag 01.03.2024");
    EXPECT_EQ(describePeriod({march1, march1}), "");
    EXPECT_EQ(ruleSetLabel(RuleSet::eu), "VO (EG) 561/2006");
    EXPECT_EQ(ruleSetLabel(static_cast<RuleSet>(7)), "VO (EG) 561/2006");
    EXPECT_EQ(ruleSetTitle(RuleSet::eu), "VO (EG) 561/2006 und RL 2002/15/EG");
    EXPECT_EQ(ruleSetLongLabel(RuleSet::arv2), "ARV 2 (Schweiz)");
    EXPECT_TRUE(ruleSetScope(RuleSet::eu).empty());
    EXPECT_EQ(ruleSetScope(RuleSet::arv1).rfind("Geprüft nach ARV 1:", 0), 0u);
}

TEST(PeriodTexts, MonthKeysOfVehicleUsesAndEvents) {
    ReportModel model;
    VehicleUse use;
    use.registrationNumber = "X";
    use.firstUse = 1706572800;  // 2024-01-30
    use.lastUse = 1712016000;   // 2024-04-02
    model.vehicleUses = {use};
    CardEventRecord none;
    none.beginTime = 0;
    none.endTime = 4294967295;
    model.mergedCardData.events = {none};
    // The use touches only January and April, the months between are filled in, and the event
    // times 0 and 4294967295 add no keys.
    EXPECT_EQ(listMonthKeys(model),
              (std::vector<std::string>{"2024/01", "2024/02", "2024/03", "2024/04"}));
    EXPECT_TRUE(shiftMonthKeys(model).empty());
}

}  // namespace
}  // namespace ddd::report
