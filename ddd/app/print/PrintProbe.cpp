/*
 * Tests the print browser by a trial run, not just by finding its program, and blocks the caller
 * for up to about ten seconds.
 */
#include "ddd/app/print/PrintProbe.h"

#include <string>

#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/platform/Process.h"

namespace ddd::report {

namespace {

constexpr int kVersionWaitMs = 10000;

}  // namespace

bool isPrintBrowserAvailable() {
    const std::string program = app::engine::PrintBrowser::program();
    if (program.empty()) return false;
    platform::SpawnOptions options;
    options.silenceErrors = true;
    const platform::SpawnResult child = platform::spawnProcess(program, {program, "--version"}, options);
    if (child.pid < 0) return false;
    // Preset to a failure: only a 0 written by the wait makes the answer true.
    int exitCode = -1;
    if (!platform::waitProcess(child.pid, kVersionWaitMs, &exitCode)) {
        // A browser that hangs counts as unavailable and is stopped.
        platform::stopProcess(child.pid, 200);
        return false;
    }
    return exitCode == 0;
}

}  // namespace ddd::report
