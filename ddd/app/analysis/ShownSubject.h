#pragma once

// What the dashboard shows: the driver of its driver view (the opened file and the request that
// gathered its downloads) and the vehicle of its vehicle view. Every action of a view works on
// these, so they change in one place only: when an analysis delivers a result to the page. A
// file chosen in the open dialog, an open still running, a superseded one and a failed one leave
// them as they are, because the page goes on showing what it showed. UI thread only.

#include <memory>
#include <string>

#include "ddd/app/shell/AnalysisRequest.h"

namespace ddd::vehicle {
struct VehicleModel;
}

namespace ddd::app {

struct ShellState;

// True for a reply the page shows as its new subject (an analysis or a vehicle, "ok" true).
bool showsResult(const std::string& reply);

// The driver view now shows the driver of `file`, analysed from `request`'s group.
void showDriver(ShellState& shell, const std::string& file, AnalysisRequest request);

// The vehicle view now shows `model`, opened from `file`.
void showVehicle(ShellState& shell, std::shared_ptr<vehicle::VehicleModel> model, const std::string& file);

}  // namespace ddd::app
