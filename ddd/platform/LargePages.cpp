/*
 * Passes advice about memory ranges to the kernel through madvise, and trims the malloc heap. Both
 * range functions share one helper that shrinks the range to whole pages, and compile to nothing
 * where the advice is not defined.
 */
#include "ddd/platform/LargePages.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>

namespace ddd::platform {

namespace {

// Only pages wholly inside the range get the advice: it never reaches memory the caller does
// not own.
[[maybe_unused]] void adviseWholePages(const void* data, std::size_t bytes, std::uintptr_t pageSize,
                                       int advice) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down; pageSize must be a power of two. With 4096, start 5000
    // and 10000 bytes give 8192 to 12288, one page.
    const std::uintptr_t begin = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (start + bytes) & ~(pageSize - 1);
    if (data != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void preferLargePages(const void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    adviseWholePages(data, bytes, std::uintptr_t{1} << 21, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populatePages(const void* data, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    adviseWholePages(data, bytes, 4096, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void returnFreedPages() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace ddd::platform
