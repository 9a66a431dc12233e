#pragma once

// The dashboard's searches over the configured folders on the join rule of its long jobs: the
// download search, the directory and the first-run folder search; and the archive's size and
// clearing, which stop a running archive check first.

#include <string>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/search/Directory.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// {"phase":...,"folders":F,"files":N,"tacho":T,"read":R,"toRead":U,"drivers":D,"vehicles":V}
std::string directoryProgressJson(const DirectoryProgress& progress);

// tachoArchiveClear: stops and joins a running check, clears the archive and the report cache.
std::string archiveClearReply(ShellState& shell);

// tachoSearchDdd, tachoDirectory and tachoSetupFolders.
void searchHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id);
void directoryHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                      const std::string& params);
void setupHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                  const std::string& params);

}  // namespace ddd::app
