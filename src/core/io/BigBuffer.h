// Large working arrays (a whole input file, a line index, sort keys) whose memory is put in place
// in one go, in huge pages where the system offers them, instead of one page fault per 4 KiB page
// on first touch: on a virtual machine a page fault costs microseconds, which otherwise dominates a
// pass over a few hundred megabytes. Small requests go to the ordinary allocator.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

void *AllocateBig(size_t bytes);
void FreeBig(void *p, size_t bytes) noexcept;

template <typename T> struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <typename U> BigAllocator(const BigAllocator<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(AllocateBig(n * sizeof(T))); }
  void deallocate(T *p, size_t n) noexcept { FreeBig(p, n * sizeof(T)); }
  template <typename U> bool operator==(const BigAllocator<U> &) const { return true; }
};

template <typename T> using BigVector = std::vector<T, BigAllocator<T>>;
