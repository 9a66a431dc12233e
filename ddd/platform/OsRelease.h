#pragma once

#include <string>
#include <string_view>

namespace ddd::platform {

// One value describing the running system, for the program's information text: a key of
// /etc/os-release (else /usr/lib/os-release), such as "PRETTY_NAME", with its quotes removed;
// or "uname.sysname", "uname.release", "uname.machine" from uname(2). Only ASCII characters are
// kept (other characters are dropped); a value of more than 63 characters, a missing key or an
// unreadable file give the empty text.
std::string readWindowsVersionValue(std::string_view name);

// The limit and filter above, applied to a raw value.
std::string asciiVersionText(std::string_view value);

}  // namespace ddd::platform
