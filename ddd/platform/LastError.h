#pragma once

#include <cerrno>
#include <system_error>

namespace ddd::platform {

// The error of the system call that just failed, as the callers' error_code.
inline std::error_code lastError() { return {errno, std::system_category()}; }

}  // namespace ddd::platform
