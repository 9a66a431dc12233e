#pragma once

#include <cstdint>

namespace ddd::platform {

// The identifier of this process.
std::uint32_t currentProcessId() noexcept;

}  // namespace ddd::platform
