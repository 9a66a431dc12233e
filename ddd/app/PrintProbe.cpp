/*
 * Tells whether a print browser can run, by starting it with --version and requiring exit code 0
 * within ten seconds.
 */
#include "ddd/app/PrintProbe.h"

#include <cstdlib>
#include <string>

#include "ddd/platform/Process.h"

namespace ddd::report {

namespace {

constexpr int kVersionWaitMs = 10000;

}  // namespace

bool isPrintBrowserAvailable() {
    // A DDD_BROWSER that is set but empty counts as unset.
    const char* named = std::getenv("DDD_BROWSER");
    const std::string program = platform::findProgram(
        named != nullptr && *named != '\0' ? std::string(named) : "chromium-headless-shell");
    if (program.empty()) return false;
    platform::SpawnOptions options;
    options.silenceErrors = true;
    const platform::SpawnResult child = platform::spawnProcess(program, {program, "--version"}, options);
    if (child.pid < 0) return false;
    int exitCode = -1;
    if (!platform::waitProcess(child.pid, kVersionWaitMs, &exitCode)) {
        // The child is still running when the wait gives up, so it has to be stopped here.
        platform::stopProcess(child.pid, 200);
        return false;
    }
    return exitCode == 0;
}

}  // namespace ddd::report
