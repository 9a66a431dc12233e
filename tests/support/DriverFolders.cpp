/*
 * Builds synthetic driver cards and lays them out as a folder tree. The folder writer varies name,
 * card number, seed and start date, and hands each variation to the card builder, which turns it
 * into the bytes of one file.
 */
#include "tests/support/DriverFolders.h"

#include <cstdio>

#include "tests/report/model/BuiltModel.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::testing {

Bytes syntheticDriverCard(const SyntheticDriver& driver) {
    DriverCardSpec spec;
    spec.identification.surname = driver.surname;
    spec.identification.firstNames = driver.firstNames;
    spec.identification.cardNumber = driver.cardNumber;
    spec.identification.nation = driver.nation;
    spec.days = daysOfSpans(workingLife(driver.start, driver.weeks, driver.seed));
    // Exclusive end: four weeks from 2024-01-01 end at 2024-01-29 00:00, so the vehicle use below
    // runs from 01:00 on the first day to 23:00 on the last.
    const std::int64_t end = driver.start + std::int64_t{driver.weeks} * 7 * 86400;
    spec.vehicles = {VehicleSpec{1000, 5000, driver.start + 3600, end - 3600, "B AB 123"}};
    spec.places = {PlaceSpec{driver.start + 6 * 3600}};
    spec.events = {};
    spec.lastDownload = end + 86400;
    return driverCardDownload(spec);
}

void writeDriverFolder(const std::filesystem::path& folder, int drivers, int downloads) {
    for (int i = 0; i < drivers; ++i) {
        SyntheticDriver driver;
        driver.surname = "Fahrer" + std::to_string(i);
        // Two letters, twelve digits and two zeros make 16 characters plus the terminator; driver
        // 7 gets DF00000000000700.
        char card[17];
        std::snprintf(card, sizeof card, "DF%012d00", i);
        driver.cardNumber = card;
        driver.seed = static_cast<std::uint32_t>(i + 1);
        for (int k = 0; k < downloads; ++k) {
            // The 28-day step matches the default of four weeks, so download 1 starts on
            // 2024-01-29, just where download 0 ends.
            driver.start = utc(2024, 1, 1) + std::int64_t{k} * 28 * 86400;
            writeFileBytes(folder / ("fahrer" + std::to_string(i)) / (std::to_string(k) + ".ddd"),
                           syntheticDriverCard(driver));
        }
    }
}

}  // namespace ddd::testing
