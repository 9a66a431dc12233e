#pragma once

#include <functional>
#include <string>

#include "ddd/app/ShellState.h"

// The four page calls of the fleet overviews, each running its work on the job's worker thread
// (deadlines: tachoFristenJson, tachoFristenCsv; retention: tachoRetentionJson,
// tachoRetentionCsv). The two calls of one job share one busy flag and one thread slot of the
// shell state; a deadline job and a retention job may run at once. The binding supplies how a
// reply reaches the page (`resolve`, called from the worker with the reply) and the folder
// dialog (`chooseFolder`, called on the calling thread; empty means cancelled).
namespace ddd::app {

using FleetResolve = std::function<void(const std::string& reply)>;
using FleetFolderDialog = std::function<std::string(const std::string& title,
                                                    const std::string& button)>;

enum class FleetJob { deadlines, retention };

// Starts the JSON job; answers at once with {"ok":false,"busy":true} or the failure reply
// through `resolve`, otherwise the worker resolves with the overview.
void requestFleetJson(ShellState& shell, FleetJob job, const FleetResolve& resolve);

// Busy before the dialog: busy, no dialog. Cancelled: "null". Busy after the dialog: busy.
// Otherwise the worker writes the CSV in the UI language and resolves with the export reply.
void requestFleetCsv(ShellState& shell, FleetJob job, const FleetFolderDialog& chooseFolder,
                     const FleetResolve& resolve);

}  // namespace ddd::app
