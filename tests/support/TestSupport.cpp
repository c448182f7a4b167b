#include "support/TestSupport.h"

#include "conversion/ConversionsCoordonnees.h"

#include <gtest/gtest.h>

#include "geometry/UnitPolygoneSHP.h"

#include "base/Journal.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

TempDir::TempDir() {
  std::random_device rd;
  FPath = std::filesystem::temp_directory_path() / ("tessarel-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(FPath);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

void WriteFile(const std::string &fileName, const std::string &content) {
  std::ofstream f(fileName, std::ios::binary);
  f << content;
  if (!f)
    throw std::runtime_error("cannot write " + fileName);
}

std::string ReadFile(const std::string &fileName) {
  std::ifstream f(fileName, std::ios::binary);
  if (!f)
    throw std::runtime_error("cannot read " + fileName);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> JournalLines() {
  std::vector<std::string> lines;
  auto &j = Journal::Instance();
  for (int64_t i = 0; i < j.Count(); ++i)
    lines.push_back(j.Line(i));
  return lines;
}

void ClearJournal() { Journal::Instance().Clear(); }

int RunCli(const std::string &args, std::string &err) {
  TempDir dir;
  const std::string errFile = dir.file("stderr.txt");
  const std::string cmd =
      Quoted(std::string(TESSAREL_BIN) + "/tessarel-cli") + " " + args + " >/dev/null 2>" + Quoted(errFile);
  const int rc = std::system(cmd.c_str());
  err = ReadFile(errFile);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::unique_ptr<TPolygoneSHP> MakePolygone(int32_t numero, const std::string &nom,
                                           std::initializer_list<TPoint2Df> pts) {
  auto p = std::make_unique<TPolygoneSHP>();
  p->SetNumero(numero);
  p->SetNom(nom);
  for (const auto &pt : pts)
    p->AddSommetByXY(pt.X, pt.Y);
  return p;
}

TUneZone MakeZone(int32_t id, std::initializer_list<int32_t> points, const std::string &nom) {
  TUneZone z;
  z.IDZone = id;
  z.NomZone = nom;
  int i = 0;
  for (int32_t p : points)
    z.ListePointsZone.Set(i++, p);
  z.NbPts = i;
  return z;
}

std::string CrLf(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto &l : lines)
    s += l + "\r\n";
  return s;
}

TPoint2Df Lambert(double lon, double lat) {
  static TConversionSysteme conv = [] {
    TConversionSysteme c;
    EXPECT_TRUE(c.Initialiser());
    return c;
  }();
  TPoint2Df p;
  EXPECT_TRUE(conv.ConversionWGS84VersLambert("LT93", lon, lat, p.X, p.Y));
  return p;
}
