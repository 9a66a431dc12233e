#pragma once

// The XLSX workbook of a vehicle unit's analysis: a summary, driving without a card, the
// odometer days, the card sessions, events and faults, and the speed days when there are any.

#include <string>

#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/render/DocumentOptions.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::report {

struct VehicleWorkbook : SheetStyles {
    const vehicle::VehicleModel* model = nullptr;
    vehicle::VehicleModel slice;  // the period's part of the model
    std::string periodKey;
    std::string language;
    std::int64_t createdUtc = 0;
    std::string periodText;
};

// The XLSX bytes of the vehicle's analysis for the options' month (or the whole model), in the
// options' language; an invalid model gives a one-sheet failure workbook. The caller holds the
// display clock.
std::string buildVehicleWorkbook(const vehicle::VehicleModel& model,
                                 const VehicleReportOptions& options);

Sheet buildNoCardSheet(VehicleWorkbook& wb);
Sheet buildOdometerSheet(VehicleWorkbook& wb);

}  // namespace ddd::report
