/*
 * Fills the card and vehicle-unit specs from a few arguments and has the writers turn them into
 * download bytes. Insertions are made first, then passed as a list to the vehicle-unit builder,
 * which groups them by day.
 */
#include "tests/support/FinderFiles.h"

#include <map>

namespace ddd::testing {

VuCardIwSpec insertion(const std::string& surname, const std::string& card, std::uint32_t in,
                       std::uint32_t out, std::uint8_t slot) {
    VuCardIwSpec spec;
    spec.surname = surname;
    spec.firstNames = "Anna";
    spec.cardNumber = card;
    spec.insertionTime = in;
    spec.withdrawalTime = out;
    spec.odometerAtInsertion = 1000;
    spec.odometerAtWithdrawal = 1100;
    spec.slot = slot;
    return spec;
}

Bytes vuFile(const std::string& vin, const std::string& plate, std::uint8_t nation,
             const std::vector<VuCardIwSpec>& insertions, std::uint32_t downloaded) {
    VuSpec spec;
    spec.vin = vin;
    spec.plate = plate;
    spec.nation = nation;
    spec.currentTime = downloaded;
    std::map<std::uint32_t, VuDaySpec> days;
    for (const VuCardIwSpec& card : insertions) {
        // Integer division cuts the time to UTC midnight: 200000 becomes 172800. An insertion that
        // runs past midnight stays on the day it began.
        const std::uint32_t day = card.insertionTime / 86400 * 86400;
        // The first insertion of a day creates its entry and later ones join it, in list order.
        VuDaySpec& spec = days[day];
        spec.date = day;
        spec.cardIw.push_back(card);
    }
    // The map hands out days in ascending order, whatever the order of the insertions.
    for (auto& [date, day] : days) spec.days.push_back(day);
    return writeVuGen1(spec);
}

Bytes cardFile(const std::string& cardNumber, const std::string& surname,
               const std::vector<VehicleSpec>& vehicles) {
    DriverCardSpec spec;
    spec.identification.cardNumber = cardNumber;
    spec.identification.surname = surname;
    spec.vehicles = vehicles;
    return driverCardDownload(spec);
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace ddd::testing
