/*
 * Cleans up lists of vehicle uses and condenses them to one record per vehicle. One function drops
 * repeated and superseded uses but keeps the input order; the other groups uses by registration
 * number and nation and widens the time range of each group. Both work on copies and treat a time
 * rejected by validUseTime as absent.
 */
#include "ddd/report/VehicleUses.h"

#include <map>
#include <set>
#include <string>
#include <tuple>

namespace ddd::report {
namespace {

using StartKey = std::tuple<std::string, std::uint8_t, std::int64_t, std::uint32_t>;
using FullKey =
    std::tuple<std::string, std::uint8_t, std::int64_t, std::uint32_t, std::int64_t, std::uint32_t>;

// This is the largest 24-bit value. A use whose end reading equals it does not count as closed.
constexpr std::uint32_t kOdometerUnknown = 16777215;

StartKey startKey(const VehicleUse& u) {
    return {u.registrationNumber, u.registrationNation, u.firstUse, u.odometerBegin};
}

bool closed(const VehicleUse& u) {
    return validUseTime(u.lastUse) && u.odometerEnd != kOdometerUnknown;
}

}  // namespace

std::vector<VehicleUse> uniqueVehicleUses(const std::vector<VehicleUse>& uses) {
    // The closed starts are collected in a pass of their own because a closed record may come
    // after the open one it replaces.
    std::set<StartKey> closedStarts;
    for (const VehicleUse& u : uses) {
        if (!u.registrationNumber.empty() && closed(u)) closedStarts.insert(startKey(u));
    }
    std::set<FullKey> seen;
    std::vector<VehicleUse> out;
    for (const VehicleUse& u : uses) {
        bool candidate = false;
        if (validUseTime(u.firstUse)) {
            // An open use is dropped when a closed one has the same vehicle, start time and start
            // odometer: of two records starting at 1000 km, one open and one ended at 1200 km, the
            // closed one stays.
            candidate = !u.registrationNumber.empty() &&
                        (closed(u) || closedStarts.count(startKey(u)) == 0);
        } else {
            candidate = validUseTime(u.lastUse) && !u.registrationNumber.empty();
        }
        if (!candidate) continue;
        FullKey key{
            u.registrationNumber, u.registrationNation, u.firstUse, u.odometerBegin, u.lastUse,
            u.odometerEnd};
        // The key includes the end values, so two closed uses with the same start but different
        // ends both survive. Of exact repeats the first is kept.
        if (seen.insert(std::move(key)).second) out.push_back(u);
    }
    return out;
}

std::vector<VehicleUse> vehiclesFromUses(const std::vector<VehicleUse>& uses) {
    // std::string compares bytes as unsigned characters, a prefix before the longer text.
    std::map<std::pair<std::string, std::uint8_t>, VehicleUse> groups;
    for (const VehicleUse& u : uses) {
        auto [it, inserted] = groups.try_emplace({u.registrationNumber, u.registrationNation}, u);
        if (inserted) continue;
        VehicleUse& record = it->second;
        // The odometer reading travels with the time it belongs to and is not minimised on its
        // own. On equal times the earlier entry in the input wins.
        if (validUseTime(u.firstUse) &&
            (!validUseTime(record.firstUse) || record.firstUse > u.firstUse)) {
            record.firstUse = u.firstUse;
            record.odometerBegin = u.odometerBegin;
        }
        if (validUseTime(u.lastUse) &&
            (!validUseTime(record.lastUse) || record.lastUse < u.lastUse)) {
            record.lastUse = u.lastUse;
            record.odometerEnd = u.odometerEnd;
        }
    }
    std::vector<VehicleUse> out;
    out.reserve(groups.size());
    // The map's order makes the result sorted by registration number, then nation, whatever the
    // input order was.
    for (auto& entry : groups) out.push_back(std::move(entry.second));
    return out;
}

}  // namespace ddd::report
