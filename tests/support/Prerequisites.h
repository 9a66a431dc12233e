#pragma once

// What a test needs from outside the program: a browser, a display, a dialog program. A test
// skips only when such a prerequisite is not installed, and says which; one that is installed but
// does not work (a browser that ends while it starts, a display server that takes no clients) is
// a failure of the test that needs it, with its reason. The support code reports such a failure
// here; the test program's main hands it to the test framework (the benchmarks print it).

#include <string>

namespace ddd::testing {

using FailureReporter = void (*)(const std::string& what);

// Installs the reporter (the test program's main); none prints to standard error.
void setFailureReporter(FailureReporter reporter);

// Reports a prerequisite that is installed but failed, as a failure of the running test.
void reportBrokenPrerequisite(const std::string& what);

// Reports a failure the support code found while the running test used it (a wait for a page
// whose page or browser is gone), through the same reporter: one line, saying why.
void reportTestFailure(const std::string& what);

// For a test of the failure itself (a browser made to end while it starts): while the object
// lives, the calling thread's reports are only printed.
class ExpectedBreakage {
  public:
    ExpectedBreakage();
    ExpectedBreakage(const ExpectedBreakage&) = delete;
    ExpectedBreakage& operator=(const ExpectedBreakage&) = delete;
    ~ExpectedBreakage();
};

}  // namespace ddd::testing
