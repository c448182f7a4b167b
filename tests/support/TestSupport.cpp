/*
 * Implements the helpers the tests share: temporary folders, whole-file reads and writes, the
 * journal's lines, runs of the command-line program with its standard error captured, and builders
 * of polygons, zones and zone structures. Two seeded generators build random grids, Tessellation
 * as a zone structure and GridPolygonText as polygon-file text. Each builds a shared edge's inner
 * points once and hands them reversed to the neighbouring cell, so adjacent rings list the same
 * points in opposite orders. The conversion service is initialised on first use and then shared,
 * through Lambert, by every later caller.
 */
#include "support/TestSupport.h"

#include "base/Format.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "geometry/UnitOrvaneZones.h"
#include "geometry/UnitPolygoneSHP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

TempDir::TempDir() {
  std::random_device rd;
  // Two random_device draws joined make a clash with another run's folder unlikely;
  // create_directories does not fail on a folder that already exists.
  FPath = std::filesystem::temp_directory_path() / ("tessarel-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(FPath);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights are added back first so that a test that left the folder read-only still lets
  // remove_all empty it; the error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

void WriteFile(const std::string &fileName, const std::string &content) {
  std::ofstream f(fileName, std::ios::binary);
  f << content;
  // Checked only after writing, so a failed open and a failed write both throw.
  if (!f)
    throw std::runtime_error("cannot write " + fileName);
}

std::string ReadFile(const std::string &fileName) {
  std::ifstream f(fileName, std::ios::binary);
  if (!f)
    throw std::runtime_error("cannot read " + fileName);
  std::ostringstream s;
  // Copying through rdbuf reads the whole binary stream, so CR LF endings come back byte for byte.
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
  // Standard output is discarded and standard error goes to a file in a temporary folder, read
  // back once the command returns; args enter the shell line as given.
  const std::string cmd =
      Quoted(std::string(TESSAREL_BIN) + "/tessarel-cli") + " " + args + " >/dev/null 2>" + Quoted(errFile);
  const int rc = std::system(cmd.c_str());
  err = ReadFile(errFile);
  // A run ended by a signal, not by exit, gives -1.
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

TStructureZonesOrvane MakeStructure(const std::vector<TPoint2Df> &Points,
                                    const std::vector<std::vector<int32_t>> &Zones) {
  TStructureZonesOrvane s;
  s.Initialise();
  for (const TPoint2Df &p : Points)
    s.AddVertexOrvaneByXY(p.X, p.Y);
  for (size_t z = 0; z < Zones.size(); ++z) {
    TUneZone Z;
    Z.IDZone = static_cast<int32_t>(z) + 1;
    Z.NomZone = "Zone " + std::to_string(z + 1);
    Z.Couleur = 0x00FFFF00;
    Z.Drawn = true;
    for (size_t i = 0; i < Zones[z].size(); ++i)
      Z.ListePointsZone.Set(static_cast<int>(i), Zones[z][i]);
    Z.NbPts = static_cast<int32_t>(Zones[z].size());
    s.AddZone(Z);
  }
  return s;
}

std::vector<int32_t> PointList(const TUneZone &Z) {
  std::vector<int32_t> r;
  // Stops at the first entry equal to -1, not at NbPts.
  for (int i = 0; Z.ListePointsZone[i] != -1; ++i)
    r.push_back(Z.ListePointsZone[i]);
  return r;
}

TStructureZonesOrvane Tessellation(uint32_t Seed, int Cols, int Rows) {
  using Ring = std::vector<int32_t>;
  std::mt19937 rnd(Seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
  std::vector<TPoint2Df> points;
  // Node numbers are 1-based and row by row: with Cols = 2, node(0, 1) = 1 * 3 + 0 + 1 = 4.
  auto node = [&](int i, int j) { return static_cast<int32_t>(j * (Cols + 1) + i + 1); };
  for (int j = 0; j <= Rows; ++j)
    for (int i = 0; i <= Cols; ++i)
      points.push_back({i * 1000 + uniform(-150, 150), j * 1000 + uniform(-150, 150)});
  std::map<std::pair<int32_t, int32_t>, Ring> edges; // inner points from the lower node to the higher
  // Inner points are made once per unordered pair, stored from the lower node to the higher, and
  // returned reversed when walked from the higher node.
  auto edge = [&](int32_t a, int32_t b) {
    const bool forward = a < b;
    const auto key = forward ? std::pair{a, b} : std::pair{b, a};
    auto it = edges.find(key);
    if (it == edges.end()) {
      const TPoint2Df p = points[key.first - 1], q = points[key.second - 1];
      const double len = std::hypot(q.X - p.X, q.Y - p.Y);
      // (nx, ny) is the unit normal to the left of p to q; across moves a point along it.
      const double nx = -(q.Y - p.Y) / len, ny = (q.X - p.X) / len;
      auto at = [&](double t, double across) {
        points.push_back({p.X + t * (q.X - p.X) + across * nx, p.Y + t * (q.Y - p.Y) + across * ny});
        // The number returned is the new size, which is the point's 1-based number.
        return static_cast<int32_t>(points.size());
      };
      Ring inner;
      const int kind = std::uniform_int_distribution<int>(0, 3)(rnd);
      if (kind == 0) {
        // k from 0 to 5 evenly spaced points on the segment: k = 3 gives t = 0.25, 0.5, 0.75; k =
        // 0 leaves the edge bare.
        const int k = std::uniform_int_distribution<int>(0, 5)(rnd);
        for (int m = 1; m <= k; ++m)
          inner.push_back(at(m / (k + 1.0), 0));
      } else if (kind == 1) {
        const int k = std::uniform_int_distribution<int>(3, 12)(rnd);
        for (int m = 1; m <= k; ++m) {
          const double t = m / (k + 1.0);
          // sin(pi t) is 0 at both ends, so the wiggle is widest mid-edge and fades at the nodes.
          inner.push_back(at(t, uniform(-120, 120) * std::sin(std::numbers::pi * t)));
        }
      } else if (kind == 2) {
        const int columns = std::uniform_int_distribution<int>(2, 5)(rnd);
        const double amplitude = uniform(60, 180);
        double side = std::uniform_int_distribution<int>(0, 1)(rnd) ? 1 : -1;
        // Column boundaries spread over t in [0.25, 0.75]; columns = 2 gives 0.25, 0.5, 0.75, each
        // column two points on one side before side flips.
        auto t = [&](int c) { return 0.25 + 0.5 * c / columns; };
        inner.push_back(at(t(0), 0));
        for (int c = 0; c < columns; ++c) {
          inner.push_back(at(t(c), side * amplitude));
          inner.push_back(at(t(c + 1), side * amplitude));
          side = -side;
        }
        inner.push_back(at(t(columns), 0));
      } else {
        // Rows back and forth along the edge, stepping across it.
        const int rows = 2 * std::uniform_int_distribution<int>(1, 3)(rnd) + 1; // odd: the last row ends far
        const double half = uniform(80, 180), near = uniform(0.3, 0.4), far = uniform(0.6, 0.7);
        inner.push_back(at(near - 0.05, 0));
        inner.push_back(at(near - 0.05, -half));
        for (int r = 0; r < rows; ++r) {
          // across runs from -half at r = 0 to +half at the last row; r % 2 swaps near and far, so
          // each row runs back over the previous one.
          const double across = -half + 2 * half * r / (rows - 1);
          inner.push_back(at(r % 2 ? far : near, across));
          inner.push_back(at(r % 2 ? near : far, across));
        }
        inner.push_back(at(far + 0.05, half));
        inner.push_back(at(far + 0.05, 0));
      }
      // Stored in key order, as at measured t from key.first.
      it = edges.emplace(key, inner).first;
    }
    Ring r = it->second;
    if (!forward)
      std::reverse(r.begin(), r.end());
    return r;
  };
  std::vector<Ring> zones;
  for (int j = 0; j < Rows; ++j)
    for (int i = 0; i < Cols; ++i) {
      // Corners (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1): counter-clockwise with y up.
      const int32_t corners[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
      Ring ring;
      for (int e = 0; e < 4; ++e) {
        ring.push_back(corners[e]);
        const Ring inner = edge(corners[e], corners[(e + 1) % 4]);
        ring.insert(ring.end(), inner.begin(), inner.end());
      }
      // The first corner is repeated to close the ring.
      ring.push_back(corners[0]);
      zones.push_back(ring);
    }
  return MakeStructure(points, zones);
}

std::string GridPolygonText(uint32_t Seed, int Cols, int Rows, int K, double Jitter, double DupRate) {
  constexpr double kCell = 2000, kX0 = 650000, kY0 = 6860000;
  std::mt19937 rnd(Seed);
  std::uniform_real_distribution<double> unit(-1, 1), chance(0, 1);
  struct TruePoint {
    int32_t Number;
    TPoint2Df At;
  };
  int32_t next = 0;
  // Here node gives a 0-based index into nodes; point numbers come from next, starting at 1.
  const auto node = [&](int i, int j) { return static_cast<size_t>(j) * static_cast<size_t>(Cols + 1) + i; };
  std::vector<TruePoint> nodes;
  for (int j = 0; j <= Rows; ++j)
    for (int i = 0; i <= Cols; ++i)
      nodes.push_back({++next, {kX0 + i * kCell + 0.2 * kCell * unit(rnd), kY0 + j * kCell + 0.2 * kCell * unit(rnd)}});
  // The inner points of the edge from node a to node b, in that order.
  std::map<std::pair<size_t, size_t>, std::vector<TruePoint>> edges;
  const auto edge = [&](size_t a, size_t b) {
    // A reversed copy of an edge already made from b to a; otherwise new points are numbered on
    // from next.
    if (const auto it = edges.find({b, a}); it != edges.end())
      return std::vector<TruePoint>(it->second.rbegin(), it->second.rend());
    std::vector<TruePoint> inner;
    const TPoint2Df pa = nodes[a].At, pb = nodes[b].At;
    const double len = std::hypot(pb.X - pa.X, pb.Y - pa.Y);
    // K - 1 inner points at t = k / K, each offset sideways by up to 0.05 * kCell = 100 m; K = 1
    // gives none.
    for (int k = 1; k < K; ++k) {
      const double t = static_cast<double>(k) / K, side = 0.05 * kCell * unit(rnd);
      inner.push_back({++next,
                       {pa.X + t * (pb.X - pa.X) - side * (pb.Y - pa.Y) / len,
                        pa.Y + t * (pb.Y - pa.Y) + side * (pb.X - pa.X) / len}});
    }
    edges[{a, b}] = inner;
    return inner;
  };
  std::string text;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      const size_t corners[4] = {node(c, r), node(c + 1, r), node(c + 1, r + 1), node(c, r + 1)};
      std::vector<TruePoint> ring;
      for (int e = 0; e < 4; ++e) {
        ring.push_back(nodes[corners[e]]);
        const std::vector<TruePoint> inner = edge(corners[e], corners[(e + 1) % 4]);
        ring.insert(ring.end(), inner.begin(), inner.end());
      }
      const int n = r * Cols + c;
      text += Format("polygone\t%d\tCommune %d\t255\t0\t0\r\n", {n + 1, n + 1});
      std::string first;
      for (const TruePoint &p : ring) {
        double dx, dy;
        do {
          dx = unit(rnd), dy = unit(rnd);
        } while (dx * dx + dy * dy > 1);
        const std::string line =
            Format("    %d\t%.2f\t%.2f\r\n", {p.Number, p.At.X + Jitter * dx, p.At.Y + Jitter * dy});
        text += line;
        // n > 0 keeps the first polygon free of duplicated lines.
        if (n > 0 && chance(rnd) < DupRate)
          text += line;
        // The first line written, jitter included, is kept so that the closing line repeats it
        // exactly.
        if (first.empty())
          first = line;
      }
      text += first + "endpolygone\r\n";
    }
  return text;
}

std::string CrLf(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto &l : lines)
    s += l + "\r\n";
  return s;
}

TConversionSysteme &ConversionService() {
  // A function-local static is initialised once even across threads; a failed Initialiser is
  // recorded in whichever test first calls.
  static TConversionSysteme conv = [] {
    TConversionSysteme c;
    EXPECT_TRUE(c.Initialiser());
    return c;
  }();
  return conv;
}

TPoint2Df Lambert(double lon, double lat) {
  TPoint2Df p;
  // A failed conversion is recorded as a test failure and leaves p at its default.
  EXPECT_TRUE(ConversionService().ConversionWGS84VersLambert("LT93", lon, lat, p.X, p.Y));
  return p;
}
