#include "gis/GisParts.h"

#include "base/Errors.h"
#include "io/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

PartsFolder::PartsFolder(const std::string &target) : FFileName(target), FTarget(FollowLinks(target)) {
  RequireReplaceable(FFileName, FTarget);
  const fs::path t(FTarget);
  FDir = t.parent_path().empty() ? fs::path(".") : t.parent_path();
  std::string path;
  FLock = CreateLockedTemporaryFolder(FDir.string(), FFileName, path);
  FPath = path;
}

PartsFolder::~PartsFolder() {
  std::error_code ec;
  fs::remove_all(FPath, ec);
  ::close(FLock);
}

void PartsFolder::MoveInPlace() {
  std::vector<fs::path> parts;
  for (const fs::directory_entry &e : fs::directory_iterator(FPath))
    parts.push_back(e.path());
  std::sort(parts.begin(), parts.end());
  for (const fs::path &p : parts) {
    std::error_code ec;
    if (fs::is_directory(FDir / p.filename(), ec))
      ThrowCannotCreate(FFileName, EISDIR);
    RequireReplaceable(FFileName, (FDir / p.filename()).string());
  }
  for (const fs::path &p : parts) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      ThrowCannotWrite(FFileName, errno);
    KeepPermissions(fd, (FDir / p.filename()).string());
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced != 0)
      ThrowCannotWrite(FFileName, synced);
  }
  for (const fs::path &p : parts) {
    std::error_code ec;
    fs::rename(p, FDir / p.filename(), ec);
    if (ec)
      ThrowCannotCreate(FFileName, ec.value());
  }
  if (const int dirFd = ::open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  RemoveLeftoverTemporaries(FDir.string());
}
