#pragma once

#include <string>
#include <string_view>

namespace ddd::app {

// "<distribution>, <kernel> <release>, <processor>", e.g. "Debian GNU/Linux 12 (bookworm),
// Linux 6.1.0-28-amd64, x64"; empty parts are left out, x86_64 reads as x64 and aarch64 as arm64.
std::string formatSystemVersion(std::string_view distribution, std::string_view kernel,
                                std::string_view release, std::string_view machine);

// The text above for this computer (the distribution's PRETTY_NAME, else NAME and VERSION).
std::string systemVersionText();

// {"name":"QUORVELIN DDD","version":"0.2.4","os":...,"locale":...}
std::string appInfoJson();

}  // namespace ddd::app
