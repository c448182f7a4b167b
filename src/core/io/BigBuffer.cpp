#include "io/BigBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBigThreshold = size_t(1) << 20;

} // namespace

void *AllocateBig(size_t bytes) {
  if (bytes < kBigThreshold)
    return ::operator new(bytes);
#if defined(__linux__)
  void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  ::madvise(p, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  if (::madvise(p, bytes, MADV_POPULATE_WRITE) == 0)
    return p;
#endif
  // Older kernels: touch one byte per page, still in huge pages where granted.
  for (size_t i = 0; i < bytes; i += 4096)
    static_cast<volatile char *>(p)[i] = 0;
  return p;
#else
  return ::operator new(bytes);
#endif
}

void FreeBig(void *p, size_t bytes) noexcept {
  if (!p)
    return;
  if (bytes < kBigThreshold) {
    ::operator delete(p);
    return;
  }
#if defined(__linux__)
  ::munmap(p, bytes);
#else
  ::operator delete(p);
#endif
}
