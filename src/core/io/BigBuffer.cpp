#include "io/BigBuffer.h"

#include "base/Errors.h"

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

FileContent::FileContent(const std::string &fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowCannotOpen(fileName, errno);
  struct stat st {};
  size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  try {
    // One byte more than announced, so that the end of the file is seen without growing.
    FCapacity = expected + 1;
    FData = static_cast<char *>(AllocateBig(FCapacity));
    while (true) {
      if (FSize == FCapacity) {
        size_t bigger = FCapacity * 2;
        char *grown = static_cast<char *>(AllocateBig(bigger));
        std::memcpy(grown, FData, FSize);
        FreeBig(FData, FCapacity);
        FData = grown;
        FCapacity = bigger;
      }
      ssize_t n = ::read(fd, FData + FSize, FCapacity - FSize);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        ThrowCannotRead(fileName, errno);
      }
      if (n == 0)
        break;
      FSize += static_cast<size_t>(n);
    }
  } catch (...) {
    ::close(fd);
    FreeBig(FData, FCapacity);
    throw;
  }
  ::close(fd);
}

FileContent::~FileContent() { FreeBig(FData, FCapacity); }

BigVector<std::string_view> SplitLinesBig(std::string_view text) {
  BigVector<std::string_view> lines;
  size_t count = 0;
  for (const char *p = text.data(), *end = text.data() + text.size();
       (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
    ++count;
  lines.reserve(count + 1);
  size_t start = 0;
  while (start < text.size()) {
    const void *lf = std::memchr(text.data() + start, '\n', text.size() - start);
    size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - text.data()) : text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r')
      --stop;
    lines.emplace_back(text.data() + start, stop - start);
    if (!lf)
      break;
    start = end + 1;
  }
  return lines;
}

LineReader::LineReader(const std::string &fileName, size_t blockSize) : FFileName(fileName) {
  FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (FFd < 0)
    ThrowCannotOpen(fileName, errno);
  // A file smaller than a block gets a buffer of its size (and one byte, so that its end is seen
  // at once): a few small files read one after the other do not each clear a whole block.
  size_t size = blockSize;
  struct stat st {};
  if (::fstat(FFd, &st) == 0 && S_ISREG(st.st_mode)) {
    FSize = static_cast<uint64_t>(st.st_size);
    if (FSize < blockSize)
      size = static_cast<size_t>(FSize) + 1;
  }
  FBuffer.resize(std::max<size_t>(size, 4096));
}

LineReader::~LineReader() {
  if (FFd >= 0)
    ::close(FFd);
}

// Moves what is left to the front and reads more after it; false when nothing more came.
bool LineReader::Fill() {
  if (FEof)
    return false;
  if (FBegin > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
    FEnd -= FBegin;
    FBegin = 0;
  }
  if (FEnd == FBuffer.size())
    FBuffer.resize(FBuffer.size() * 2); // a line longer than a block
  while (true) {
    ssize_t n = ::read(FFd, FBuffer.data() + FEnd, FBuffer.size() - FEnd);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ThrowCannotRead(FFileName, errno);
    }
    if (n == 0) {
      FEof = true;
      return false;
    }
    FEnd += static_cast<size_t>(n);
    FRead += static_cast<uint64_t>(n);
    return true;
  }
}

bool LineReader::Next(std::string &line) {
  size_t searched = FBegin;
  while (true) {
    const void *lf = std::memchr(FBuffer.data() + searched, '\n', FEnd - searched);
    if (lf) {
      const size_t end = static_cast<size_t>(static_cast<const char *>(lf) - FBuffer.data());
      size_t stop = end;
      if (stop > FBegin && FBuffer[stop - 1] == '\r')
        --stop;
      line.assign(FBuffer.data() + FBegin, stop - FBegin);
      FBegin = end + 1;
      return true;
    }
    const size_t pending = FEnd - FBegin;
    if (!Fill()) {
      // A last line without line end.
      if (FEnd == FBegin)
        return false;
      line.assign(FBuffer.data() + FBegin, FEnd - FBegin);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      FBegin = FEnd;
      return true;
    }
    searched = FBegin + pending;
  }
}
