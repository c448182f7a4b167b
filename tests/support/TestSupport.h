// Small helpers shared by the tests: a temporary folder and the journal's lines.
#pragma once

#include "base/MyTypes.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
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
// Lines joined with CR LF, as the writers end them.
std::string CrLf(std::initializer_list<std::string> lines);

// Lambert-93 of a WGS84 point, through the same conversion service the readers use.
TPoint2Df Lambert(double lon, double lat);
