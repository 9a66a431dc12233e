#pragma once

#include <cstddef>

namespace ddd::platform {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with large pages
// when they are first written. A large array filled once then costs one page fault per 2 MiB
// instead of one per 4 KiB; on a virtual machine those faults are most of the time of filling
// it. A hint only: nothing changes where the system has no large pages or declines.
void preferLargePages(const void* data, std::size_t bytes) noexcept;

// Has the system back the whole pages inside [data, data + bytes) with fresh, zeroed memory now
// instead of at their first writes. The zeroing is then the cost of a large fresh array, and a
// caller that splits the range over several threads zeroes it on all of them at once. A hint
// only: where the system cannot, the pages come at the first writes as before.
void populatePages(const void* data, std::size_t bytes) noexcept;

// Gives the pages of what was just freed back to the system. Work done on several threads
// allocates in one malloc arena per thread, and the arenas keep freed pages resident: without
// this, memory let go still counts in the process's size while new work allocates beside it.
// Walks every arena (about 5 ms a call in a busy process), so only for large releases.
void returnFreedPages() noexcept;

}  // namespace ddd::platform
