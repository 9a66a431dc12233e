#pragma once

#include <string>
#include <string_view>

#include "ddd/app/engine/MakerAddresses.h"

namespace ddd::app {

// Every byte but A-Z a-z 0-9 - . _ ~ as "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view text);

// The link that writes to support: kind "mail" (mailto:), "gmail" or "outlook" (the services'
// compose pages), with the subject made one line and cut to 200 bytes and the body cut to 1200
// bytes (never inside a character or a CR LF pair); empty for any other kind.
std::string supportMailLink(std::string_view kind, std::string_view subject, std::string_view body);

}  // namespace ddd::app
