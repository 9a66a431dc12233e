#pragma once

#include <vector>

#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::vehicle {

// The model of one vehicle from all of its downloads, in any order. Only framed downloads are
// used; successive downloads overlap, and for each kind of data the newest download's copy
// counts. Every day boundary is a UTC day. Never fails: without a usable download the model has
// `ok` false, and records with invalid times are left out. Reads nothing but its argument.
VehicleModel buildVehicleModel(const std::vector<VehicleUnitFile>& files);

}  // namespace ddd::vehicle
