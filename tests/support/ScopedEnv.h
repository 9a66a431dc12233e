#pragma once

#include <optional>
#include <string>

namespace ddd::testing {

// Sets (or, with nullopt, unsets) one environment variable for the life of the object and
// restores the previous state afterwards. For single-threaded test code only.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// No test reaches the network: the update and usage addresses point at a closed loopback port
// while the object lives.
inline constexpr const char* kClosedPort = "http://127.0.0.1:1/x";
struct OfflineServices {
    ScopedEnv update{"DDD_UPDATE_URL", kClosedPort};
    ScopedEnv usage{"DDD_USAGE_URL", kClosedPort};
};

}  // namespace ddd::testing
