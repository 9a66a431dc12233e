#pragma once

// The vehicle uses a driver's reports show: the de-duplicated list of the model, one entry per
// vehicle, and the rows of the vehicle tables cut to a period.

#include <cstdint>
#include <vector>

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report {

struct ReportModel;

// A row of the vehicle tables of the exports: a vehicle use with its times cut to the model's
// period, the recorded times kept beside them (the odometer readings belong to those).
struct VehicleUseRow : VehicleUse {
    std::int64_t firstBeforePeriod = 0;  // recorded first use moved to the period's begin, or 0
    std::int64_t lastAfterPeriod = 0;    // recorded last use moved to the period's end, or 0

    friend bool operator==(const VehicleUseRow&, const VehicleUseRow&) = default;
};

// A card use time counts when it is neither 0 nor 4294967295.
inline bool validUseTime(std::int64_t t) { return t != 0 && t != 4294967295; }

// The uses in input order without the open records that a closed record with the same start
// repeats, without uses lacking a registration or any use time, and without exact repetitions.
std::vector<VehicleUse> uniqueVehicleUses(const std::vector<VehicleUse>& uses);

// One record per (registration number, nation), ordered by number bytes, then nation: the
// first use met of the group, its first use and odometer taken from the earliest valid first
// use, its last use and odometer from the latest valid last use.
std::vector<VehicleUse> vehiclesFromUses(const std::vector<VehicleUse>& uses);

// One row per vehicle (or per entry of the merged card data's vehicles when the model has no
// vehicle uses), cut to the period of a period view.
std::vector<VehicleUseRow> listVehicleUses(const ReportModel& model);

}  // namespace ddd::report
