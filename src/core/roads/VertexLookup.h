// The node index of the road sections: vertices found by number in a vertex list, through hash
// tables, with the answers of the list's own search.
#pragma once

#include "geometry/VertexUnit.h"
#include "io/BigBuffer.h"

#include <cstddef>
#include <cstdint>

// Finds vertices by number exactly as TListeVertex::FindVertexByIdx does (binary search, then the
// first vertex of that number in position order), including on unsorted lists and with repeated
// numbers, but through hash tables, so that a file read does not turn quadratic. Its owner tells
// it of every change of the list.
class TVertexLookup {
public:
  explicit TVertexLookup(const TListeVertex &list) : FList(list) {}
  // The list was emptied, refilled or reordered.
  void Reset();
  // One vertex was appended to the list.
  void Appended();
  // The position FindVertexByIdx takes its result from, or -1 when no vertex has that number.
  int64_t Find(TIdxVertexOrvane Idx);
  // Builds every table Find reads: until the list changes, Find then only reads, and may run on
  // several threads at once.
  void BuildAll();
  // Starts fetching what Find(Idx) will read.
  void Prefetch(TIdxVertexOrvane Idx) const;
  // The most slots a look-up reads in the table of first positions (0 before it is built): how
  // well the hash spreads the numbers.
  size_t LongestProbe() const;

private:
  // Open addressing, number -> position.
  struct Table {
    struct Slot {
      TIdxVertexOrvane key;
      int64_t pos; // -1: free
    };
    BigVector<Slot> FSlots;
    size_t mask = 0;
    size_t count = 0;
    void Clear(size_t expected);
    // Sets the position of `key` unless it has one already; grows as needed.
    void InsertFirst(TIdxVertexOrvane key, int64_t pos);
    int64_t Get(TIdxVertexOrvane key) const;
    Slot *Locate(TIdxVertexOrvane key);
  };
  void BuildFirst();
  void BuildCaught();

  const TListeVertex &FList;
  bool FSorted = true; // numbers in ascending order: the binary search alone answers
  Table FFirst;        // the first position of each number, kept up to date on append
  bool FFirstValid = false;
  Table FCaught; // numbers the binary search finds, and where; valid for one state of the list
  bool FCaughtValid = false;
  uint64_t FProbeWork = 0; // binary-search steps spent since the list last changed
};
