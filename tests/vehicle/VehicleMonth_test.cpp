/*
 * Checks how a model is cut down to one month. parseMonthKey turns a key such as 2024/03 into a
 * begin and an exclusive end, monthKeys lists the months that have data, and monthOf builds the
 * reduced model. Most of the data in springModel() lies around the night from 31 March to 1 April
 * 2024, where the UTC date and the display date differ by two hours of summer time, so entries on
 * the wrong side of the month's edge become visible.
 */
#include "ddd/vehicle/VehicleMonth.h"

#include <gtest/gtest.h>

#include "ddd/tz/Calendar.h"

namespace ddd::vehicle {
namespace {

// One hour ahead of UTC, with summer time on. The clocks change on 31 March 2024, so March begins
// at 23:00 UTC the evening before and April at 22:00 UTC.
constexpr tz::Zone kVehicleMonthCentralEurope{1, true};
constexpr std::int64_t kDay = 86400;

std::int64_t vehicleMonthUtc(int year, unsigned month, int day, int hour = 0, int minute = 0) {
    return daysFromCivil(year, month, day) * kDay + hour * 3600 + minute * 60;
}

// Runs each test in Central European time and restores the display zone afterwards.
class VehicleMonth : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = displayZone();
        setDisplayZone(kVehicleMonthCentralEurope);
    }
    void TearDown() override { setDisplayZone(saved_); }

  private:
    tz::Zone saved_;
};

TEST_F(VehicleMonth, KeysAndLabels) {
    // Covers months outside 1 to 12, a wrong separator, a year before 1970, wrong lengths and a
    // letter among the digits. The value 7 shows that a refused key leaves both outputs untouched.
    for (const char* bad : {"2024/13", "2024/00", "2024-03", "1969/12", "24/03", "", "2024/3",
                            "2024/03 ", "20a4/03"}) {
        std::int64_t begin = 7, end = 7;
        EXPECT_FALSE(parseMonthKey(bad, begin, end)) << bad;
        EXPECT_EQ(begin, 7);
        EXPECT_EQ(end, 7);
    }
    std::int64_t begin = 0, end = 0;
    ASSERT_TRUE(parseMonthKey("2024/12", begin, end));
    EXPECT_EQ(begin, vehicleMonthUtc(2024, 11, 30, 23));  // midnight in winter time
    EXPECT_EQ(end, vehicleMonthUtc(2024, 12, 31, 23));
    // The earliest month accepted. Its local midnight lies an hour before the UTC epoch, so a
    // negative begin is a valid result and no sign of failure.
    ASSERT_TRUE(parseMonthKey("1970/01", begin, end));
    EXPECT_EQ(begin, -3600);

    const std::int64_t lateMarch =
        vehicleMonthUtc(2024, 3, 31, 23, 30);  // 01:30 on 1 April, summer time
    // monthKey goes by the UTC date and displayMonthKey by the display clock, so the same instant
    // can belong to two different months.
    EXPECT_EQ(monthKey(lateMarch), "2024/03");
    EXPECT_EQ(displayMonthKey(lateMarch), "2024/04");
    EXPECT_EQ(monthKey(vehicleMonthUtc(2024, 12, 31, 23, 59)), "2024/12");
    EXPECT_EQ(monthKey(0), "1970/01");

    EXPECT_EQ(monthLabel("2024/03"), "03.2024");
    // The label only needs seven characters and does not check for digits: the last two come
    // first, then a point, then the first four, and the fifth is dropped.
    EXPECT_EQ(monthLabel("abcdefg"), "fg.abcd");
    EXPECT_EQ(monthLabel("2024/3"), "");
    EXPECT_EQ(monthLabel(""), "");
}

