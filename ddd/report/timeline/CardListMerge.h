#pragma once

#include <vector>

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report::detail {

// Each list is sorted stably by its display order, ties broken by the whole record, and rid of
// repetitions. Vehicle uses and places also drop the first-generation copy of a record when
// exactly one richer copy (with VIN, or with position) exists.
void mergeVehicleUses(std::vector<VehicleUse>& list);
void mergePlaces(std::vector<CardPlaceRecord>& list);
void mergeEvents(std::vector<CardEventRecord>& list);  // events and faults alike
void mergeControls(std::vector<CardControlActivity>& list);
void mergeSpecificConditions(std::vector<CardSpecificCondition>& list);

// A card's vehicle record as a vehicle use.
VehicleUse vehicleUseOf(const CardVehicleRecord& r);

}  // namespace ddd::report::detail
