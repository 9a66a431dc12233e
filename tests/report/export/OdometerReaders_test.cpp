/*
 * Checks that an odometer field with all 24 bits set is handled as a missing reading, first in the
 * tacho helpers and then in the exported tables. The helpers report it as an empty optional, and
 * the vehicle and country tables must leave the cell blank.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ddd/report/export/CsvSet.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/tacho/Odometer.h"

namespace ddd::report {
namespace {

TEST(Odometer, AllBitsSetIsNoReadingAndNoDistance) {
    struct Case {
        std::uint32_t begin;
        std::uint32_t end;
        std::optional<std::uint32_t> distance;
    };
    // A distance needs two readings and an end that is not below the begin: 1300 to 1250 gives
    // none, while equal readings give 0. 0xFFFFFE is the highest value that still counts as a
    // reading.
    const Case cases[] = {
        {1000, 1250, 250},          {0, 0, 0},
        {1000, 0xFFFFFF, {}},       {0xFFFFFF, 1250, {}},
        {0xFFFFFF, 0xFFFFFF, {}},   {1300, 1250, {}},
        {0, 0xFFFFFE, 0xFFFFFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tacho::odometerDistance(c.begin, c.end), c.distance) << c.begin << ' ' << c.end;
    }
    EXPECT_EQ(tacho::odometerKm(0xFFFFFF), std::nullopt);
    EXPECT_EQ(tacho::odometerKm(0xFFFFFE), 0xFFFFFEu);
    EXPECT_EQ(tacho::odometerKm(0), 0u);
}

// A vehicle still in use at the download and a place without a reading: every exported table
// leaves the reading empty instead of showing the field's raw value.
TEST(Odometer, ExportedTablesShowNoReadingThatIsNotSet) {
    ReportModel model;
    VehicleUse open;
    open.registrationNumber = "AB-123";
    open.registrationNation = 1;
    open.firstUse = 1'700'000'000;
    open.lastUse = 1'700'050'000;
    open.odometerBegin = 4711;
    open.odometerEnd = 0xFFFFFF;
    model.mergedCardData.vehicleUses.push_back(open);
    CardPlaceRecord place;
    place.entryTime = 1'700'000'000;
    place.country = 1;
    place.odometer = 0xFFFFFF;
    model.mergedCardData.places.push_back(place);

    // The builders capture the model by reference, so both see the records added above.
    const std::pair<const char*, std::function<std::optional<CsvTable>()>> readers[] = {
        {"vehicles", [&] { return buildVehiclesCsv(model, ';', false); }},
        {"countries", [&] { return buildCountriesCsv(model, ';', false); }},
    };
    for (const auto& [name, build] : readers) {
        const std::optional<CsvTable> table = build();
        ASSERT_TRUE(table.has_value()) << name;
        // 16777215 is 0xFFFFFF in decimal, the form in which the raw value would show up.
        EXPECT_EQ(table->text.find("16777215"), std::string::npos) << name << '\n' << table->text;
    }
    const std::string vehicles = buildVehiclesCsv(model, ';', false)->text;
    // The begin reading is followed by an empty cell, so the column stays in place and later cells
    // do not shift.
    EXPECT_NE(vehicles.find(";4711;;"), std::string::npos) << vehicles;
}

}  // namespace
}  // namespace ddd::report
