// Loaded into the release build's compiler (LD_PRELOAD, tools/test.sh). The kernel here gives huge
// pages only where a program asks for them (madvise), and gcc takes its memory in ways glibc's
// tunable (GLIBC_TUNABLES=glibc.malloc.hugetlb=1, its malloc) does not reach:
// - its syntax trees in 2 MB anonymous mappings of its own: each 4 KB page of them was a page fault;
// - the precompiled header, mapped private and writable from its file: every page the compiler
//   then writes is copied on its first write, a fault that also flushes the processor's address
//   translations (with huge pages for the rest, still 124 of the cold build's 679 CPU s were the
//   kernel's; 71 of 641 with the header read).
// Here the first ask for huge pages, and the second is an anonymous mapping (with huge pages) that
// the file is read into, which is what a private mapping shows the program. Nothing the compiler
// writes changes (the objects are the same bytes); a file shorter than the mapping leaves zeros
// where the mapping would have faulted.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void *(*mmap_function)(void *, size_t, int, int, int, off_t);

static const size_t huge_page = 2u << 20;

static mmap_function next_mmap(void) {
  static mmap_function next;
  if (!next)
    next = (mmap_function)dlsym(RTLD_NEXT, "mmap");
  return next;
}

static int is_large_private_writable(size_t length, int protection, int flags) {
  return length >= huge_page && (protection & PROT_WRITE) && (flags & MAP_PRIVATE) && !(flags & MAP_STACK);
}

static void *ask_huge_pages(void *memory, size_t length) {
  if (memory != MAP_FAILED)
    madvise(memory, length, MADV_HUGEPAGE);
  return memory;
}

// The file's bytes from offset into fresh anonymous memory; MAP_FAILED when it cannot read them.
static void *read_private_copy(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  void *memory = ask_huge_pages(next_mmap()(address, length, protection, flags | MAP_ANONYMOUS, -1, 0), length);
  if (memory == MAP_FAILED)
    return memory;
  for (size_t done = 0; done < length;) {
    ssize_t got = pread(fd, (char *)memory + done, length - done, offset + (off_t)done);
    if (got == 0)
      break;
    if (got < 0) {
      munmap(memory, length);
      return MAP_FAILED;
    }
    done += (size_t)got;
  }
  return memory;
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (!is_large_private_writable(length, protection, flags))
    return next_mmap()(address, length, protection, flags, fd, offset);
  if (flags & MAP_ANONYMOUS)
    return ask_huge_pages(next_mmap()(address, length, protection, flags, fd, offset), length);
  void *copy = read_private_copy(address, length, protection, flags, fd, offset);
  return copy != MAP_FAILED ? copy : next_mmap()(address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mmap(address, length, protection, flags, fd, offset);
}
