#include "io/TextFile.h"

#include "base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

AtomicTextWriter::AtomicTextWriter(std::string fileName) : FFileName(std::move(fileName)) {
  std::filesystem::path target(FFileName);
  std::filesystem::path dir = target.parent_path();
  std::string pattern =
      (dir.empty() ? std::filesystem::path(".") : dir).string() + "/." + target.filename().string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0)
    ThrowCannotCreate(FFileName, errno);
  // mkstemp makes the file private to its owner: give it the replaced file's permissions, or
  // those of a new file.
  struct stat old {};
  if (::stat(FFileName.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  FTempName = name.data();
  FFile = ::fdopen(fd, "wb");
  if (!FFile) {
    int err = errno;
    ::close(fd);
    ::unlink(FTempName.c_str());
    ThrowCannotCreate(FFileName, err);
  }
  FBuffer.reserve(1 << 16);
}

AtomicTextWriter::~AtomicTextWriter() {
  if (FFile)
    std::fclose(FFile);
  if (!FCommitted && !FTempName.empty())
    ::unlink(FTempName.c_str());
}

void AtomicTextWriter::FlushBuffer() {
  if (FBuffer.empty())
    return;
  if (std::fwrite(FBuffer.data(), 1, FBuffer.size(), FFile) != FBuffer.size())
    ThrowCannotWrite(FFileName, errno);
  FBuffer.clear();
}

void AtomicTextWriter::Write(std::string_view text) {
  FBuffer.append(text);
  if (FBuffer.size() >= (1 << 16))
    FlushBuffer();
}

void AtomicTextWriter::Commit() {
  FlushBuffer();
  if (std::fflush(FFile) != 0)
    ThrowCannotWrite(FFileName, errno);
  int rc = std::fclose(FFile);
  FFile = nullptr;
  if (rc != 0)
    ThrowCannotWrite(FFileName, errno);
  if (std::rename(FTempName.c_str(), FFileName.c_str()) != 0)
    ThrowCannotCreate(FFileName, errno);
  FCommitted = true;
}

void WriteTextFileAtomic(const std::string &fileName, std::string_view content) {
  AtomicTextWriter w(fileName);
  w.Write(content);
  w.Commit();
}