// A model over March and April 2024.
VehicleModel springModel() {
    VehicleModel m;
    m.ok = true;
    m.vin = "VIN";
    m.plate = "P 1";
    m.downloads = 2;
    m.newestDownload = vehicleMonthUtc(2024, 4, 10, 12);
    m.periodBegin = vehicleMonthUtc(2024, 3, 28);
    m.periodEnd = vehicleMonthUtc(2024, 4, 10, 12);
    m.hasOverspeedControl = true;
    m.overspeedCountSince = 3;
    m.cardlessGaps = {{.begin = vehicleMonthUtc(2024, 3, 31, 20),
                       .end = vehicleMonthUtc(2024, 4, 2),
                       .kmKnown = true,
                       .km = 40}};
    m.noCardDrives = {
        // 23:30 on 31 March to 00:30 on 1 April in the display clock.
        {.kind = 0,
         .from = vehicleMonthUtc(2024, 3, 31, 21, 30),
         .to = vehicleMonthUtc(2024, 3, 31, 22, 30),
         .gapIndex = 0},
        {.kind = 2,
         .from = vehicleMonthUtc(2024, 3, 31, 20),
         .to = vehicleMonthUtc(2024, 4, 2),
         .gapIndex = 0},
    };
    OdometerDay day28{.day = vehicleMonthUtc(2024, 3, 28), .complete = true};
    // A gap row stands for several days, here 30 March to 3 April. It goes to the month in which
    // it starts, with its full number of days.
    OdometerDay gap{.day = vehicleMonthUtc(2024, 3, 30), .gap = true, .days = 5, .complete = true};
    OdometerDay day4{.day = vehicleMonthUtc(2024, 4, 4), .complete = true};
    OdometerDay day31{.day = vehicleMonthUtc(2024, 3, 31), .complete = true};
    m.odometerDays = {day28, day31, day4};
    m.odometerDays.insert(m.odometerDays.begin() + 1, gap);  // not ordered; only kept by month
    m.daysDownloaded = 3;
    m.daysMissing = 5;
    // A ends before the period begins on 28 March, yet March keeps it because it touches the
    // month. B has no withdrawal time and counts as inserted up to the period's end, so it belongs
    // to both months.
    m.cardSessions = {
        {.holder = "A",
         .insertedAt = vehicleMonthUtc(2024, 3, 20),
         .withdrawnAt = vehicleMonthUtc(2024, 3, 21)},
        {.holder = "B", .insertedAt = vehicleMonthUtc(2024, 3, 29), .withdrawnAt = 0},
    };
    m.log = {{.kind = 0, .code = 1, .begin = vehicleMonthUtc(2024, 3, 31, 23, 30)}};
    m.speedDays = {{.day = vehicleMonthUtc(2024, 3, 31), .minutes = 5}};
    return m;
}

TEST_F(VehicleMonth, MonthKeysOfAModel) {
    // Comparing the whole vector also checks that the keys are ascending and without duplicates,
    // although the rows are not in order.
    const std::vector<std::string> expected{"2024/03", "2024/04"};
    EXPECT_EQ(monthKeys(springModel()), expected);
    // Sessions and gaps add no months.
    VehicleModel m;
    m.cardSessions = {{.insertedAt = vehicleMonthUtc(2023, 1, 5)}};
    m.cardlessGaps = {{.begin = vehicleMonthUtc(2023, 2, 1), .end = vehicleMonthUtc(2023, 2, 2)}};
    // A row marked as a gap adds no month either.
    m.odometerDays = {{.day = vehicleMonthUtc(2023, 7, 1), .gap = true}};
    EXPECT_TRUE(monthKeys(m).empty());
}

TEST_F(VehicleMonth, MarchView) {
    const VehicleModel model = springModel();
    const VehicleModel march = monthOf(model, "2024/03");
    EXPECT_EQ(march.monthKey, "2024/03");
    ASSERT_EQ(march.noCardDrives.size(), 2u);
    EXPECT_EQ(march.noCardDrives[0].from, vehicleMonthUtc(2024, 3, 31, 21, 30));
    EXPECT_EQ(march.noCardDrives[0].to, vehicleMonthUtc(2024, 3, 31, 22));  // 24:00 display time
    EXPECT_EQ(march.noCardDrives[1].kind, 2);                   // whole, in every month it reaches
    EXPECT_EQ(march.noCardDrives[1].to, vehicleMonthUtc(2024, 4, 2));
    EXPECT_EQ(march.cardlessGaps.size(), 1u);
    ASSERT_EQ(march.odometerDays.size(), 3u);
    // Two of the three rows are downloaded days; the third is the gap row, which adds its 5 days
    // to daysMissing instead.
    EXPECT_EQ(march.daysDownloaded, 2u);
    EXPECT_EQ(march.daysMissing, 5u);
    EXPECT_EQ(march.cardSessions.size(), 2u);
    EXPECT_TRUE(march.log.empty());  // 01:30 on 1 April in the display clock
    EXPECT_EQ(march.speedDays.size(), 1u);
    EXPECT_EQ(march.periodBegin, model.periodBegin);
    // The period is narrowed to the month: the begin stays at 28 March, as it is later than the
    // month's begin, and the end becomes the month's end.
    EXPECT_EQ(march.periodEnd, vehicleMonthUtc(2024, 3, 31, 22));
    EXPECT_EQ(march.vin, "VIN");
    EXPECT_EQ(march.downloads, 2);
    EXPECT_EQ(march.overspeedCountSince, 3u);
}

