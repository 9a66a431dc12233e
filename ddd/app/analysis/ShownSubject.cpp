/*
 * Recognises a successful reply and records the new subject in the shell state; driver and vehicle
 * have separate fields, so showing one keeps the other.
 */
#include "ddd/app/analysis/ShownSubject.h"

#include <utility>

#include "ddd/app/shell/ShellState.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::app {

// Matches only at position 0, so "{"ok": true" with a space fails.
bool showsResult(const std::string& reply) { return reply.rfind("{\"ok\":true", 0) == 0; }

void showDriver(ShellState& shell, const std::string& file, AnalysisRequest request) {
    shell.currentRequestInvalid = false;
    shell.currentFile = file;
    shell.currentRequest = std::move(request);
}

void showVehicle(ShellState& shell, std::shared_ptr<vehicle::VehicleModel> model, const std::string& file) {
    shell.currentVehicle = std::move(model);
    shell.currentVehicleFile = file;
}

}  // namespace ddd::app
