#include "ddd/platform/Process.h"

#include <unistd.h>

namespace ddd::platform {

std::uint32_t currentProcessId() noexcept { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace ddd::platform
