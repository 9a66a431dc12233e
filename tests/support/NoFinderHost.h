#pragma once

#include <atomic>
#include <string>

#include "ddd/app/shell/LinuxShellHost.h"

namespace ddd::testing {

// A host that counts finder starts instead of starting a finder: the program beside the tests
// is the test binary, and a copy of it would run every test again.
class NoFinderHost : public app::LinuxShellHost {
  public:
    void launchFinderScan(const std::string&) override { ++finderStarts; }
    bool launchFinderWithToken(const std::string&) override {
        ++finderStarts;
        return true;
    }
    std::atomic<int> finderStarts{0};
};

}  // namespace ddd::testing
