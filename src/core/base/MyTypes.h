// Plain records, fixed arrays, colour type and callbacks shared by every module.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

constexpr int MAX_SIZE_PARAM_ARRAY = 10000;

// 0x00BBGGRR: red in the low byte.
using TGraphicsColor = int32_t;

struct TCleValeur {
  std::string K;
  std::string V;
  bool operator==(const TCleValeur &) const = default;
};

using TCleValeurArray = std::array<TCleValeur, 65>;
using TStringArray = std::array<std::string, 65>;

// 10001 strings, indices 0..MAX_SIZE_PARAM_ARRAY. Entries past the last one set read as empty
// strings, so a short list costs only what it holds.
class THugeStringArray {
public:
  static constexpr int Size = MAX_SIZE_PARAM_ARRAY + 1;
  const std::string &operator[](int i) const {
    static const std::string empty;
    return i >= 0 && i < static_cast<int>(FItems.size()) ? FItems[i] : empty;
  }
  std::string &at(int i) {
    if (i >= static_cast<int>(FItems.size()))
      FItems.resize(i + 1);
    return FItems[i];
  }
  int Stored() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::string> FItems;
};

struct TPoint2Df {
  double X = 0.0;
  double Y = 0.0;
  bool operator==(const TPoint2Df &) const = default;
};

struct TPoint3Df {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  bool operator==(const TPoint3Df &) const = default;
};

using TArrayPts2Df = std::vector<TPoint2Df>;
using TArrayPts3Df = std::vector<TPoint3Df>;

// One corner of a polygon.
struct TPointSHP2F {
  int32_t Numero = 0;
  double X = 0.0;
  double Y = 0.0;
  TGraphicsColor Couleur = 0;
  int32_t IndexOrvane = 0;
  bool operator==(const TPointSHP2F &) const = default;
};

using TIdxVertexOrvane = int64_t;

struct TVertexOrvane {
  TIdxVertexOrvane Numero = 0;
  std::string Nom;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  bool operator==(const TVertexOrvane &) const = default;
};

// A zone's vertex positions, -1 after the last point; an outline of any length. Only the entries up
// to the last one written are stored: every entry past them reads as -1.
class TListePointsZone {
public:
  int32_t operator[](int i) const { return i >= 0 && i < static_cast<int>(FItems.size()) ? FItems[i] : -1; }
  // Writes entry i (0 or more); entries skipped over read as -1.
  void Set(int i, int32_t value) {
    if (i < 0)
      return;
    if (i >= static_cast<int>(FItems.size())) {
      if (value == -1)
        return;
      FItems.resize(static_cast<size_t>(i) + 1, -1);
    }
    FItems[static_cast<size_t>(i)] = value;
    while (!FItems.empty() && FItems.back() == -1)
      FItems.pop_back();
  }
  // Every entry back to -1.
  void Clear() { FItems.clear(); }
  // Room for the first n entries, so that writing them in turn allocates once.
  void Reserve(int n) { FItems.reserve(static_cast<size_t>(std::max(n, 0))); }
  // Points before the first -1.
  int Count() const {
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i)
      if (FItems[i] == -1)
        return i;
    return static_cast<int>(FItems.size());
  }
  // The points before the first -1: the zone's ring as stored (Count() entries).
  std::span<const int32_t> Points() const { return {FItems.data(), static_cast<size_t>(Count())}; }
  bool operator==(const TListePointsZone &o) const { return FItems == o.FItems; }

private:
  std::vector<int32_t> FItems;
};

struct TUneZone {
  int32_t IDZone = 0;
  int32_t IDMassif = 0;
  TGraphicsColor Couleur = 0;
  std::string NomZone;
  int32_t NbPts = 0;
  TListePointsZone ListePointsZone;
  double Bounds_X1 = 0.0;
  double Bounds_Y1 = 0.0;
  double Bounds_X2 = 0.0;
  double Bounds_Y2 = 0.0;
  bool Drawn = false;
  bool operator==(const TUneZone &) const = default;
};

using PUneZone = TUneZone *;

using TProcRedraw = std::function<void()>;
using TProcPick = std::function<void(TPoint2Df)>;
