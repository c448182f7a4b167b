// Shared by the fuzz targets: a promise that does not hold stops the run with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#define FUZZ_CHECK(cond)                                                                                               \
  do {                                                                                                                 \
    if (!(cond)) {                                                                                                     \
      std::fprintf(stderr, "promise broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                                 \
      std::abort();                                                                                                    \
    }                                                                                                                  \
  } while (0)

inline bool IsTrimmed(std::string_view s) {
  return s.empty() || (static_cast<unsigned char>(s.front()) > 32 && static_cast<unsigned char>(s.back()) > 32);
}

// Writes the input to a file of its own and returns its name (readers take file names). In memory
// (/dev/shm) where there is one: the writers' temporary files and renames then cost no disk work.
inline std::string InputFile(const uint8_t *data, size_t size, const char *suffix) {
  static std::string name = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tessarel-fuzz-" +
                            std::to_string(::getpid()) + suffix;
  std::FILE *f = std::fopen(name.c_str(), "wb");
  if (!f)
    std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return name;
}
