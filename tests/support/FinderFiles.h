#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/CardWriter.h"
#include "tests/support/VuWriter.h"

// Small synthetic downloads for the finder's tests.
namespace ddd::testing {

// A card insertion of a vehicle unit, on the day of its insertion.
VuCardIwSpec insertion(const std::string& surname, const std::string& card, std::uint32_t in,
                       std::uint32_t out, std::uint8_t slot = 0);
// A vehicle-unit download of the given VIN and plate whose days hold these insertions (one day
// per distinct insertion day), downloaded at `downloaded`.
Bytes vuFile(const std::string& vin, const std::string& plate, std::uint8_t nation,
             const std::vector<VuCardIwSpec>& insertions, std::uint32_t downloaded);
// A driver-card download of the card with these vehicle uses.
Bytes cardFile(const std::string& cardNumber, const std::string& surname,
               const std::vector<VehicleSpec>& vehicles);
std::string text(const Bytes& bytes);

}  // namespace ddd::testing
