#pragma once

// The sorting tool's page calls and the DDD sync on the dashboard's job protocol: the four
// sorting requests share one slot by the join rule ({"ok":false,"busy":true} while a sorting
// worker runs, after the refusals), tachoCancelSort stops the running one, and the sync copies
// on a worker of its own.

#include <string>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/files/SortBindings.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// tachoSortPlan, tachoSortApply, tachoSortApplyInPlace and tachoSortTrashDuplicates by `kind`.
void sortRequest(engine::Engine& engine, ShellState& shell, const ThreadStart& start, SortRequestKind kind,
                 const std::string& id, const std::string& params);
// tachoSync: the two folder dialogs on the UI thread, the copy on the sync's own worker.
void syncRequest(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                 const std::string& id);

}  // namespace ddd::app
