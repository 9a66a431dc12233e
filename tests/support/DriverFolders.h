#pragma once

// Folders of synthetic driver-card downloads for the tests and benchmarks of the export of all
// drivers: drivers told apart by name and card number, each download a stretch of working life.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/CardWriter.h"

namespace ddd::testing {

struct SyntheticDriver {
    std::string surname = "Muster";
    std::string firstNames = "Anna";
    std::string cardNumber = "DF00000123456789";
    std::uint8_t nation = 0x0D;
    std::int64_t start = 0;  // first day (UTC midnight) of the activity
    int weeks = 4;
    std::uint32_t seed = 1;  // of the working life
};

// One card download of the driver: its working life of the weeks from start, downloaded the day
// after its last day.
Bytes syntheticDriverCard(const SyntheticDriver& driver);

// `drivers` drivers below the folder, each with `downloads` downloads of four weeks one after
// the other from 2024-01-01, as "<folder>/fahrer<i>/<k>.ddd"; driver i has the card number
// "DF", i in twelve digits and "00".
void writeDriverFolder(const std::filesystem::path& folder, int drivers, int downloads);

}  // namespace ddd::testing
