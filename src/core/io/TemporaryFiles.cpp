// The temporary files and folders of the atomic writers: their names, their locks, and the removal
// of the leftovers of writers that were killed.
#include "io/TemporaryFiles.h"

#include "base/Errors.h"
#include "io/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".tessarel-";
// The prefix plus six characters: the exact length IsTemporaryName checks.
constexpr size_t kTemporaryNameLength = kTemporaryPrefix.size() + 6;

// Shared by every thread; it starts true and changes only through UseUnnamedTemporaryFiles.
std::atomic<bool> gUnnamedTemporaryFiles{true};

} // namespace

std::string TemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // There is one generator per thread, seeded once from std::random_device with the process id
  // shifted into the high 32 bits.
  thread_local std::mt19937_64 random(std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32));
  std::string name(kTemporaryPrefix);
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

bool IsTemporaryName(std::string_view name) {
  return name.size() == kTemporaryNameLength && name.starts_with(kTemporaryPrefix);
}

bool LockAsCreated(int dirFd, const std::string &name, int fd) {
  struct stat opened {
  }, named{};
  // The checks run in order and each must pass: the exclusive lock (waiting until it is held),
  // then the same device and inode for the descriptor and for the name, which is not followed if
  // it is a link.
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

bool UnnamedTemporaryFiles() { return gUnnamedTemporaryFiles; }

void UseUnnamedTemporaryFiles(bool use) { gUnnamedTemporaryFiles = use; }

int CreateLockedTemporaryFolder(const std::string &folder, const std::string &fileName, std::string &path) {
  const int dirFd = OpenFolder(folder, fileName);
  // Up to 100 random names are tried; a name that already exists is simply drawn again, and any
  // other mkdir failure throws at once.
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
    // A folder removed by a leftover removal between mkdirat and the lock fails the check; its
    // descriptor is closed and a new name is tried.
    if (fd >= 0 && LockAsCreated(dirFd, name, fd)) {
      ::close(dirFd);
      path = (fs::path(folder) / name).string();
      return fd;
    }
    if (fd >= 0)
      ::close(fd);
  }
  ::close(dirFd);
  // All 100 attempts were lost, so the failure is reported as if the name existed.
  ThrowCannotCreate(fileName, EEXIST);
}

void RemoveLeftoverTemporaries(const std::string &folder) {
  // A folder that cannot be opened is left alone, with nothing reported.
  DIR *dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  const int dirFd = ::dirfd(dir);
  while (const dirent *e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsTemporaryName(name))
      continue;
    // O_NONBLOCK and O_NOCTTY keep the open from blocking or taking a terminal, whatever carries
    // the name; O_NOFOLLOW skips links.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
      continue;
    struct stat st {};
    // Held by nobody: its writer is gone. Removed while locked, so that no writer takes it meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0) {
      // A regular file is unlinked and a folder is a parts folder; anything else with such a name
      // is left in place.
      if (S_ISREG(st.st_mode)) {
        ::unlinkat(dirFd, name.c_str(), 0);
      } else if (S_ISDIR(st.st_mode)) {
        const fs::path leftover = fs::path(folder) / name;
        std::error_code ec;
        // The marker means the parts were complete, so each one is moved into the folder,
        // replacing any file of that name, before the parts folder goes.
        if (fs::exists(leftover / kPartsCompleteMarker, ec)) {
          std::vector<fs::path> parts;
          // The entries are collected first and renamed afterwards, so the folder is not changed
          // while it is being iterated.
          for (const fs::directory_entry &part : fs::directory_iterator(leftover, ec))
            if (part.path().filename() != kPartsCompleteMarker)
              parts.push_back(part.path());
          for (const fs::path &part : parts)
            fs::rename(part, fs::path(folder) / part.filename(), ec);
        }
        // Every error lands in ec and is not acted on: what cannot be removed stays until a later
        // pass.
        fs::remove_all(leftover, ec);
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
}
