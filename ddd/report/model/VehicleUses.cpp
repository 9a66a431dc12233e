/*
 * Cleans vehicle-use records, folds them into one record per vehicle and prepares the rows a
 * report lists. uniqueVehicleUses drops repeats and open duplicates but keeps separate uses apart;
 * vehiclesFromUses merges by registration; listVehicleUses takes that merge, or the merged card
 * data when the model has no uses, and clips it to the viewed period.
 */
#include "ddd/report/model/VehicleUses.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "ddd/report/model/ReportModel.h"
#include "ddd/tacho/Odometer.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

using StartKey = std::tuple<std::string, std::uint8_t, std::int64_t, std::uint32_t>;
using FullKey =
    std::tuple<std::string, std::uint8_t, std::int64_t, std::uint32_t, std::int64_t, std::uint32_t>;

// Leaves out the end of the use, so an open record and its closed counterpart share this key.
StartKey startKey(const VehicleUse& u) {
    return {u.registrationNumber, u.registrationNation, u.firstUse, u.odometerBegin};
}

bool closed(const VehicleUse& u) {
    return validUseTime(u.lastUse) && tacho::odometerKm(u.odometerEnd).has_value();
}

}  // namespace

// The closed starts are gathered in a pass of their own, so an open record is dropped whether its
// closed counterpart comes before or after it. Two closed records with the same start but
// different ends both stay.
std::vector<VehicleUse> uniqueVehicleUses(const std::vector<VehicleUse>& uses) {
    std::set<StartKey> closedStarts;
    for (const VehicleUse& u : uses) {
        if (!u.registrationNumber.empty() && closed(u)) closedStarts.insert(startKey(u));
    }
    std::set<FullKey> seen;
    std::vector<VehicleUse> out;
    for (const VehicleUse& u : uses) {
        bool candidate = false;
        if (validUseTime(u.firstUse)) {
            candidate = !u.registrationNumber.empty() &&
                        (closed(u) || closedStarts.count(startKey(u)) == 0);
        } else {
            // Without a valid start there is nothing to pair on, so a valid end is enough to keep
            // the record.
            candidate = validUseTime(u.lastUse) && !u.registrationNumber.empty();
        }
        if (!candidate) continue;
        FullKey key{
            u.registrationNumber, u.registrationNation, u.firstUse, u.odometerBegin, u.lastUse,
            u.odometerEnd};
        // The first of identical records is kept, in input order.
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
        // Time and odometer move together, so each reading stays with its own moment. Uses of 100
        // to 200 and 50 to 150 give 50 to 200, the begin reading from the second and the end
        // reading from the first. An invalid time never replaces a valid one.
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
    for (auto& entry : groups) out.push_back(std::move(entry.second));
    return out;
}

std::vector<VehicleUseRow> listVehicleUses(const ReportModel& model) {
    const std::vector<VehicleUse> source = model.vehicleUses.empty()
                                               ? model.mergedCardData.vehicleUses
                                               : vehiclesFromUses(model.vehicleUses);
    std::vector<VehicleUseRow> rows;
    rows.reserve(source.size());
    const bool hasPeriod = model.viewTo > model.viewFrom;
    // viewTo is exclusive, so the last second shown is one before it, unless a shift runs on past
    // it.
    std::int64_t periodLast = model.viewTo - 1;
    std::int64_t limit = 0;
    if (hasPeriod) {
        for (const Shift& s : model.shifts) periodLast = std::max(periodLast, s.end);
        const CivilTime last = toDisplayTime(periodLast);
        // Start of the display day after the one holding periodLast; on 30 April the day passed is
        // 31, so the conversion has to carry into the next month. Uses ending later that same day
        // keep their real end.
        limit =
            fromDisplayTime(last.year, last.month, static_cast<std::int32_t>(last.day) + 1, 0, 0);
    }
    for (const VehicleUse& u : source) {
        VehicleUseRow row;
        static_cast<VehicleUse&>(row) = u;
        if (hasPeriod) {
            if (validUseTime(u.firstUse) && u.firstUse < model.viewFrom) {
                // The real time is saved beside the clipped one, so the row still tells when the
                // use began.
                row.firstBeforePeriod = u.firstUse;
                row.firstUse = model.viewFrom;
            }
            if (validUseTime(u.lastUse) && u.lastUse >= limit) {
                row.lastAfterPeriod = u.lastUse;
                row.lastUse = periodLast;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ddd::report
