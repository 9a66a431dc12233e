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

// Lets go of repetitions of a record (equal in the whole record; of those the first stays) and
// leaves the rest in any order: the merge above gives the same for what is left as for the
// whole list, so that many downloads' lists can be rid of repetitions while they are gathered.
void dropRepeated(std::vector<VehicleUse>& list);
void dropRepeated(std::vector<CardPlaceRecord>& list);
void dropRepeated(std::vector<CardEventRecord>& list);
void dropRepeated(std::vector<CardControlActivity>& list);
void dropRepeated(std::vector<CardSpecificCondition>& list);

// A card's vehicle record as a vehicle use.
VehicleUse vehicleUseOf(const CardVehicleRecord& r);

}  // namespace ddd::report::detail
