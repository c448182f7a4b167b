#include "io/TextFile.h"

#include "base/Errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Below this, a buffer is taken without asking the system how much memory it has.
constexpr size_t kAskForMemoryAbove = size_t(64) << 20;

// The memory one reader may hold: asked for once, when a buffer first passes kAskForMemoryAbove.
class MemoryBudget {
public:
  MemoryBudget(const std::string &fileName, size_t limit) : FFileName(fileName), FLimit(limit) {}
  // Throws when `bytes` in all would pass the budget.
  void Require(size_t bytes) {
    if (FLimit == 0 && bytes <= kAskForMemoryAbove)
      return;
    if (FLimit == 0)
      FLimit = MemoryForReading();
    if (bytes > FLimit)
      ThrowNotEnoughMemory(FFileName);
  }

private:
  const std::string &FFileName;
  size_t FLimit;
};

} // namespace

size_t MemoryForReading() {
  uint64_t available = 0;
  if (std::FILE *f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      const std::string_view l(line);
      if (!l.starts_with("MemAvailable:"))
        continue;
      const size_t digits = l.find_first_of("0123456789");
      uint64_t kb = 0;
      if (digits != std::string_view::npos &&
          std::from_chars(l.data() + digits, l.data() + l.size(), kb).ec == std::errc())
        available = kb * 1024;
      break;
    }
    std::fclose(f);
  }
  if (available == 0) {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    available = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : SIZE_MAX;
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit l{};
    if (::getrlimit(resource, &l) == 0 && l.rlim_cur != RLIM_INFINITY)
      available = std::min<uint64_t>(available, l.rlim_cur);
  }
  return static_cast<size_t>(std::min<uint64_t>(available, SIZE_MAX));
}

namespace {

bool IsEndlessDevice(int fd, const struct stat &st) { return S_ISCHR(st.st_mode) && !::isatty(fd); }

} // namespace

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

// ---- writing ----

namespace {

constexpr std::string_view kTemporaryPrefix = ".tessarel-";
constexpr size_t kTemporaryNameLength = kTemporaryPrefix.size() + 6;

std::atomic<bool> gUnnamedTemporaryFiles{true};

std::string FolderOf(const std::string &path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// ".tessarel-" and six letters or digits.
std::string TemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32));
  std::string name(kTemporaryPrefix);
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

bool IsTemporaryName(std::string_view name) {
  return name.size() == kTemporaryNameLength && name.starts_with(kTemporaryPrefix);
}

// Locks what fd designates and checks that `name` in the folder still is it: a leftover removal
// running between its creation and its lock may have taken it.
bool LockAsCreated(int dirFd, const std::string &name, int fd) {
  struct stat opened {
  }, named{};
  return ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
         ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

int OpenFolder(const std::string &folder, const std::string &fileName) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    ThrowCannotCreate(fileName, errno);
  return fd;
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

int CreateLockedTemporaryFolder(const std::string &folder, const std::string &fileName, std::string &path) {
  const int dirFd = OpenFolder(folder, fileName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    if (::mkdirat(dirFd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST)
        continue;
      const int err = errno;
      ::close(dirFd);
      ThrowCannotCreate(fileName, err);
    }
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && LockAsCreated(dirFd, name, fd)) {
      ::close(dirFd);
      path = (fs::path(folder) / name).string();
      return fd;
    }
    if (fd >= 0)
      ::close(fd);
  }
  ::close(dirFd);
  ThrowCannotCreate(fileName, EEXIST);
}

void RemoveLeftoverTemporaries(const std::string &folder) {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  const int dirFd = ::dirfd(dir);
  while (const dirent *e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsTemporaryName(name))
      continue;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
      continue;
    struct stat st {};
    // Held by nobody: its writer is gone. Removed while locked, so that no writer takes it meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0) {
      if (S_ISREG(st.st_mode)) {
        ::unlinkat(dirFd, name.c_str(), 0);
      } else if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        fs::remove_all(fs::path(folder) / name, ec);
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
}

void UseUnnamedTemporaryFiles(bool use) { gUnnamedTemporaryFiles = use; }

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
    if (gUnnamedTemporaryFiles) {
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
