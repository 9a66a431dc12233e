/*
 * Checks the JSON object for the night work rule that applies in a span of time. written() runs
 * the writer and parses the text back, so the tests can look at single values and at the key
 * order. The basis decides the content: both frame cases carry the directive's id, while the
 * German night worker takes id, texts and thresholds from the catalogue row.
 */
#include "ddd/report/json/NightWorkJson.h"

#include <gtest/gtest.h>

#include "ddd/common/PageSentences.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;

// A text that does not parse fails the test with the raw output and gives back an empty value, so
// the caller's lookups still have something to read.
ddd::testing::JsonValue written(const NightRuleSelection& rule, bool view = false) {
    JsonWriter w;
    writeNightRuleJson(w, rule, view);
    auto parsed = ddd::testing::parseJson(w.output());
    EXPECT_TRUE(parsed.has_value()) << w.output();
    return parsed ? std::move(*parsed) : ddd::testing::JsonValue{};
}

// Times are in seconds: the trigger of 7200 is written as 02:00 and the average of 28800 as 08:00.
NationalNightRule row() {
    NationalNightRule r;
    r.ruleId = "de.arbzg.night";
    r.instrument = "ArbZG";
    r.article = "§ 6";
    r.url = "";
    r.note = "Note text";
    r.trigger = 7200;
    r.average = 28800;
    r.statusNights = 48;
    return r;
}

TEST(NightWorkJson, FrameRuleWithOpenBoundsAndTheDirectiveTexts) {
    NightRuleSelection frame;
    frame.basis = NightRuleBasis::frame;
    // Window bounds are minutes of the day: 1320 / 60 = 22, so 22:00, and 360 / 60 = 6, so 06:00.
    frame.parameters.windowStart = 1320;
    frame.parameters.windowEnd = 360;
    // A negative trigger means that every period counts: the trigger text is empty and everyPeriod
    // is true.
    frame.parameters.trigger = -1;
    const auto j = written(frame, true);
    const std::vector<std::string> keys = {"from",           "to",         "basis",
                                           "ruleId",         "instrument", "article",
                                           "label",
                                           "windowStart",    "windowEnd",  "zoneStandardHours",
                                           "zoneSummerTime", "limit",      "trigger",
                                           "everyPeriod",    "measure"};
    EXPECT_EQ(j.keys, keys);
    EXPECT_EQ(j["from"].text, "");
    EXPECT_EQ(j["basis"].text, "frame");
    EXPECT_EQ(j["ruleId"].text, "eu.2002_15.night_work");
    EXPECT_EQ(j["instrument"].text, "Directive 2002/15/EC");
    EXPECT_EQ(j["article"].text, "Art. 7");
    EXPECT_EQ(j["label"].text, ddd::sentence::kNightDirective);
    EXPECT_EQ(j["windowStart"].text, "22:00");
    EXPECT_EQ(j["windowEnd"].text, "06:00");
    EXPECT_EQ(j["limit"].text, "10:00");
    EXPECT_EQ(j["trigger"].text, "");
    EXPECT_TRUE(j["everyPeriod"].boolean);
    EXPECT_EQ(j["measure"].text, "between_rests");

    // Two bounds of 0 mean no window, so both texts are empty and not 00:00. A trigger of 0
    // differs from -1: everyPeriod is now false.
    frame.parameters.windowStart = frame.parameters.windowEnd = 0;
    frame.parameters.trigger = 0;
    frame.to = utc(2024, 12, 31, 23);  // 01.01.2025 00:00 in the rule's zone
    frame.from = utc(2024, 1, 1);
    const auto bounded = written(frame, true);
    EXPECT_EQ(bounded["to"].text, "01.01.2025");
    EXPECT_EQ(bounded["from"].text, "01.01.2024");
    EXPECT_EQ(bounded["fromUtc"].number, utc(2024, 1, 1));
    EXPECT_EQ(bounded.keys[2], "fromUtc");
    EXPECT_EQ(bounded["windowStart"].text, "");
    EXPECT_EQ(bounded["windowEnd"].text, "");
    EXPECT_FALSE(bounded["everyPeriod"].boolean);
    EXPECT_TRUE(written(frame)["fromUtc"].isNull());
}

TEST(NightWorkJson, CatalogueRowsGermanNightWorkerAndAgreements) {
    // The selections keep the address of this row, so it has to outlive them.
    const NationalNightRule r = row();
    NightRuleSelection listed;
    // The row is attached but does not supply the id, and its url and note are not written.
    listed.basis = NightRuleBasis::frameListedDriver;
    listed.rule = &r;
    const auto frameListed = written(listed);
    EXPECT_EQ(frameListed["ruleId"].text, "eu.2002_15.night_work");
    EXPECT_TRUE(frameListed["url"].isNull());
    EXPECT_TRUE(frameListed["note"].isNull());

    NightRuleSelection worker;
    worker.basis = NightRuleBasis::germanNightWorker;
    worker.rule = &r;
    // This value must not show up: for this basis nightWorkOver comes from the row's trigger, and
    // trigger and everyPeriod are left out.
    worker.parameters.trigger = 5;
    worker.parameters.smallNight = 3600;
    worker.parameters.smallNightPerWeek = 2;
    worker.agreedWindowApplied = true;
    worker.agreedLimitApplied = true;
    const auto j = written(worker);
    EXPECT_EQ(j["basis"].text, "german_night_worker");
    EXPECT_EQ(j["ruleId"].text, "de.arbzg.night");
    EXPECT_EQ(j["label"].text, "ArbZG § 6");  // a national rule in its own words
    EXPECT_EQ(j["url"].text, "");
    EXPECT_EQ(j["nightWorkOver"].text, "02:00");
    EXPECT_EQ(j["average"].text, "08:00");
    EXPECT_EQ(j["statusNights"].number, 48);
    EXPECT_TRUE(j["trigger"].isNull());
    EXPECT_TRUE(j["everyPeriod"].isNull());
    EXPECT_EQ(j["smallNight"].text, "01:00");
    EXPECT_EQ(j["smallNightPerWeek"].number, 2);
    // Each agreed flag adds one word, window before limit.
    ASSERT_EQ(j["agreed"].size(), 2u);
    EXPECT_EQ(j["agreed"][0].text, "window");
    EXPECT_EQ(j["agreed"][1].text, "limit");
    EXPECT_EQ(j["note"].text, "Note text");
    EXPECT_EQ(j.keys.back(), "note");
}

}  // namespace
