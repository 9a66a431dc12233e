#pragma once

// The four page calls of the fleet overviews on the join rule: tachoFristenJson and
// tachoFristenCsv share the deadline job's busy flag and thread slot, tachoRetentionJson and
// tachoRetentionCsv the retention job's; a deadline job and a retention job may run at once.

#include <string>

#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

enum class FleetJob { deadlines, retention };

// The overview JSON later; {"ok":false,"busy":true} at once while the job runs; the German
// failure reply when the work throws or its worker cannot start.
void fleetJsonHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start,
                      const std::string& id, FleetJob job);

// Busy before the folder dialog: busy, no dialog. Cancelled: null. Busy once the dialog has
// closed: busy. Otherwise the CSV is written on the job's worker in the UI language and the
// export reply answers.
void fleetCsvHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                     const ThreadStart& start, const std::string& id, FleetJob job);

}  // namespace ddd::app
