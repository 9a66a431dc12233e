#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// The maker's network addresses built into the program, kept together in this one place. They
// lie under the reserved ".invalid" domain, which never resolves: until the maker puts real
// addresses here, the update check and the statistics upload fail quietly, and no stranger's
// server can receive install ids or offer a download.
namespace ddd::app {

// The update manifest (overridden by DDD_UPDATE_URL).
inline constexpr std::string_view kUpdateManifestAddress =
    "https://downloads.quorvelin.invalid/ddd/latest.json";
// The base of the statistics endpoint, without a trailing "/" (overridden by DDD_USAGE_URL).
inline constexpr std::string_view kUsageEndpointBase = "https://stats.quorvelin.invalid";
// The web domain that download links must belong to (the domain itself or below it).
inline constexpr std::string_view kMakerWebDomain = "quorvelin.invalid";

// The support mail address, shown on the error page and used by the support mail links.
inline constexpr const char* kSupportMailAddress = "support@quorvelin.invalid";

// The address of the environment variable when it is set and not empty, else the built-in one.
inline std::string addressOrOverride(const char* variable, std::string_view builtIn) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(builtIn);
}

}  // namespace ddd::app
