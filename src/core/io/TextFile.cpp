// Reading: a file whole (FileContent) or by blocks of lines (LineReader), within the memory the
// system has for it (io/MemoryBudget.h); positions in a text.
#include "io/TextFile.h"

#include "base/Errors.h"
#include "io/MemoryBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

FileContent::FileContent(const std::string &fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowCannotOpen(fileName, errno);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  const uint64_t announced = known && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  MemoryBudget budget(fileName, known && IsEndlessDevice(fd, st) ? kDeviceReadLimit : 0);
  try {
    // One byte more than announced, so that the end of the file is seen without growing.
    if (announced >= SIZE_MAX / 2)
      ThrowNotEnoughMemory(fileName);
    budget.Require(static_cast<size_t>(announced) + 1);
    FCapacity = static_cast<size_t>(announced) + 1;
    FData = static_cast<char *>(AllocateBig(FCapacity));
    while (true) {
      if (FSize == FCapacity) {
        // The old buffer and the new one are held together while it grows.
        size_t bigger = FCapacity * 2;
        budget.Require(FCapacity + bigger);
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
  } catch (const std::bad_alloc &) {
    ::close(fd);
    FreeBig(FData, FCapacity);
    ThrowNotEnoughMemory(fileName);
  } catch (...) {
    ::close(fd);
    FreeBig(FData, FCapacity);
    throw;
  }
  ::close(fd);
}

FileContent::~FileContent() { FreeBig(FData, FCapacity); }

std::string ReadTextFile(const std::string &fileName) {
  const FileContent content(fileName);
  return std::string(content.text());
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
  FDevice = IsEndlessDevice(FFd, st);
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
  if (FEnd == FBuffer.size()) {
    // A line longer than a block.
    MemoryBudget(FFileName, FDevice ? kDeviceReadLimit : 0).Require(FBuffer.size() * 3);
    try {
      FBuffer.resize(FBuffer.size() * 2);
    } catch (const std::bad_alloc &) {
      ThrowNotEnoughMemory(FFileName);
    }
  }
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
    if (FDevice && FRead > kDeviceReadLimit)
      ThrowNotEnoughMemory(FFileName);
    return true;
  }
}

bool LineReader::Next(std::string &line) {
  // Bytes from FBegin to `searched` hold no LF.
  size_t searched = FBegin;
  while (true) {
    const void *lf = std::memchr(FBuffer.data() + searched, '\n', FEnd - searched);
    if (lf) {
      const size_t end = static_cast<size_t>(static_cast<const char *>(lf) - FBuffer.data());
      line.assign(WithoutLineEnd(FBuffer.data() + FBegin, end - FBegin));
      FBegin = end + 1;
      return true;
    }
    const size_t pending = FEnd - FBegin;
    if (!Fill()) {
      // A last line without line end.
      if (FEnd == FBegin)
        return false;
      line.assign(WithoutLineEnd(FBuffer.data() + FBegin, FEnd - FBegin));
      FBegin = FEnd;
      return true;
    }
    searched = FBegin + pending;
  }
}

bool LineReader::NextBlock(std::string &block, size_t minBytes) {
  const size_t before = block.size();
  while (true) {
    if (const void *lf = ::memrchr(FBuffer.data() + FBegin, '\n', FEnd - FBegin)) {
      const size_t end = static_cast<size_t>(static_cast<const char *>(lf) - FBuffer.data()) + 1;
      block.append(FBuffer.data() + FBegin, end - FBegin);
      FBegin = end;
      if (block.size() - before >= minBytes)
        return true;
    }
    if (!Fill()) {
      block.append(FBuffer.data() + FBegin, FEnd - FBegin);
      FBegin = FEnd;
      return block.size() > before;
    }
  }
}

TextPosition PositionOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  int64_t line = 1;
  size_t lineStart = 0;
  for (const char *p = text.data(), *end = text.data() + offset;
       (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
    ++line;
    lineStart = static_cast<size_t>(p - text.data()) + 1;
  }
  return {line, static_cast<int64_t>(offset - lineStart) + 1};
}
