// Large working arrays (a whole input file, a line index, sort keys) whose memory is put in place
// in one go, in huge pages where the system offers them, instead of one page fault per 4 KiB page
// on first touch: on a virtual machine a page fault costs microseconds, which otherwise dominates a
// pass over a few hundred megabytes. Small requests go to the ordinary allocator.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The whole content of a file, read at once. Throws FileError naming the file when it cannot be
// opened or read.
class FileContent {
public:
  explicit FileContent(const std::string &fileName);
  ~FileContent();
  FileContent(const FileContent &) = delete;
  FileContent &operator=(const FileContent &) = delete;
  std::string_view text() const { return {FData, FSize}; }

private:
  char *FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// The lines of a text, without their LF or CR LF, as SplitLines gives them.
BigVector<std::string_view> SplitLinesBig(std::string_view text);

// The lines of a file, read block by block, without their LF or CR LF (as SplitLines cuts them):
// for inputs too large to hold whole. Throws FileError naming the file when it cannot be opened
// or read.
class LineReader {
public:
  explicit LineReader(const std::string &fileName, size_t blockSize = size_t(1) << 22);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;
  // The next line into `line` (its previous content replaced); false at the end of the file.
  bool Next(std::string &line);
  // Bytes of the file taken by the lines returned so far, and the file's size when opened (0 when
  // it has none, a pipe for instance): how far the reading has got.
  uint64_t Position() const { return FRead - (FEnd - FBegin); }
  uint64_t Size() const { return FSize; }

private:
  bool Fill();
  std::string FFileName;
  int FFd = -1;
  std::vector<char> FBuffer;
  size_t FBegin = 0, FEnd = 0;
  uint64_t FRead = 0, FSize = 0;
  bool FEof = false;
};
