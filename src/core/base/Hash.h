// The 64-bit mixer of the program's hash tables (node look-up, merging grid): every bit of the
// input changes about half of the bits of the result, so that keys that differ little (numbers in
// sequence, neighbouring cells) land far apart.
#pragma once

#include <cstdint>

inline uint64_t MixBits64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}
