#pragma once

#include <string>
#include <string_view>

namespace ddd::testing {

// "01 0A FF": the bytes as upper-case hex pairs separated by blanks.
std::string hexBytes(std::string_view bytes);
// The bytes of such a text (blanks ignored).
std::string bytesOfHex(std::string_view hex);

}  // namespace ddd::testing
