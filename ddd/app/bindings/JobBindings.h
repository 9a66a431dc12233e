#pragma once

// Long jobs of the dashboard besides the analysis, on the join rule: the archive verification and
// the update check.

#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// tachoArchiveVerify: later {"ok":true,"checked":N,"removed":N,"aborted":B}, or {"ok":false};
// {"ok":false,"busy":true} at once while a verification runs. "__archiveProgress" every 64th
// entry; `archiveVerifyStop` stops it.
void archiveVerifyHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id);

// tachoCheckUpdate: {"ok":false} at once while a check runs or when its worker cannot start;
// later the update reply.
void checkUpdateHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                        const std::string& id);

}  // namespace ddd::app
