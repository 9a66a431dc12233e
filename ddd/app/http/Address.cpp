/*
 * Turns address text into the parts a request needs and joins such parts again. splitAddress
 * settles the scheme, refuses forbidden bytes, cuts off the fragment, parts authority from path,
 * then takes host and port out of the authority. Each refusal returns nullopt, so a half-filled
 * Address never gets out.
 */
#include "ddd/app/http/Address.h"

#include "ddd/common/Text.h"

namespace ddd::app::http {
namespace {

// The prefix must be given in lower case: only the letters of text are folded, and only A to Z.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool hasForbiddenByte(std::string_view text) {
    for (const char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '\\') return true;
    }
    return false;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    // Five digits keep value at 99999 or less, so it cannot overflow; "00080" gives 80, while
    // "000080" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Address> splitAddress(std::string_view address) {
    Address out;
    std::size_t pos = 0;
    if (startsWithNoCase(address, "https://")) {
        out.https = true;
        pos = 8;
    } else if (startsWithNoCase(address, "http://")) {
        pos = 7;
    } else {
        return std::nullopt;
    }
    // Runs before the fragment is cut, so a blank after "#" refuses the address too.
    if (hasForbiddenByte(address)) return std::nullopt;
    std::string_view rest = address.substr(pos);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t end = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, end);
    const std::string_view path =
        end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    std::string_view portText;
    bool hasPort = false;
    // A bracketed host contains colons itself, so the port is looked for only after the bracket:
    // "[::1]:8080" gives "[::1]" and "8080".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            hasPort = true;
            portText = after.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        hasPort = true;
        portText = authority.substr(colon + 1);
    }
    if (host.empty() || utf8ToWide(host).size() > kMaxHostUnits) return std::nullopt;
    if (host.front() != '[' && host.find_first_of("[]") != std::string_view::npos)
        return std::nullopt;
    out.port = out.https ? 443 : 80;
    // hasPort tells "a.b:", refused for its empty port, from "a.b", which keeps the default.
    if (hasPort) {
        const auto port = parsePort(portText);
        if (!port) return std::nullopt;
        out.port = *port;
    }
    out.host = std::string(host);
    out.path = path.empty()          ? std::string("/")
               : path.front() == '?' ? "/" + std::string(path)
                                     : std::string(path);
    // Measured on the finished path, so an added "/" counts towards the limit.
    if (utf8ToWide(out.path).size() > kMaxPathUnits) return std::nullopt;
    return out;
}

std::string addressText(const Address& address) {
    return (address.https ? "https://" : "http://") + address.host + ":" +
           std::to_string(address.port) + address.path;
}

}  // namespace ddd::app::http
