#pragma once

#include <string>

namespace ddd::platform {

// The value of a key of /etc/os-release (else /usr/lib/os-release), unquoted; empty when
// missing.
std::string osReleaseValue(const std::string& key);

// A field of uname: "sysname", "release", "version" or "machine"; empty for any other name.
std::string unameValue(const std::string& field);

}  // namespace ddd::platform
