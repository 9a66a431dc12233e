#pragma once

// Whether reports can be printed off-screen on this machine.

namespace ddd::report {

// The print browser is there and runs: DDD_BROWSER (when set) or chromium-headless-shell on
// PATH, started with --version (an argument list, no shell), ends with success within a few
// seconds.
bool isPrintBrowserAvailable();

}  // namespace ddd::report
