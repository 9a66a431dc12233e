#pragma once

// The string arguments of a page call: the n-th string element of the call's arguments array.
// Other values are passed over; a missing or malformed argument reads as the empty text.

#include <cstddef>
#include <string>
#include <string_view>

namespace ddd::app {

std::string pageStringArg(std::string_view params, std::size_t n);

}  // namespace ddd::app
