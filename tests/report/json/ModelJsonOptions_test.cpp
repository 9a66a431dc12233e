/*
 * Checks how user settings become the options for the model JSON, and which card events are picked
 * as hints for a finding. The first part compares makeModelJsonOptions with fines off and on and
 * with different clock zones. The second gives collectEventsInPeriod a fixed list of events around
 * one window and expects the hits in list order, events before faults.
 */
#include "ddd/report/json/ModelJsonOptions.h"

#include <gtest/gtest.h>

#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::CardEventRecord;
using ddd::testing::utc;

TEST(ModelJsonOptions, ClockAndFinesFromTheSettings) {
    ddd::tz::ClockSetting standard;  // one hour with summer time
    standard.utc = true;
    standard.country = "DE";
    standard.region = 1;
    const ModelJsonOptions off = makeModelJsonOptions(standard, false, "eu.561.breaks,1,2", "x");
    // utc, country and region alone do not set a clock; the three zones in the loop below do.
    EXPECT_FALSE(off.clock.has_value());
    EXPECT_FALSE(off.showFines);
    // With fines off the rate text is not taken over, so there are no rules although it names one.
    EXPECT_TRUE(off.catalogue.rules.empty());
    EXPECT_EQ(off.catalogue.factor, 3);
    EXPECT_EQ(off.caveat, "x");
    EXPECT_TRUE(off.includeActivities);
    EXPECT_TRUE(off.includeVehicleUses);
    EXPECT_TRUE(off.includeDeviceHints);
    EXPECT_FALSE(off.pretty);
    EXPECT_FALSE(off.view.has_value());

    for (const ddd::tz::Zone zone :
         {ddd::tz::Zone{2, true}, ddd::tz::Zone{1, false}, ddd::tz::Zone{0, false}}) {
        ddd::tz::ClockSetting other;
        other.zone = zone;
        const auto options = makeModelJsonOptions(other, false, "", "");
        ASSERT_TRUE(options.clock.has_value());
        EXPECT_EQ(*options.clock, other);
    }

    const ModelJsonOptions on =
        makeModelJsonOptions(standard, true, "eu.561.daily_driving,45,135|eu.561.breaks,0,0", "");
    EXPECT_TRUE(on.showFines);
    // The text names two rules but seven come back: user rates replace single entries of the
    // built-in catalogue. Rates of 0,0 leave a rule in place as unpriced.
    EXPECT_EQ(on.catalogue.rules.size(), 7u);
    EXPECT_EQ(on.catalogue.rules.at("eu.561.daily_driving").r1, 45);
    EXPECT_EQ(on.catalogue.rules.at("eu.561.daily_driving").r2, 135);
    EXPECT_FALSE(on.catalogue.rules.at("eu.561.breaks").priced);
    EXPECT_EQ(makeModelJsonOptions(standard, true, "", "").catalogue, fineCatalogue());
}

CardEventRecord event(std::uint8_t type, std::int64_t begin, std::int64_t end) {
    CardEventRecord r;
    r.eventType = type;
    r.beginTime = begin;
    r.endTime = end;
    r.vehicle.number = "B-X 1";
    return r;
}

TEST(ModelJsonOptions, DeviceEventsOfAFindingsPeriod) {
    const std::int64_t beg = utc(2024, 5, 6, 8);
    const std::int64_t end = utc(2024, 5, 6, 18);
    Violation v;
    v.periodBeg = beg;
    v.periodEnd = end;
    v.when = end;
    const std::vector<CardEventRecord> events = {
        event(0x08, end + 1, end + 100),      // starts after the window
        event(0x08, beg - 100, beg),          // ends at the window's start
        event(0x08, beg - 100, 4294967295),   // open, begins before: not selected
        event(0x09, beg + 10, 0),             // open, begins inside
        event(0x07, beg + 10, beg + 20),      // over speeding: never
        event(0x40, beg + 10, beg + 20),      // card fault: never
        event(0x0A, 0, beg + 20),             // no begin
        event(0x3F, beg - 1000, end + 1000),  // covers the window
    };
    // Touching counts as inside: this fault lies exactly on the window's end, and the first hint
    // ends exactly on its start.
    const std::vector<CardEventRecord> faults = {event(0x31, end, end)};
    const auto hints = collectEventsInPeriod(events, faults, v);
    ASSERT_EQ(hints.size(), 4u);
    EXPECT_EQ(hints[0], (DeviceHint{0x08, beg - 100, beg, "B-X 1"}));
    EXPECT_EQ(hints[1], (DeviceHint{0x09, beg + 10, 0, "B-X 1"}));
    EXPECT_EQ(hints[2].type, 0x3F);
    EXPECT_EQ(hints[3].type, 0x31);

    // A finding without period and time matches nothing, not even the long 0x3F event.
    Violation none;
    EXPECT_TRUE(collectEventsInPeriod(events, faults, none).empty());
    // A period begin after its end: only the time counts.
    Violation reversed;
    reversed.periodBeg = end;
    reversed.periodEnd = beg;
    reversed.when = beg + 10;
    // At beg + 10 the open 0x09 event has just begun and 0x3F is running, but the 0x08 event that
    // ended at beg is over.
    const auto atTime = collectEventsInPeriod(events, {}, reversed);
    ASSERT_EQ(atTime.size(), 2u);
    EXPECT_EQ(atTime[0].type, 0x09);
    EXPECT_EQ(atTime[1].type, 0x3F);
}

}  // namespace
