// Writing: the atomic replacement of a file (AtomicTextWriter) and the pieces of it that writers of
// several files share (links followed, permissions kept, a file the user may not write refused).
#include "io/TextFile.h"

#include "base/Errors.h"
#include "io/TemporaryFiles.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const std::string &path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

} // namespace

std::string FollowLinks(const std::string &fileName) {
  std::string path = fileName;
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
      return path;
    const std::string to(target.data(), static_cast<size_t>(n));
    path = to.front() == '/' ? to : (fs::path(FolderOf(path)) / to).string();
  }
  ThrowCannotCreate(fileName, ELOOP);
}

void RequireReplaceable(const std::string &fileName, const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    ThrowCannotCreate(fileName, errno);
  if (::geteuid() == 0 && (st.st_mode & 0222) == 0)
    ThrowCannotCreate(fileName, EACCES);
}

void KeepPermissions(int fd, const std::string &path) {
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0)
    return;
  struct stat now {};
  // Another owner only where the system allows it (root, or a group of the user's); the mode
  // after it, since a change of owner clears the set-user-ID bits.
  if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Refused: the file becomes the user's, with the old mode still.
  }
  ::fchmod(fd, old.st_mode & 07777);
}

AtomicTextWriter::AtomicTextWriter(std::string fileName) : FFileName(std::move(fileName)) {
  FBuffer.reserve(1 << 16);
  struct stat st {};
  const bool exists = ::stat(FFileName.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    ThrowCannotCreate(FFileName, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    FFd = ::open(FFileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (FFd < 0)
      ThrowCannotCreate(FFileName, errno);
    FDirect = true;
    return;
  }
  const std::string target = FollowLinks(FFileName);
  RequireReplaceable(FFileName, target);
  FFolder = FolderOf(target);
  FTargetName = fs::path(target).filename().string();
  FDirFd = OpenFolder(FFolder, FFileName);
  try {
    if (UnnamedTemporaryFiles()) {
#ifdef O_TMPFILE
      FFd = ::openat(FDirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (FFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        ThrowCannotCreate(FFileName, errno);
      if (FFd >= 0)
        ::flock(FFd, LOCK_EX);
#endif
    }
    for (int attempt = 0; FFd < 0; ++attempt) {
      std::string name = TemporaryName();
      const int fd = ::openat(FDirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST && attempt < 100)
          continue;
        ThrowCannotCreate(FFileName, errno);
      }
      if (LockAsCreated(FDirFd, name, fd)) {
        FFd = fd;
        FTempName = std::move(name);
      } else {
        ::close(fd);
      }
    }
    KeepPermissions(FFd, target);
  } catch (...) {
    ::close(FDirFd);
    FDirFd = -1;
    throw;
  }
}

AtomicTextWriter::~AtomicTextWriter() {
  if (!FCommitted && !FTempName.empty())
    ::unlinkat(FDirFd, FTempName.c_str(), 0);
  if (FFd >= 0)
    ::close(FFd);
  if (FDirFd >= 0)
    ::close(FDirFd);
}

void AtomicTextWriter::WriteAll(const char *data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(FFd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ThrowCannotWrite(FFileName, errno);
    }
    done += static_cast<size_t>(n);
  }
  FWritten += size;
#if defined(__linux__)
  // The disk starts on what was written while the rest is made, so that Commit's fsync waits only
  // for the last part. A hint: the system may decline it.
  constexpr uint64_t kStartWriting = uint64_t(4) << 20;
  if (!FDirect && FWritten - FSentToDisk >= kStartWriting) {
    ::sync_file_range(FFd, static_cast<off_t>(FSentToDisk), static_cast<off_t>(FWritten - FSentToDisk),
                      SYNC_FILE_RANGE_WRITE);
    FSentToDisk = FWritten;
  }
#endif
}

void AtomicTextWriter::FlushBuffer() {
  WriteAll(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

void AtomicTextWriter::Write(std::string_view text) {
  // A large text (a chunk of lines made side by side) goes to the file as it is, not copied.
  if (text.size() >= (1 << 16)) {
    FlushBuffer();
    WriteAll(text.data(), text.size());
    return;
  }
  FBuffer.append(text);
  if (FBuffer.size() >= (1 << 16))
    FlushBuffer();
}

void AtomicTextWriter::Commit() {
  FlushBuffer();
  if (FDirect) {
    const int rc = ::close(FFd);
    FFd = -1;
    if (rc != 0 && errno != EINTR)
      ThrowCannotWrite(FFileName, errno);
    FCommitted = true;
    return;
  }
  if (::fsync(FFd) != 0)
    ThrowCannotWrite(FFileName, errno);
  // An unnamed file gets its name for the rename only: the link through /proc needs no privilege,
  // AT_EMPTY_PATH serves where /proc is missing.
  for (int attempt = 0; FTempName.empty(); ++attempt) {
    std::string name = TemporaryName();
    const std::string self = "/proc/self/fd/" + std::to_string(FFd);
    if (::linkat(AT_FDCWD, self.c_str(), FDirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && ::linkat(FFd, "", FDirFd, name.c_str(), AT_EMPTY_PATH) == 0)) {
      FTempName = std::move(name);
      break;
    }
    if (errno != EEXIST || attempt >= 100)
      ThrowCannotCreate(FFileName, errno);
  }
  if (::renameat(FDirFd, FTempName.c_str(), FDirFd, FTargetName.c_str()) != 0)
    ThrowCannotCreate(FFileName, errno);
  FCommitted = true;
  // The rename on the disk too; a folder some file systems cannot sync is no failure.
  if (::fsync(FDirFd) != 0 && errno != EINVAL && errno != EROFS)
    ThrowCannotWrite(FFileName, errno);
  ::close(FFd);
  FFd = -1;
  RemoveLeftoverTemporaries(FFolder);
}

void WriteTextFileAtomic(const std::string &fileName, std::string_view content) {
  AtomicTextWriter w(fileName);
  w.Write(content);
  w.Commit();
}
