#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ddd::app::http {

// An address split into the parts a request needs.
struct Address {
    bool https = false;
    std::string host;        // a name, an IPv4 address or a bracketed IPv6 address
    std::uint16_t port = 0;  // the scheme's default when the address names none
    std::string path;        // with the query; "/" when the address has none; never the fragment

    friend bool operator==(const Address&, const Address&) = default;
};

inline constexpr std::size_t kMaxHostUnits = 255;
inline constexpr std::size_t kMaxPathUnits = 2047;

// Splits an "http://" or "https://" address (scheme in any case). Refused: another scheme,
// user information ("@" before the host), an empty host, a port that is empty, not decimal or
// not 1 to 65535, a host longer than 255 or a path longer than 2047 UTF-16 units, and any
// control character, blank, DEL or backslash.
std::optional<Address> splitAddress(std::string_view address);

// The address rebuilt from its parts, as handed to the library.
std::string addressText(const Address& address);

}  // namespace ddd::app::http
