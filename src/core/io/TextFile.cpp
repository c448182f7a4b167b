#include "io/TextFile.h"

#include "base/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string ReadTextFile(const std::string &fileName) {
  std::FILE *f = std::fopen(fileName.c_str(), "rb");
  if (!f)
    ThrowCannotOpen(fileName, errno);
  std::string content;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    content.append(buf, n);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err != 0)
    ThrowCannotRead(fileName, err);
  return content;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r')
      --stop;
    lines.emplace_back(text.substr(start, stop - start));
    if (lf == std::string_view::npos)
      break;
    start = lf + 1;
  }
  return lines;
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
