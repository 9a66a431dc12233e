/*
 * Routes support-code failures to an installed reporter or, with none or while the calling thread
 * expects a breakage, to standard error.
 */
#include "tests/support/Prerequisites.h"

#include <atomic>
#include <iostream>

namespace ddd::testing {

namespace {
std::atomic<FailureReporter> failureReporter{nullptr};
// A count per thread, so nested ExpectedBreakage objects suppress until the last one ends.
thread_local int expectedBreakages = 0;
}  // namespace

void setFailureReporter(FailureReporter reporter) { failureReporter = reporter; }

void reportBrokenPrerequisite(const std::string& what) {
    // Loaded once, so the null check and the call see the same pointer.
    const FailureReporter reporter = failureReporter.load();
    if (reporter != nullptr && expectedBreakages == 0) {
        reporter(what);
        return;
    }
    std::cerr << "broken prerequisite: " << what << "\n";
}

void reportTestFailure(const std::string& what) {
    const FailureReporter reporter = failureReporter.load();
    if (reporter != nullptr && expectedBreakages == 0) {
        reporter(what);
        return;
    }
    std::cerr << "test failure: " << what << "\n";
}

ExpectedBreakage::ExpectedBreakage() { ++expectedBreakages; }

ExpectedBreakage::~ExpectedBreakage() { --expectedBreakages; }

}  // namespace ddd::testing
