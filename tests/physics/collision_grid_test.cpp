// The circuit's collision files: reading, the triangle search and the ground query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "physics/collision_grid.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/collision_writer.h"

namespace {

using mkdisc::Bytes;
using mkdisc::CollisionPrimitive;

CollisionPrimitive Tri(float x0, float z0, float x1, float z1, float x2, float z2, uint8_t surface = 0,
                       uint16_t cls = 1, float y = 0.0f) {
  CollisionPrimitive p;
  const float v[3][3] = {{x0, y, z0}, {x1, y, z1}, {x2, y, z2}};
  std::memcpy(p.mVertex, v, sizeof v);
  p.mSurface = surface;
  p.mClass = cls;
  return p;
}

struct Loaded {
  Bytes bytes;
  CollisionGrid grid;
  CollisionGround ground;
  explicit Loaded(Bytes b, int vertices = 3) : bytes(std::move(b)) {
    std::string error;
    EXPECT_TRUE(grid.Parse(bytes.data(), bytes.size(), vertices, &error)) << error;
    ground.SetGrid(&grid);
  }
};

// Two triangles making the square (0..10, 0..10), one big cell.
Bytes Square(float cell = 100.0f) {
  return mkdisc::WriteCollisionGrid({Tri(0, 0, 10, 0, 0, 10, 4, 1), Tri(10, 0, 10, 10, 0, 10, 5, 2)}, false, cell, 0);
}

TEST(CollisionGridFile, HeaderAndTablesRoundTrip) {
  Loaded l(Square());
  const CollisionGridHeader& h = l.grid.Header();
  EXPECT_EQ(h.mCellsX, 1);
  EXPECT_EQ(h.mCellsZ, 1);
  EXPECT_EQ(h.mTrackLength, 0.0f);
  EXPECT_LE(h.mMinX, 0.0f);
  EXPECT_GE(h.mMaxX, 10.0f);
  EXPECT_EQ(l.grid.RecordCount(), 2u);
  EXPECT_EQ(l.grid.VertexCount(), 4u);  // the shared diagonal stored once
  EXPECT_EQ(l.grid.Record(0).mSurface, 4);
  EXPECT_EQ(l.grid.Record(1).mClass, 2);
}

TEST(CollisionGridFile, SingleCellTakesEveryPositionAndClampsOutside) {
  Loaded l(Square());
  for (float x : {-1000.0f, 5.0f, 1e9f})
    for (float z : {-1e9f, 5.0f, 1000.0f}) EXPECT_EQ(l.grid.CellOf(x, z), 0u);
  Loaded m(Square(4.0f));
  const uint16_t nx = m.grid.Header().mCellsX, nz = m.grid.Header().mCellsZ;
  ASSERT_GT(nx, 1);
  EXPECT_EQ(m.grid.CellOf(-50.0f, -50.0f), 0u);
  EXPECT_EQ(m.grid.CellOf(500.0f, -50.0f), nx - 1u);
  EXPECT_EQ(m.grid.CellOf(-50.0f, 500.0f), (nz - 1u) * nx);
  EXPECT_EQ(m.grid.CellOf(NAN, NAN), 0u);
}

TEST(CollisionGroundSearch, WeightsSurfaceAndEdges) {
  Loaded l(Square());
  int32_t tri = -1;
  float w[3];
  ASSERT_EQ(l.ground.FindTriangle(V4(2, 0, 3), &tri, w), 1);
  const Vec4 p = l.ground.PointOnTriangle(tri, w);
  EXPECT_NEAR(p.x, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
  EXPECT_EQ(l.grid.Record(static_cast<uint32_t>(tri)).mSurface, 4);
  // On the shared diagonal the search still finds ground; outside the square nothing does.
  EXPECT_EQ(l.ground.FindTriangle(V4(5, 0, 5), &tri, w), 1);
  EXPECT_NEAR(l.ground.PointOnTriangle(tri, w).x, 5.0f, 1e-5f);
  EXPECT_EQ(l.ground.FindTriangle(V4(20, 0, 5), &tri, w), 0);
}

// A 2 x 2 block of squares, each cut along a diagonal, so that edges and one vertex are shared.
std::vector<CollisionPrimitive> Block() {
  std::vector<CollisionPrimitive> t;
  for (float x0 : {0.0f, 10.0f})
    for (float z0 : {0.0f, 10.0f}) {
      t.push_back(Tri(x0, z0, x0 + 10, z0, x0, z0 + 10));
      t.push_back(Tri(x0 + 10, z0, x0 + 10, z0 + 10, x0, z0 + 10));
    }
  return t;
}

TEST(CollisionGroundSearch, EverySharedEdgeAndVertexHasExactlyOneOwner) {
  const std::vector<CollisionPrimitive> block = Block();
  // Each triangle alone in a grid of its own: the triangles that find a point are its owners.
  std::vector<std::unique_ptr<Loaded>> alone;
  for (const CollisionPrimitive& t : block)
    alone.push_back(std::make_unique<Loaded>(mkdisc::WriteCollisionGrid({t}, false, 100.0f, 0)));
  Loaded whole(mkdisc::WriteCollisionGrid(block, false, 100.0f, 0));
  const float points[][2] = {{10, 10}, {10, 5}, {10, 15}, {5, 10}, {15, 10}, {5, 5}, {15, 15}, {5, 15}, {15, 5}};
  for (const auto& p : points) {
    int owners = 0;
    int32_t tri;
    float w[3];
    for (const auto& l : alone) owners += l->ground.FindTriangle(V4(p[0], 0, p[1]), &tri, w);
    EXPECT_EQ(owners, 1) << p[0] << " " << p[1];
    EXPECT_EQ(whole.ground.FindTriangle(V4(p[0], 0, p[1]), &tri, w), 1) << p[0] << " " << p[1];
  }
}

TEST(CollisionGroundSearch, StrictTestKeptForTheHintedTriangle) {
  Loaded l(Square());
  GroundHit hit;
  // A point on the diagonal with the first triangle hinted: the strict test refuses it there, the
  // search then gives the owner (the hint follows it), and the height is the same either way.
  int32_t tri;
  float w[3];
  ASSERT_EQ(l.ground.FindTriangle(V4(5, 0, 5), &tri, w), 1);
  int32_t hint = 1 - tri;
  ASSERT_TRUE(l.ground.QueryGround(V4(5, 3, 5), &hit, 0, &hint));
  EXPECT_EQ(hint, tri);
  EXPECT_NEAR(hit.mPoint.y, 0.0f, 1e-6f);
}

TEST(CollisionGroundSearch, SkipClass) {
  Loaded l(Square());
  struct Case {
    float x, z;
    int skip;
    int found;
  } cases[] = {{2, 2, 0, 1}, {8, 8, 0, 1}, {2, 2, -1, 1}, {8, 8, -1, 0}, {2, 2, 1, 0}, {8, 8, 1, 1}, {8, 8, 7, 1}};
  for (const Case& c : cases) {
    int32_t tri;
    float w[3];
    EXPECT_EQ(l.ground.FindTriangle(V4(c.x, 0, c.z), &tri, w, c.skip), c.found) << c.x << " " << c.skip;
  }
}

TEST(CollisionGroundSearch, EmptyCellFindsNothing) {
  // Two small triangles far apart: the cells between them hold no records.
  Loaded l(mkdisc::WriteCollisionGrid({Tri(0, 0, 2, 0, 0, 2), Tri(40, 40, 42, 40, 40, 42)}, false, 4.0f, 0));
  int32_t tri;
  float w[3];
  const uint32_t cell = l.grid.CellOf(20.0f, 20.0f);
  EXPECT_EQ(l.grid.CellCount(cell), 0u);
  EXPECT_EQ(l.ground.FindTriangle(V4(20, 0, 20), &tri, w), 0);
  EXPECT_EQ(l.ground.FindTriangle(V4(40.5f, 0, 40.5f), &tri, w), 1);
}

TEST(CollisionGroundQuery, HintPlaneAndFlatResults) {
  // A slope rising 1 m per 10 m of x.
  Loaded l(mkdisc::WriteCollisionGrid({[] {
                                        CollisionPrimitive p = Tri(0, 0, 10, 0, 0, 10, 3);
                                        p.mVertex[1][1] = 1.0f;
                                        return p;
                                      }()},
                                      false, 100.0f, 0));
  GroundHit hit;
  int32_t hint = -1;
  ASSERT_TRUE(l.ground.QueryGround(V4(4, 5, 2), &hit, 0, &hint));
  EXPECT_NEAR(hit.mPoint.y, 0.4f, 1e-5f);
  EXPECT_EQ(hit.mSurface, 3);
  EXPECT_EQ(hint, 0);
  EXPECT_GT(hit.mNormal.y, 0.99f);
  EXPECT_LT(hit.mNormal.x, 0.0f);
  EXPECT_NEAR(l.ground.GetGroundHeight(V4(4, 5, 2)), 0.4f, 1e-5f);
  // Off the triangle with a hint: its plane all the same.
  ASSERT_TRUE(l.ground.QueryGround(V4(20, 0, 20), &hit, 0, &hint));
  EXPECT_NEAR(hit.mPoint.y, 2.0f, 1e-4f);
  // Off it without a hint: no ground, the result untouched.
  GroundHit untouched;
  untouched.mSurface = 77;
  EXPECT_FALSE(l.ground.QueryGround(V4(20, 0, 20), &untouched));
  EXPECT_EQ(untouched.mSurface, 77);
  EXPECT_EQ(l.ground.GetGroundHeight(V4(20, 0, 20)), 0.0f);
  // No grid at all: the point itself, straight up, surface 0.
  CollisionGround none;
  ASSERT_TRUE(none.QueryGround(V4(1, 2, 3), &hit));
  EXPECT_EQ(hit.mPoint.y, 2.0f);
  EXPECT_EQ(hit.mNormal.y, 1.0f);
  EXPECT_EQ(hit.mSurface, 0);
}

// Corruptions of a valid file; each must be refused with a message.
TEST(CollisionGridFile, MalformedFilesAreRefused) {
  const Bytes good = Square(4.0f);
  struct Case {
    const char* name;
    void (*corrupt)(Bytes&);
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"short header", [](Bytes& b) { b.resize(0x20); }},
      {"truncated records", [](Bytes& b) { b.resize(b.size() - 40); }},
      {"zero cells", [](Bytes& b) { std::memset(&b[0x24], 0, 4); }},
      {"huge cells", [](Bytes& b) { std::memset(&b[0x24], 0xFF, 4); }},
      {"zero cell size", [](Bytes& b) { std::memset(&b[0x10], 0, 4); }},
      {"nan extent", [](Bytes& b) { std::memset(&b[0x00], 0xFF, 4); }},
      {"start table beyond the end", [](Bytes& b) { std::memset(&b[0x18], 0x7F, 4); }},
      {"count table beyond the end", [](Bytes& b) { std::memset(&b[0x1C], 0x7F, 4); }},
      {"record offset inside the header", [](Bytes& b) { std::memset(&b[0x20], 0, 4); }},
      {"vertex offset beyond the end", [](Bytes& b) { std::memset(&b[0x28], 0x7F, 4); }},
      {"cell count past the records",
       [](Bytes& b) {
         uint32_t off;
         std::memcpy(&off, &b[0x1C], 4);
         b[off] = 0xFF;
         b[off + 1] = 0xFF;
       }},
      {"vertex not a number",
       [](Bytes& b) {
         uint32_t off;
         std::memcpy(&off, &b[0x28], 4);
         std::memset(&b[off + 4], 0xFF, 4);
       }},
      {"vertex far out of range",
       [](Bytes& b) {
         uint32_t off;
         std::memcpy(&off, &b[0x28], 4);
         const float far = 3.0e7f;
         std::memcpy(&b[off], &far, 4);
       }},
      {"infinite cell size",
       [](Bytes& b) {
         const float inf = INFINITY;
         std::memcpy(&b[0x14], &inf, 4);
       }},
      {"extent inside out",
       [](Bytes& b) {
         const float big = 500.0f;
         std::memcpy(&b[0x00], &big, 4);
       }},
      {"vertex index out of range",
       [](Bytes& b) {
         uint32_t off;
         std::memcpy(&off, &b[0x20], 4);
         b[off] = 0xFF;
         b[off + 1] = 0x7F;
       }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.corrupt(b);
    CollisionGrid grid;
    std::string error;
    EXPECT_FALSE(grid.Parse(b.data(), b.size(), 3, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_FALSE(grid.Valid()) << c.name;
  }
}

// Both pit sides of the short lap, and the grand prix lap (which the grid holds only with its
// straights cut coarser).
class SampleGround : public ::testing::TestWithParam<std::pair<bool, mkdisc::SampleCircuitLength>> {};

TEST_P(SampleGround, SurfacesAcrossTheTrack) {
  const auto [left, length] = GetParam();
  const mkdisc::CircuitGeometry built = mkdisc::BuildSampleCircuit(left, length);
  const mkdisc::CircuitGeometry& g =
      length == mkdisc::SampleCircuitLength::kShort ? mkdisc::SampleCircuit(left) : built;
  Loaded l(mkdisc::WriteSampleCollisionGround(g));
  Loaded e(mkdisc::WriteSampleCollisionEdges(g), 2);
  EXPECT_GT(e.grid.RecordCount(), 2000u);
  int missing = 0;
  for (float d = 1.37f; d < g.mLength; d += 7.13f) {  // off the strips' diagonals
    const mkdisc::CircuitSample s = g.At(d);
    struct Probe {
      float lateral;
      int surface;  // -1 either run-off kind
    } probes[] = {{0.0f, 0}, {-3.0f, 0}, {5.5f, 0}, {-6.5f, 1}, {6.5f, 1}, {-7.5f, -1}};
    for (const Probe& p : probes) {
      float x, z;
      g.ToWorld(d, p.lateral, &x, &z);
      GroundHit hit;
      if (!l.ground.QueryGround(V4(x, 1, z), &hit)) {
        ++missing;
        ADD_FAILURE() << "no ground at " << d << " " << p.lateral << " (" << x << ", " << z << ")";
        continue;
      }
      EXPECT_EQ(hit.mPoint.y, 0.0f);
      // The pit lane's surface wins where its ramps cross the kerb and run-off.
      const bool nearPits = std::fabs(s.mX) < 0.01f && std::fabs(s.mZ) > 180.0f && std::fabs(s.mZ) < 300.0f;
      if (nearPits) continue;
      if (p.surface >= 0)
        EXPECT_EQ(hit.mSurface, p.surface) << d << " " << p.lateral;
      else
        EXPECT_TRUE(hit.mSurface == 2 || hit.mSurface == 3) << d << " " << p.lateral;
    }
  }
  EXPECT_EQ(missing, 0);
  // Every pit box and garage stands on the pit lane's ground.
  for (const auto* table : {&g.mPitBoxes, &g.mGarages})
    for (const mkdisc::CircuitPlacement& p : *table) {
      GroundHit hit;
      ASSERT_TRUE(l.ground.QueryGround(V4(p.mPosition[0], 1, p.mPosition[2]), &hit));
      EXPECT_EQ(hit.mSurface, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPitSides, SampleGround,
                         ::testing::Values(std::pair{false, mkdisc::SampleCircuitLength::kShort},
                                           std::pair{true, mkdisc::SampleCircuitLength::kShort},
                                           std::pair{false, mkdisc::SampleCircuitLength::kGrandPrix}));

}  // namespace

namespace {

// The search as first written: every record of the cell in order, the three cross products of
// whole vectors, the tie rule on the zero ones. The search four records at a time must find the
// same triangle with the same weights, bit for bit.
int ReferenceFind(const CollisionGrid& grid, const Vec4& p, int32_t* triangle, float w[3], int skipClass) {
  const uint32_t cell = grid.CellOf(p.x, p.z);
  for (uint32_t i = grid.CellStart(cell); i < grid.CellStart(cell) + grid.CellCount(cell); ++i) {
    const CollisionGridRecord& r = grid.Record(i);
    if (skipClass == -1 && r.mClass == 2) continue;
    if (skipClass != 0 && skipClass != -1 && r.mClass == 1) continue;
    const Vec4 q1 = grid.Vertex(r.mVertex[0]), q2 = grid.Vertex(r.mVertex[1]), q3 = grid.Vertex(r.mVertex[2]);
    const float a = Cross(q2 - q1, p - q2).y, b = Cross(q3 - q2, p - q3).y, c = Cross(q1 - q3, p - q1).y;
    const auto owns = [](const Vec4& from, const Vec4& to) {
      const float dz = to.z - from.z, dx = to.x - from.x;
      return dz > 0.0f || (dz == 0.0f && dx > 0.0f);
    };
    const auto side = [&](float v, const Vec4& from, const Vec4& to) {
      return v < 0.0f || (v == 0.0f && owns(from, to));
    };
    if (!(side(a, q1, q2) && side(b, q2, q3) && side(c, q3, q1))) continue;
    const float n = Cross(q2 - q1, q3 - q2).y;
    if (!(n != 0.0f)) continue;
    w[0] = b / n;
    w[2] = a / n;
    w[1] = 1.0f - w[0] - w[2];
    *triangle = static_cast<int32_t>(i);
    return 1;
  }
  return 0;
}

void ExpectSameSearch(const Loaded& l, const std::vector<Vec4>& points) {
  for (const Vec4& p : points)
    for (int skip : {0, -1, 1}) {
      int32_t got = -1, want = -1;
      float gw[3] = {}, ww[3] = {};
      const int found = l.ground.FindTriangle(p, &got, gw, skip);
      ASSERT_EQ(found, ReferenceFind(l.grid, p, &want, ww, skip)) << p.x << " " << p.z << " skip " << skip;
      if (!found) continue;
      ASSERT_EQ(got, want) << p.x << " " << p.z << " skip " << skip;
      ASSERT_EQ(std::memcmp(gw, ww, sizeof gw), 0) << p.x << " " << p.z;
    }
}

// Points of every kind: each triangle's corners and edge midpoints (the tie rule), points just
// beside them, and points spread over the whole grid.
std::vector<Vec4> ProbePoints(const CollisionGrid& grid) {
  std::vector<Vec4> points;
  for (uint32_t i = 0; i < grid.RecordCount(); i += 7) {
    const CollisionGridRecord& r = grid.Record(i);
    for (int e = 0; e < 3; ++e) {
      const Vec4 a = grid.Vertex(r.mVertex[e]), b = grid.Vertex(r.mVertex[(e + 1) % 3]);
      points.push_back(a);
      points.push_back((a + b) * 0.5f);
      points.push_back(V4(std::nextafter(a.x, 1e9f), 0, a.z));
    }
  }
  const CollisionGridHeader& h = grid.Header();
  uint32_t seed = 99;
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const float fx = static_cast<float>(seed >> 8) / 16777216.0f;
    seed = seed * 1664525u + 1013904223u;
    const float fz = static_cast<float>(seed >> 8) / 16777216.0f;
    points.push_back(V4(h.mMinX + (h.mMaxX - h.mMinX) * fx, 0, h.mMinZ + (h.mMaxZ - h.mMinZ) * fz));
  }
  return points;
}

TEST(CollisionGroundSearch, FourAtATimeFindsWhatTheSingleTestFinds) {
  Loaded block(mkdisc::WriteCollisionGrid(Block(), false, 7.0f, 0));
  ExpectSameSearch(block, ProbePoints(block.grid));
  Loaded sample(mkdisc::WriteSampleCollisionGround(mkdisc::SampleCircuit(false)));
  ExpectSameSearch(sample, ProbePoints(sample.grid));
}

// A ground made to test the sub-cell lists: a mesh of 1 m squares cut along alternating
// diagonals (shared edges and vertices everywhere), a second layer of run-off over part of it
// (overlaps, decided by the cell's order), triangles of every size from 5 cm to 40 m, and needles.
std::vector<CollisionPrimitive> Soup() {
  std::vector<CollisionPrimitive> t;
  for (int x = 0; x < 24; ++x)
    for (int z = 0; z < 24; ++z) {
      const float x0 = static_cast<float>(x), z0 = static_cast<float>(z);
      if ((x + z) % 2 == 0) {
        t.push_back(Tri(x0, z0, x0 + 1, z0, x0, z0 + 1));
        t.push_back(Tri(x0 + 1, z0, x0 + 1, z0 + 1, x0, z0 + 1));
      } else {
        t.push_back(Tri(x0, z0, x0 + 1, z0, x0 + 1, z0 + 1));
        t.push_back(Tri(x0, z0, x0 + 1, z0 + 1, x0, z0 + 1));
      }
    }
  for (int i = 0; i < 6; ++i) {
    const float x0 = 4.0f + 3.0f * static_cast<float>(i);
    t.push_back(Tri(x0, 2, x0 + 2.5f, 3, x0 + 0.5f, 9, 7, 2, 0.5f));
  }
  uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 300; ++i) {
    const float size = 0.05f * std::pow(800.0f, next());
    const float x = -8.0f + 48.0f * next(), z = -8.0f + 48.0f * next();
    t.push_back(Tri(x, z, x + size * next(), z + size * next(), x - size * next(), z + size * next(), 1,
                    static_cast<uint16_t>(1 + i % 2), next()));
  }
  // Needles: a third vertex a hair off the line of the other two, and a long thin sliver.
  for (int i = 0; i < 40; ++i) {
    const float x = 48.0f * next(), z = 48.0f * next(), dx = 30.0f * next() - 15.0f, dz = 30.0f * next() - 15.0f;
    const float off = i % 2 ? 1e-4f : 1e-2f;
    t.push_back(Tri(x, z, x + dx, z + dz, x + 0.5f * dx - off * dz, z + 0.5f * dz + off * dx, 2, 1, 1.0f));
  }
  return t;
}

// Every record's corners and edge points, each with the neighbouring floats on all four sides,
// points outside the grid, and points spread over it.
std::vector<Vec4> NearEveryEdge(const CollisionGrid& grid) {
  std::vector<Vec4> points = ProbePoints(grid);
  const auto around = [&points](const Vec4& p) {
    points.push_back(V4(p.x, 0, p.z));
    for (float to : {-1e9f, 1e9f}) {
      points.push_back(V4(std::nextafter(p.x, to), 0, p.z));
      points.push_back(V4(p.x, 0, std::nextafter(p.z, to)));
    }
  };
  for (uint32_t i = 0; i < grid.RecordCount(); ++i) {
    const CollisionGridRecord& r = grid.Record(i);
    for (int e = 0; e < 3; ++e) {
      const Vec4 a = grid.Vertex(r.mVertex[e]), b = grid.Vertex(r.mVertex[(e + 1) % 3]);
      around(a);
      around((a + b) * 0.5f);
      around(a + (b - a) * 0.25f);
    }
  }
  const CollisionGridHeader& h = grid.Header();
  for (float x : {h.mMinX - 50.0f, h.mMinX, h.mMaxX, h.mMaxX + 50.0f, NAN})
    for (float z : {h.mMinZ - 50.0f, h.mMinZ, 5.5f, h.mMaxZ, h.mMaxZ + 50.0f}) points.push_back(V4(x, 0, z));
  return points;
}

TEST(CollisionGroundSearch, SubCellListsFindWhatTheWholeCellFinds) {
  for (float cell : {16.0f, 48.0f, 5.0f}) {
    Loaded soup(mkdisc::WriteCollisionGrid(Soup(), false, cell, 0));
    // The index is in use: some cell is split and its sub-cells list fewer records than it holds.
    GroundCellIndex index;
    bool split = false;
    for (uint32_t c = 0; c < uint32_t{soup.grid.Header().mCellsX} * soup.grid.Header().mCellsZ; ++c) {
      const uint32_t* list;
      uint32_t count;
      const CollisionGridHeader& h = soup.grid.Header();
      const float x = h.mMinX + h.mCellX * (static_cast<float>(c % h.mCellsX) + 0.5f);
      const float z = h.mMinZ + h.mCellZ * (static_cast<float>(c / h.mCellsX) + 0.5f);
      if (index.Candidates(soup.grid, c, x, z, &list, &count) && count < soup.grid.CellCount(c)) split = true;
      if (soup.grid.CellCount(c) <= GroundCellIndex::kSplitAbove) {
        EXPECT_FALSE(index.Candidates(soup.grid, c, x, z, &list, &count));
      }
    }
    EXPECT_TRUE(split) << cell;
    ExpectSameSearch(soup, NearEveryEdge(soup.grid));
  }
  Loaded sample(mkdisc::WriteSampleCollisionGround(mkdisc::SampleCircuit(true)));
  ExpectSameSearch(sample, NearEveryEdge(sample.grid));
}

// A new image parsed into the same memory is searched as itself, not through the table built for
// the one before.
TEST(CollisionGroundSearch, AnImageParsedAgainInPlaceIsSearchedAfresh) {
  const Bytes left = mkdisc::WriteCollisionGrid({Tri(0, 0, 10, 0, 0, 10, 4)}, false, 100.0f, 0);
  const Bytes right = mkdisc::WriteCollisionGrid({Tri(10, 10, 0, 10, 10, 0, 5)}, false, 100.0f, 0);
  ASSERT_EQ(left.size(), right.size());
  Loaded l(left);
  int32_t tri;
  float w[3];
  EXPECT_EQ(l.ground.FindTriangle(V4(2, 0, 2), &tri, w), 1);
  std::memcpy(l.bytes.data(), right.data(), right.size());
  std::string error;
  ASSERT_TRUE(l.grid.Parse(l.bytes.data(), l.bytes.size(), 3, &error)) << error;
  EXPECT_EQ(l.ground.FindTriangle(V4(2, 0, 2), &tri, w), 0);
  EXPECT_EQ(l.ground.FindTriangle(V4(8, 0, 8), &tri, w), 1);
}

}  // namespace

namespace {

// The soup on hills: every vertex raised by a slope and a swell, so that planes tilt every way,
// with steep walls (a metre of rise per 2 cm across) and walls a hair from vertical added.
std::vector<CollisionPrimitive> HillySoup() {
  std::vector<CollisionPrimitive> t = Soup();
  for (CollisionPrimitive& p : t)
    for (auto& v : p.mVertex)
      v[1] += 0.07f * v[0] - 0.04f * v[2] + 0.6f * std::sin(0.3f * v[0]) * std::cos(0.2f * v[2]);
  for (int i = 0; i < 12; ++i) {
    const float x = 2.0f + 3.5f * static_cast<float>(i), z = 30.0f - 2.0f * static_cast<float>(i);
    CollisionPrimitive wall = Tri(x, z, x + 1.0f, z, x, z + 0.02f, 3, 2, 1.0f);
    wall.mVertex[2][1] += 1.0f + static_cast<float>(i);
    t.push_back(wall);
    CollisionPrimitive sheer = Tri(x, z + 1, x + 2.0f, z + 1, x + 1.0f, z + 1 + 1e-5f, 3, 1, 0.0f);
    sheer.mVertex[2][1] = 3.0f;
    t.push_back(sheer);
  }
  return t;
}

TEST(CollisionGroundBound, NoQueryFindsGroundAboveTheBoundOverItsBox) {
  for (float cell : {16.0f, 5.0f}) {
    Loaded hills(mkdisc::WriteCollisionGrid(HillySoup(), false, cell, 0));
    const std::vector<Vec4> points = NearEveryEdge(hills.grid);
    uint32_t seed = 5, bounded = 0, found = 0;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (const Vec4& point : points) {
      GroundHit hit;
      const Vec4 p = V4(point.x, -1e4f, point.z);
      if (!hills.ground.QueryGround(p, &hit)) continue;
      ++found;
      // The point's own box, and boxes of up to 6 m round it.
      const float spread = 6.0f * next();
      const float boxes[][4] = {
          {p.x, p.z, p.x, p.z},
          {p.x - spread * next(), p.z - spread * next(), p.x + spread * next(), p.z + spread * next()}};
      for (const auto& b : boxes) {
        const float bound = hills.ground.HeightBound(b[0], b[1], b[2], b[3]);
        ASSERT_LE(hit.mPoint.y, bound) << p.x << " " << p.z << " box " << b[0] << " " << b[1] << " " << b[2] << " "
                                       << b[3];
        if (bound < 1e30f) ++bounded;
      }
    }
    EXPECT_GT(found, 1000u);
    // Cells and sub-cells without needles or sheer walls have a finite bound.
    EXPECT_GT(bounded, found / 10) << cell;
  }
}

TEST(CollisionGroundBound, TightOverFlatGroundAndNoneWhereItCannotBeShown) {
  Loaded sample(mkdisc::WriteSampleCollisionGround(mkdisc::SampleCircuit(false)));
  const mkdisc::CircuitGeometry& g = mkdisc::SampleCircuit(false);
  for (float d = 3.0f; d < g.mLength; d += 41.0f) {
    float x, z;
    g.ToWorld(d, 1.0f, &x, &z);
    // The sample circuit is flat at height 0: a car's box over it is bounded just above 0.
    const float bound = sample.ground.HeightBound(x - 2.5f, z - 1.0f, x + 2.5f, z + 1.0f);
    EXPECT_GE(bound, 0.0f) << d;
    EXPECT_LT(bound, 1e-3f) << d;
  }
  const float inf = INFINITY;
  const CollisionGridHeader& h = sample.grid.Header();
  EXPECT_EQ(sample.ground.HeightBound(NAN, 0, 1, 1), inf);
  EXPECT_EQ(sample.ground.HeightBound(5, 5, 4, 6), inf);                          // inside out
  EXPECT_EQ(sample.ground.HeightBound(h.mMinX, h.mMinZ, h.mMaxX, h.mMaxZ), inf);  // too many cells
  EXPECT_EQ(CollisionGround().HeightBound(0, 0, 1, 1), inf);
  // Where no record is listed nothing can be found.
  Loaded apart(mkdisc::WriteCollisionGrid({Tri(0, 0, 2, 0, 0, 2), Tri(40, 40, 42, 40, 40, 42)}, false, 4.0f, 0));
  EXPECT_EQ(apart.ground.HeightBound(19, 19, 21, 21), -inf);
  // A plane: above every height it takes over the box, and close to the highest.
  const FlatGroundQuery tilted(V4(3, 2, -1), V4(0.2f, 1.0f, -0.3f));
  for (const float size : {0.0f, 0.5f, 20.0f}) {
    const float x0 = -7.0f, z0 = 11.0f;
    const float bound = tilted.HeightBound(x0, z0, x0 + size, z0 + size);
    float highest = -inf;
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 20; ++j) {
        const float x = x0 + size * static_cast<float>(i) / 20.0f, z = z0 + size * static_cast<float>(j) / 20.0f;
        GroundHit hit;
        ASSERT_TRUE(tilted.QueryGround(V4(x, 0, z), &hit));
        highest = std::max(highest, hit.mPoint.y);
      }
    EXPECT_LE(highest, bound) << size;
    EXPECT_LT(bound - highest, 1e-3f) << size;
  }
}

}  // namespace
