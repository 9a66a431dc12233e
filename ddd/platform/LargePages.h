#pragma once

#include <cstddef>

namespace ddd::platform {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with large pages
// when they are first written. A large array filled once then costs one page fault per 2 MiB
// instead of one per 4 KiB; on a virtual machine those faults are most of the time of filling
// it. A hint only: nothing changes where the system has no large pages or declines.
void preferLargePages(const void* data, std::size_t bytes) noexcept;

}  // namespace ddd::platform
