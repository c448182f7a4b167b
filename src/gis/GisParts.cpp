#include "gis/GisParts.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "io/TextFile.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A new folder of GDAL's memory files, one per output.
std::string NewMemoryFolder() {
  static std::atomic<uint64_t> count{0};
  return Format("/vsimem/tessarel-%d-%d", {static_cast<int64_t>(::getpid()), static_cast<int64_t>(++count)});
}

// The files GDAL wrote in the memory folder, by name.
std::vector<std::string> MemoryParts(const std::string &folder) {
  std::vector<std::string> parts;
  char **names = VSIReadDir(folder.c_str());
  for (char **n = names; n && *n; ++n) {
    VSIStatBufL st;
    const std::string path = folder + "/" + *n;
    if (VSIStatL(path.c_str(), &st) == 0 && VSI_ISREG(st.st_mode))
      parts.push_back(*n);
  }
  CSLDestroy(names);
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Writes the memory file `part` to the open file fd; checks every write and that the file holds
// them all.
void CopyPart(const std::string &fileName, const std::string &part, int fd, bool regular) {
  vsi_l_offset length = 0;
  const GByte *data = VSIGetMemFileBuffer(part.c_str(), &length, FALSE);
  size_t done = 0;
  while (data && done < length) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(length) - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ThrowCannotWrite(fileName, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (!regular)
    return;
  if (::fsync(fd) != 0)
    ThrowCannotWrite(fileName, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    ThrowCannotWrite(fileName, errno);
  if (static_cast<vsi_l_offset>(st.st_size) != length)
    throw FileError(fileName, Format("Impossible d'écrire le fichier \"%s\" : %d octets écrits sur %d",
                                     {fileName, static_cast<int64_t>(st.st_size), static_cast<int64_t>(length)}));
}

// A descriptor that closes itself.
struct Fd {
  explicit Fd(int f) : fd(f) {}
  Fd(Fd &&o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd &operator=(Fd &&) = delete;
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

// The folder locked against the other writers that put parts in place there, for as long as it
// lives.
Fd LockFolder(const fs::path &dir, const std::string &fileName) {
  Fd lock{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (lock.fd < 0)
    ThrowCannotCreate(fileName, errno);
  while (::flock(lock.fd, LOCK_EX) != 0)
    if (errno != EINTR)
      ThrowCannotCreate(fileName, errno);
  return lock;
}

} // namespace

PartsFolder::PartsFolder(const std::string &target) : FFileName(target), FTarget(FollowLinks(target)) {
  RequireReplaceable(FFileName, FTarget);
  struct stat st {};
  FStraight = ::stat(FTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  const fs::path t(FTarget);
  FDir = t.parent_path().empty() ? fs::path(".") : t.parent_path();
  if (!FStraight) {
    {
      // A replacement a killed writer left half-done is completed before anything else.
      const Fd folderLock = LockFolder(FDir, FFileName);
      RemoveLeftoverTemporaries(FDir.string());
    }
    std::string path;
    FLock = CreateLockedTemporaryFolder(FDir.string(), FFileName, path);
    FPath = path;
  }
  FMemory = NewMemoryFolder();
  VSIMkdir(FMemory.c_str(), 0700);
}

PartsFolder::~PartsFolder() {
  VSIRmdirRecursive(FMemory.c_str());
  if (FLock >= 0) {
    // Complete parts that could not all be moved stay for the next write to move in place.
    std::error_code ec;
    if (!FMarked)
      fs::remove_all(FPath, ec);
    ::close(FLock);
  }
}

void PartsFolder::WriteStraight(const std::string &part) {
  Fd out{::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)};
  if (out.fd < 0)
    ThrowCannotCreate(FFileName, errno);
  CopyPart(FFileName, FMemory + "/" + part, out.fd, false);
}

void PartsFolder::MoveInPlace() {
  const std::vector<std::string> parts = MemoryParts(FMemory);
  if (parts.empty())
    throw FileError(FFileName,
                    Format("Impossible d'écrire le fichier \"%s\" : le format n'a écrit aucun fichier", {FFileName}));
  if (FStraight) {
    if (parts.size() != 1)
      throw FileError(FFileName,
                      Format("Impossible d'écrire le fichier \"%s\" : ce n'est pas un fichier ordinaire (périphérique "
                             "ou tube), il ne peut recevoir qu'un fichier et le format en écrit %d (%s, ...)",
                             {FFileName, static_cast<int64_t>(parts.size()), parts.front()}));
    WriteStraight(parts.front());
    return;
  }
  for (const std::string &p : parts) {
    std::error_code ec;
    if (fs::is_directory(FDir / p, ec))
      ThrowCannotCreate(FFileName, EISDIR);
    RequireReplaceable(FFileName, (FDir / p).string());
  }
  for (const std::string &p : parts) {
    Fd out{::open((FPath / p).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (out.fd < 0)
      ThrowCannotCreate(FFileName, errno);
    KeepPermissions(out.fd, (FDir / p).string());
    CopyPart(FFileName, FMemory + "/" + p, out.fd, true);
  }

  // One writer of the folder at a time puts its parts in place; a replacement a killed writer left
  // half-done is completed first.
  const Fd folderLock = LockFolder(FDir, FFileName);
  RemoveLeftoverTemporaries(FDir.string());

  // From here on the parts are complete: a writer killed during the renames leaves them marked so,
  // and the next write in the folder moves the rest in place.
  {
    Fd marker{::open((FPath / kPartsCompleteMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (marker.fd < 0)
      ThrowCannotCreate(FFileName, errno);
    if (::fsync(FLock) != 0)
      ThrowCannotWrite(FFileName, errno);
  }
  FMarked = true;
  for (const std::string &p : parts) {
    std::error_code ec;
    fs::rename(FPath / p, FDir / p, ec);
    if (ec)
      ThrowCannotCreate(FFileName, ec.value());
  }
  FMarked = false;
  ::fsync(folderLock.fd);
  RemoveLeftoverTemporaries(FDir.string());
}