TEST_F(VehicleMonth, AprilView) {
    const VehicleModel april = monthOf(springModel(), "2024/04");
    ASSERT_EQ(april.noCardDrives.size(), 2u);
    EXPECT_EQ(april.noCardDrives[0].from, vehicleMonthUtc(2024, 3, 31, 22));
    EXPECT_EQ(april.noCardDrives[0].to, vehicleMonthUtc(2024, 3, 31, 22, 30));
    // gapKm looks up the gap by this index, so it must still fit the list of gaps after the cut.
    EXPECT_EQ(april.noCardDrives[0].gapIndex, 0);
    EXPECT_EQ(april.noCardDrives[1].kind, 2);  // the gap's distance, uncut, also here
    EXPECT_EQ(april.noCardDrives[1].from, vehicleMonthUtc(2024, 3, 31, 20));
    EXPECT_EQ(april.noCardDrives[1].to, vehicleMonthUtc(2024, 4, 2));
    ASSERT_EQ(april.odometerDays.size(), 1u);
    EXPECT_EQ(april.daysDownloaded, 1u);
    // The gap reaches 3 April, but its days were counted in March, so adding up the months does
    // not count them twice.
    EXPECT_EQ(april.daysMissing, 0u);
    ASSERT_EQ(april.cardSessions.size(), 1u);  // still inserted: up to the period's end
    EXPECT_EQ(april.cardSessions[0].holder, "B");
    EXPECT_EQ(april.log.size(), 1u);
    EXPECT_TRUE(april.speedDays.empty());
    EXPECT_EQ(april.periodBegin, vehicleMonthUtc(2024, 3, 31, 22));
    EXPECT_EQ(april.periodEnd, vehicleMonthUtc(2024, 4, 10, 12));
}

TEST_F(VehicleMonth, MonthsWithoutDataAndRefusedKeys) {
    const VehicleModel model = springModel();
    const VehicleModel may = monthOf(model, "2024/05");
    EXPECT_EQ(may.monthKey, "2024/05");
    EXPECT_TRUE(may.noCardDrives.empty() && may.odometerDays.empty() && may.log.empty() &&
                may.speedDays.empty() && may.cardSessions.empty());
    EXPECT_EQ(may.daysDownloaded, 0u);
    EXPECT_EQ(may.daysMissing, 0u);
    // With no part of the period inside May both bounds are 0, and even the open session B is left
    // out, since it only reaches 10 April.
    EXPECT_EQ(may.periodBegin, 0);
    EXPECT_EQ(may.periodEnd, 0);

    // A refused key gives the whole model back with an empty monthKey, not an empty month.
    for (const char* key : {"", "2024/13", "1969/12", "24/03"}) {
        const VehicleModel whole = monthOf(model, key);
        EXPECT_EQ(whole.monthKey, "") << key;
        EXPECT_EQ(whole.odometerDays.size(), 4u);
        EXPECT_EQ(whole.noCardDrives.size(), 2u);
    }
    // The key is valid here, but a model that is not marked as read is returned uncut, which its
    // empty monthKey shows.
    VehicleModel unreadable;
    unreadable.odometerDays = {{.day = vehicleMonthUtc(2024, 3, 1)}};
    EXPECT_EQ(monthOf(unreadable, "2024/03").monthKey, "");
    EXPECT_EQ(monthOf(unreadable, "2024/03").odometerDays.size(), 1u);
}

}  // namespace
}  // namespace ddd::vehicle
