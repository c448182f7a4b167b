/*
 * Sets the memory one reader may hold and answers how much the system can give. Require asks the
 * system only once, and only when no fixed limit was given and a request passes 64 MiB; the answer
 * is then kept in FLimit. MemoryForReading reads MemAvailable or counts free pages, then lowers
 * that to the process's soft resource limits.
 */
#include "io/MemoryBudget.h"

#include "base/Errors.h"
#include "io/TextFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Below this, a buffer is taken without asking the system how much memory it has.
constexpr size_t kAskForMemoryAbove = size_t(64) << 20;

} // namespace

void MemoryBudget::Require(size_t bytes) {
  // With no limit yet, a request of at most 64 MiB passes without asking; once asked, FLimit holds
  // the answer, and later calls compare against it without asking again.
  if (FLimit == 0 && bytes <= kAskForMemoryAbove)
    return;
  if (FLimit == 0)
    FLimit = MemoryForReading();
  if (bytes > FLimit)
    ThrowNotEnoughMemory(FFileName);
}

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
    // Without a readable MemAvailable, the free physical pages times the page size are used; if
    // either is unknown, there is no system bound at all.
    available = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : SIZE_MAX;
  }
  // The soft limits on address space and data segment, when set, cap the answer.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit l{};
    if (::getrlimit(resource, &l) == 0 && l.rlim_cur != RLIM_INFINITY)
      available = std::min<uint64_t>(available, l.rlim_cur);
  }
  return static_cast<size_t>(std::min<uint64_t>(available, SIZE_MAX));
}

bool IsEndlessDevice(int fd, const struct stat &st) { return S_ISCHR(st.st_mode) && !::isatty(fd); }
