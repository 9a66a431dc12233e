#pragma once

// The HTML report of one vehicle unit ("Fahrzeug-Auswertung"): head, identity, five summary
// figures, driving without card, odometer days, card sessions, events and faults, and speed.
// It shares the driver report's style sheet and pieces and is never marked for one-page printing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/render/DocumentOptions.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::report {

// The whole document for the options' month (or the whole model), in the options' language (set
// back afterwards). The caller holds the display clock (tz::ClockHold) for the call.
std::string renderVehicleHtml(const vehicle::VehicleModel& model,
                              const VehicleReportOptions& options);

// The lines that name the vehicle's downloads by what became of them: each analysed under its
// check's verdict (`namedSources`), then each set aside with its reason; in the thread's report
// language.
std::vector<std::string> vehicleFileLines(const vehicle::VehicleModel& model);

// One column of a report table: its German header and whether it is left-aligned.
struct TableColumn {
    std::string_view header;
    bool left = false;
};

// Appends the table start with the translated headers, up to the opened tbody.
void appendTableHead(std::string& out, const std::vector<TableColumn>& columns);
// Appends one cell with the given classes (none when empty): the escaped text, "-" when empty.
void appendTableCell(std::string& out, std::string_view text, std::string_view classes);
void appendPlainCell(std::string& out, std::string_view text);
// The identity row of the vehicle document: as appendIdentityRow, but "-" for an empty value.
void appendVehicleIdentityRow(std::string& out, std::string_view germanLabel,
                              std::string_view value, bool numeric);

// "1234 km", "-56 km".
std::string formatKm(std::int64_t km);
// "01.03.2024 bis 31.03.2024" (translated) of the model's period, "-" when it is empty.
std::string formatDayRange(const vehicle::VehicleModel& model);

}  // namespace ddd::report
