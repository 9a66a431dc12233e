#pragma once

// The sorting tool's page calls and the DDD sync on the dashboard's job protocol: the four
// sorting requests share one slot by the join rule ({"ok":false,"busy":true} while a sorting
// worker runs, after the refusals), tachoCancelSort stops the running one, and the sync copies
// on a worker of its own.

#include <string>

#include "ddd/app/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// Binds tachoSortPlan, tachoSortApply, tachoSortApplyInPlace, tachoSortTrashDuplicates,
// tachoCancelSort and tachoSync.
void registerSortBindings(engine::Engine& engine, ShellState& shell, ShellHost& host, ThreadStart start = {});

}  // namespace ddd::app
