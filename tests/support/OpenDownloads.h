#pragma once

// Small synthetic downloads for the tests of opening files from the page: driver cards told
// apart by their number and a variant, and a first-generation vehicle-unit download with a
// readable identity and one or more days.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ddd::testing {

// Writes the bytes to the path, making its folders.
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A card download of the card number; variants differ in their download time.
std::vector<std::uint8_t> cardDownloadOf(const std::string& cardNumber, int variant);

// A first-generation vehicle-unit download (VIN WDB96340310123456, plate "B XY 123") with one
// activity day per given UTC day start; 2024-01-01 when none is given.
std::vector<std::uint8_t> vehicleDownloadOf(const std::vector<std::uint32_t>& dayStarts = {});

}  // namespace ddd::testing
