// The memory a reader may take: what the system has available, asked for once a buffer grows past
// a size where it matters, and the fixed allowance of a device that never ends.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

// The memory one reader may hold: asked for once, when a buffer first passes 64 MiB (below that, a
// buffer is taken without asking). `limit` 0: what the system has available (MemoryForReading).
class MemoryBudget {
public:
  MemoryBudget(const std::string &fileName, size_t limit) : FFileName(fileName), FLimit(limit) {}
  // Throws FileError ("Mémoire insuffisante pour lire le fichier") when `bytes` in all would pass
  // the budget.
  void Require(size_t bytes);

private:
  const std::string &FFileName;
  size_t FLimit;
};

// A character device that is not a terminal (/dev/zero, /dev/urandom): no file that ends, read up
// to kDeviceReadLimit (io/TextFile.h).
bool IsEndlessDevice(int fd, const struct stat &st);
