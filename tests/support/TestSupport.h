// Small helpers shared by the tests: a temporary folder and the journal's lines.
#pragma once

#include "base/MyTypes.h"
#include "base/Progress.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path &path() const { return FPath; }
  std::string file(const std::string &name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

void WriteFile(const std::string &fileName, const std::string &content);
std::string ReadFile(const std::string &fileName);
// The journal's lines as held now.
std::vector<std::string> JournalLines();
// Empties the journal (each test starts with an empty one).
void ClearJournal();

// Runs TESSAREL_BIN/tessarel-cli with `args` (quoted by the caller as needed): its exit status,
// with its standard error in `err`.
int RunCli(const std::string &args, std::string &err);
// Shell quoting of one argument.
std::string Quoted(const std::string &s);

class TPolygoneSHP;
// A polygon with these corners, added with AddSommetByXY.
std::unique_ptr<TPolygoneSHP> MakePolygone(int32_t numero, const std::string &nom,
                                           std::initializer_list<TPoint2Df> pts);
// A zone with these point-list entries.
TUneZone MakeZone(int32_t id, std::initializer_list<int32_t> points, const std::string &nom = "Z");
class TStructureZonesOrvane;
// A structure from vertices (positions 1, 2, ... in order) and zones given as point lists: zone z
// numbered z + 1, named "Zone <z + 1>", colour 0x00FFFF00.
TStructureZonesOrvane MakeStructure(const std::vector<TPoint2Df> &Points,
                                    const std::vector<std::vector<int32_t>> &Zones);
// The point list of a zone, up to its first -1.
std::vector<int32_t> PointList(const TUneZone &Z);
// A grid of Cols x Rows cells of 1000 m whose nodes are moved at random; every cell edge, shared by
// its two cells, is straight with collinear points, wiggles, or runs a meander (a square wave
// across the edge, or rows back and forth along it, whose shortcuts easily cross them). Rings turn counter-clockwise
// and repeat their first vertex at the end, as generation makes them.
// Zone z is cell (z % Cols, z / Cols).
TStructureZonesOrvane Tessellation(uint32_t Seed, int Cols, int Rows);
// A polygon file of Cols x Rows cells of 2000 m whose nodes are moved at random: each edge is cut
// into K pieces whose inner points wiggle sideways, and each polygon (K corners an edge, counter-
// clockwise, its first corner repeated at the end) writes its own copy of every corner, moved by up
// to Jitter metres, numbered after the true point it copies. Outside the first polygon a corner
// line is written twice in a row with probability DupRate.
std::string GridPolygonText(uint32_t Seed, int Cols, int Rows, int K, double Jitter, double DupRate);
// Lines joined with CR LF, as the writers end them.
std::string CrLf(std::initializer_list<std::string> lines);

class TConversionSysteme;
// The conversion service beside the programs, started once.
TConversionSysteme &ConversionService();
// Lambert-93 of a WGS84 point, through the same conversion service the readers use.
TPoint2Df Lambert(double lon, double lat);

// A progress that records its steps and asks to stop once it saw CancelAfter of them (never while
// CancelAfter is negative).
class RecordingProgress : public Progress {
public:
  explicit RecordingProgress(int64_t cancelAfter = -1) : CancelAfter(cancelAfter) {}
  void Step(int64_t done, int64_t total) override { Steps.emplace_back(done, total); }
  bool Cancelled() const override { return CancelAfter >= 0 && static_cast<int64_t>(Steps.size()) >= CancelAfter; }
  std::vector<std::pair<int64_t, int64_t>> Steps;
  int64_t CancelAfter;
};

// Files may grow to `bytes` only while alive, as on a full disk (a write past it fails with EFBIG).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit small = FOld;
    small.rlim_cur = bytes;
    FSet = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, SIG_DFL);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  bool set() const { return FSet; }

private:
  rlimit FOld{};
  bool FSet = false;
};
