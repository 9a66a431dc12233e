#pragma once

#include <cstddef>

namespace ddd::platform {

// Fills the buffer with random bytes from the operating system; false when it cannot.
bool fillRandomBytes(void* buffer, std::size_t length) noexcept;

}  // namespace ddd::platform
