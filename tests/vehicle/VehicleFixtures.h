#pragma once

// Synthetic vehicle-unit downloads for the vehicle model tests: written by the test writer in
// either generation and read back by the real parser, so the model sees what it sees in use.

#include <cstdint>
#include <vector>

#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/VuWriter.h"

namespace ddd::vehicle::fixtures {

using testing::VuCardIwSpec;
using testing::VuDaySpec;
using testing::VuEventSpec;
using testing::VuEventsSpec;
using testing::VuOverspeedSpec;
using testing::VuSpec;

inline constexpr std::uint32_t kStillInserted = 0xFFFFFFFF;
inline constexpr std::uint8_t kDriving = 3;
inline constexpr std::uint8_t kWork = 2;
inline constexpr std::uint8_t kRest = 0;

inline std::uint32_t utc(int year, unsigned month, int day, int hour = 0, int minute = 0,
                         int second = 0) {
    return static_cast<std::uint32_t>(daysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                      minute * 60 + second);
}

// An activity change word: minute of the day, activity, slot (0 driver, 1 co-driver) and whether
// a card was inserted.
inline std::uint16_t change(unsigned hour, unsigned minute, std::uint8_t activity, bool card = true,
                            unsigned slot = 0) {
    return static_cast<std::uint16_t>((slot << 15) | ((card ? 0u : 1u) << 13) |
                                      (unsigned{activity} << 11) | (hour * 60 + minute));
}

inline VuCardIwSpec card(std::string surname, std::string number, std::uint32_t in,
                         std::uint32_t out, std::uint32_t odoIn, std::uint32_t odoOut,
                         std::uint8_t slot = 0, std::uint8_t type = 1) {
    return {.surname = std::move(surname),
            .firstNames = "Test",
            .cardType = type,
            .cardNumber = std::move(number),
            .insertionTime = in,
            .withdrawalTime = out,
            .odometerAtInsertion = odoIn,
            .odometerAtWithdrawal = odoOut,
            .slot = slot};
}

inline VehicleUnitFile fileOf(const testing::Bytes& bytes) {
    return VehicleUnitFile(bytes, parseVuDownload(bytes));
}

// A first-generation download of the unit "WDB1234567890ABCD", plate "B-XY 123".
inline VehicleUnitFile download(VuSpec spec, bool gen2 = false) {
    if (spec.vin.empty()) spec.vin = "WDB1234567890ABCD";
    if (spec.plate.empty()) spec.plate = "B-XY 123";
    if (spec.nation == 0) spec.nation = 0x0D;
    return fileOf(gen2 ? testing::writeVuGen2(spec) : testing::writeVuGen1(spec));
}

template <class... Files>
std::vector<VehicleUnitFile> files(Files&&... f) {
    std::vector<VehicleUnitFile> list;
    (list.push_back(std::forward<Files>(f)), ...);
    return list;
}

}  // namespace ddd::vehicle::fixtures
