/*
 * Checks the figures that VehicleModel works out from its own lists: the distance driven, the
 * number and minutes of drives without a card, and the distance of the gap a drive points to. The
 * models are filled by hand with just the fields a figure needs, so no download is parsed and no
 * display zone is set.
 */
#include "ddd/vehicle/VehicleModel.h"

#include <gtest/gtest.h>

namespace ddd::vehicle {
namespace {

// Turns each optional into the model's pair of flag and value. A missing reading is stored as 0
// with its flag off, so code that ignores the flag would show up as a wrong distance.
OdometerDay row(std::optional<std::uint32_t> firstCard, std::optional<std::uint32_t> start,
                std::optional<std::uint32_t> end, std::optional<std::uint32_t> lastCard) {
    OdometerDay r;
    r.firstCardOdoKnown = firstCard.has_value();
    r.firstCardOdo = firstCard.value_or(0);
    r.startKnown = start.has_value();
    r.start = start.value_or(0);
    r.endKnown = end.has_value();
    r.end = end.value_or(0);
    r.lastCardOdoKnown = lastCard.has_value();
    r.lastCardOdo = lastCard.value_or(0);
    return r;
}

TEST(VehicleModel, AnEmptyModelHasNoFigures) {
    const VehicleModel m;
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.drivenKm(), 0);
    EXPECT_EQ(m.noCardSessions(), 0);
    EXPECT_EQ(m.noCardMinutes(), 0);
}

TEST(VehicleModel, DrivenKmFromTheFirstToTheLastReading) {
    constexpr auto none = std::nullopt;
    struct Case {
        const char* name;
        std::vector<OdometerDay> rows;
        std::int64_t km;
    };
    // The late card reading outranks the start of its row: 1600 - 900 = 700 with it, 1500 - 900 =
    // 600 without. In the falling case the earlier end of 950 does not matter, only 800 - 900 =
    // -100.
    const Case cases[] = {
        {"start of the first row to end of the last",
         {row(none, 1000, none, none), row(none, none, none, none), row(none, none, 1500, none)},
         500},
        {"first card reading and end of one row", {row(1000, none, 1200, none)}, 200},
        {"late card reading counts after the start",
         {row(none, 900, none, none), row(none, 1500, none, 1600)},
         700},
        {"start is the last reading without the late card reading",
         {row(none, 900, none, none), row(none, 1500, none, none)},
         600},
        {"a lower last reading is negative",
         {row(none, 900, 950, none), row(none, 800, none, none)},
         -100},
        {"no readings", {row(none, none, none, none)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleModel m;
        m.odometerDays = c.rows;
        EXPECT_EQ(m.drivenKm(), c.km);
    }
}

TEST(VehicleModel, NoCardFiguresCountOnlyDrivesWithoutACard) {
    VehicleModel m;
    m.cardlessGaps = {{.begin = 0, .end = 10, .kmKnown = true, .km = 80}, {.kmKnown = false}};
    // 119 and 61 seconds are cut to one whole minute each before adding; together they would be
    // 180 seconds, or 3 minutes.
    m.noCardDrives = {{.kind = 0, .from = 1000, .to = 1119, .gapIndex = 0},
                      {.kind = 0, .from = 2000, .to = 2061, .gapIndex = 1},
                      {.kind = 1, .from = 3000, .to = 9000, .gapIndex = -1},
                      {.kind = 2, .from = 4000, .to = 9000, .gapIndex = 7}};
    EXPECT_EQ(m.noCardSessions(), 2);
    EXPECT_EQ(m.noCardMinutes(), 2);  // 1 + 1, not 3

    std::uint32_t km = 5;
    EXPECT_TRUE(m.gapKm(m.noCardDrives[0], km));
    EXPECT_EQ(km, 80u);
    // The first call wrote 80, so the marker is set again. It is checked once after the three
    // refused calls, which must leave it untouched.
    km = 5;
    EXPECT_FALSE(m.gapKm(m.noCardDrives[1], km));  // gap without known km
    EXPECT_FALSE(m.gapKm(m.noCardDrives[2], km));  // no gap
    EXPECT_FALSE(m.gapKm(m.noCardDrives[3], km));  // index outside the list
    EXPECT_EQ(km, 5u);
}

}  // namespace
}  // namespace ddd::vehicle
