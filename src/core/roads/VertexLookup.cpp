#include "roads/VertexLookup.h"

#include "base/Hash.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Node numbers come from the file, which could choose them to collide in a fixed hash and make
// every look-up walk the table: each process mixes in a seed of its own.
const uint64_t kHashSeed = [] {
  uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (const std::runtime_error &) {
  }
  // The clock and the stack's address differ from run to run as well, whatever the device gives.
  seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ULL;
  seed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
  return seed;
}();

size_t HashId(TIdxVertexOrvane k) { return static_cast<size_t>(MixBits64(static_cast<uint64_t>(k) ^ kHashSeed)); }

} // namespace

void TVertexLookup::Table::Clear(size_t expected) {
  size_t capacity = 64;
  while (capacity < expected * 2)
    capacity <<= 1;
  FSlots.assign(capacity, Slot{0, -1});
  mask = capacity - 1;
  count = 0;
}

TVertexLookup::Table::Slot *TVertexLookup::Table::Locate(TIdxVertexOrvane key) {
  size_t h = HashId(key) & mask;
  while (FSlots[h].pos != -1 && FSlots[h].key != key)
    h = (h + 1) & mask;
  return &FSlots[h];
}

int64_t TVertexLookup::Table::Get(TIdxVertexOrvane key) const {
  size_t h = HashId(key) & mask;
  while (FSlots[h].pos != -1) {
    if (FSlots[h].key == key)
      return FSlots[h].pos;
    h = (h + 1) & mask;
  }
  return -1;
}

void TVertexLookup::Table::InsertFirst(TIdxVertexOrvane key, int64_t pos) {
  if ((count + 1) * 2 > FSlots.size()) {
    BigVector<Slot> old;
    old.swap(FSlots);
    Clear(old.size());
    for (const Slot &s : old)
      if (s.pos != -1) {
        *Locate(s.key) = s;
        ++count;
      }
  }
  Slot *s = Locate(key);
  if (s->pos == -1) {
    *s = Slot{key, pos};
    ++count;
  }
}

void TVertexLookup::Reset() {
  FCaughtValid = false;
  FFirstValid = false;
  FProbeWork = 0;
  FSorted = true;
  for (int32_t i = 1; i < FList.GetNbVertex() && FSorted; ++i)
    FSorted = FList.VertexAt(i - 1).Numero <= FList.VertexAt(i).Numero;
}

void TVertexLookup::Appended() {
  FCaughtValid = false;
  FProbeWork = 0;
  const int32_t pos = FList.GetNbVertex() - 1;
  const TIdxVertexOrvane id = FList.VertexAt(pos).Numero;
  if (FSorted && pos > 0)
    FSorted = FList.VertexAt(pos - 1).Numero <= id;
  if (FFirstValid)
    FFirst.InsertFirst(id, pos);
}

void TVertexLookup::BuildFirst() {
  const int32_t n = FList.GetNbVertex();
  FFirst.Clear(static_cast<size_t>(n));
  constexpr int32_t ahead = 16; // slots fetched early: the numbers land all over the table
  for (int32_t i = 0; i < n; ++i) {
    if (i + ahead < n)
      __builtin_prefetch(&FFirst.FSlots[HashId(FList.VertexAt(i + ahead).Numero) & FFirst.mask]);
    FFirst.InsertFirst(FList.VertexAt(i).Numero, i);
  }
  FFirstValid = true;
}

size_t TVertexLookup::LongestProbe() const {
  if (!FFirstValid)
    return 0;
  size_t longest = 0;
  for (size_t i = 0; i < FFirst.FSlots.size(); ++i)
    if (FFirst.FSlots[i].pos != -1)
      longest = std::max(longest, ((i - HashId(FFirst.FSlots[i].key)) & FFirst.mask) + 1);
  return longest;
}

void TVertexLookup::BuildAll() {
  if (!FSorted && !FCaughtValid && FList.GetNbVertex() > 0)
    BuildCaught();
}

void TVertexLookup::Prefetch(TIdxVertexOrvane Idx) const {
  if (!FSorted && FCaughtValid)
    __builtin_prefetch(&FFirst.FSlots[HashId(Idx) & FFirst.mask]);
}

void TVertexLookup::BuildCaught() {
  if (!FFirstValid)
    BuildFirst();
  // The binary search over positions lo..hi is a tree: the middle position, then the left half
  // for smaller numbers and the right half for greater ones. The numbers that reach a position
  // lie strictly between the bounds its ancestors set; the position answers for its own number
  // when that number lies within them. At most one position does so for each number; the
  // numbers no position answers for come from the scan, at their first position.
  FCaught.Clear(64);
  struct Frame {
    int64_t lo, hi;
    TIdxVertexOrvane above, below; // bounds: above < number < below
    bool hasAbove, hasBelow;
  };
  std::vector<Frame> stack;
  stack.push_back({0, FList.GetNbVertex() - 1, 0, 0, false, false});
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    if (f.lo > f.hi)
      continue;
    const int64_t p = (f.lo + f.hi) / 2;
    const TIdxVertexOrvane v = FList.VertexAt(static_cast<int32_t>(p)).Numero;
    if ((!f.hasAbove || f.above < v) && (!f.hasBelow || v < f.below))
      FCaught.InsertFirst(v, p);
    stack.push_back({f.lo, p - 1, f.above, f.hasBelow ? std::min(f.below, v) : v, f.hasAbove, true});
    stack.push_back({p + 1, f.hi, f.hasAbove ? std::max(f.above, v) : v, f.below, true, f.hasBelow});
  }
  FCaughtValid = true;
}

int64_t TVertexLookup::Find(TIdxVertexOrvane Idx) {
  const int32_t n = FList.GetNbVertex();
  if (n == 0)
    return -1;
  // On numbers in ascending order the binary search finds every number present.
  if (FSorted)
    return FList.FindDepth(0, n - 1, Idx);
  if (FCaughtValid) {
    const int64_t caught = FCaught.Get(Idx);
    return caught >= 0 ? caught : FFirst.Get(Idx);
  }
  int64_t P = FList.FindDepth(0, n - 1, Idx);
  FProbeWork += static_cast<uint64_t>(std::bit_width(static_cast<uint32_t>(n)));
  if (P < 0) {
    if (!FFirstValid)
      BuildFirst();
    P = FFirst.Get(Idx);
  }
  // Once the searches on this state of the list have cost about a pass over it, the table of
  // answers pays for itself.
  if (FProbeWork > static_cast<uint64_t>(n) / 4 + 64)
    BuildCaught();
  return P;
}
