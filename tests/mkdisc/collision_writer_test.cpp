// The collision grid writer read back with the program's reader.
#include "tools/mkdisc/collision_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "physics/collision_grid.h"

namespace mkdisc {
namespace {

CollisionPrimitive Prim(std::initializer_list<float> xyz, uint8_t surface, uint16_t cls) {
  CollisionPrimitive p;
  auto it = xyz.begin();
  for (int v = 0; v < 3; ++v)
    for (int k = 0; k < 3; ++k) p.mVertex[v][k] = *it++;
  p.mSurface = surface;
  p.mClass = cls;
  return p;
}

TEST(CollisionWriter, TrianglesRoundTripInEitherWinding) {
  const std::vector<CollisionPrimitive> in = {
      Prim({0, 0, 0, 10, 0, 0, 0, 0, 10}, 0, 1),      // the search's own winding
      Prim({30, 1, 30, 30, 2, 40, 40, 3, 30}, 3, 2),  // the other winding: rewound
      Prim({50, 0, 50, 60, 0, 50, 70, 0, 50}, 9, 1),  // degenerate: dropped
      Prim({-40, 0, -40, -20, 0, -40, -40, 0, -20}, 2, 2),
  };
  const Bytes bytes = WriteCollisionGrid(in, false, 8.0f, 0.0f);
  CollisionGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Parse(bytes.data(), bytes.size(), 3, &error)) << error;
  CollisionGround ground(&grid);
  for (const CollisionPrimitive& p : {in[0], in[1], in[3]}) {
    const Vec4 c = V4((p.mVertex[0][0] + p.mVertex[1][0] + p.mVertex[2][0]) / 3, 0,
                      (p.mVertex[0][2] + p.mVertex[1][2] + p.mVertex[2][2]) / 3);
    int32_t tri;
    float w[3];
    ASSERT_EQ(ground.FindTriangle(c, &tri, w), 1) << int(p.mSurface);
    const CollisionGridRecord& r = grid.Record(static_cast<uint32_t>(tri));
    EXPECT_EQ(r.mSurface, p.mSurface);
    EXPECT_EQ(r.mClass, p.mClass);
    const float height = (p.mVertex[0][1] + p.mVertex[1][1] + p.mVertex[2][1]) / 3;
    EXPECT_NEAR(ground.PointOnTriangle(tri, w).y, height, 1e-5f);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(r.mSpare[k], 0);
  }
  int32_t tri;
  float w[3];
  EXPECT_EQ(ground.FindTriangle(V4(60, 0, 50), &tri, w), 0);
  // The extent covers every vertex; the cells tile it.
  const CollisionGridHeader& h = grid.Header();
  EXPECT_LE(h.mMinX, -40.0f);
  EXPECT_GE(h.mMaxX, 40.0f);
  EXPECT_FLOAT_EQ(h.mMaxX - h.mMinX, h.mCellX * h.mCellsX);
  EXPECT_FLOAT_EQ(h.mMaxZ - h.mMinZ, h.mCellZ * h.mCellsZ);
}

TEST(CollisionWriter, EdgesKeepTheirDirectionAndKind) {
  const std::vector<CollisionPrimitive> in = {Prim({0, 0, 0, 10, 0, 0, 10, 0, 0}, 0, 1),
                                              Prim({10, 0, 5, 0, 0, 5, 0, 0, 5}, 4, 1)};
  const Bytes bytes = WriteCollisionGrid(in, true, 16.0f, kCollisionEdgeMargin);
  CollisionGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Parse(bytes.data(), bytes.size(), 2, &error)) << error;
  const uint32_t cell = grid.CellOf(5.0f, 2.0f);
  ASSERT_EQ(grid.CellCount(cell), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const CollisionGridRecord& r = grid.Record(grid.CellStart(cell) + i);
    const Vec4 a = grid.Vertex(r.mVertex[0]), b = grid.Vertex(r.mVertex[1]);
    EXPECT_EQ(r.mVertex[2], r.mVertex[1]);
    EXPECT_EQ(a.x, in[i].mVertex[0][0]);
    EXPECT_EQ(a.z, in[i].mVertex[0][2]);
    EXPECT_EQ(b.x, in[i].mVertex[1][0]);
    EXPECT_EQ(r.mSurface, in[i].mSurface);
  }
  // The margin enters an edge in the cells beside it too.
  EXPECT_EQ(grid.CellCount(grid.CellOf(5.0f, -3.0f)), 2u);
}

TEST(CollisionWriter, SampleFilesGoIntoTheCircuitPack) {
  PackImageBuilder pack;
  AddCollisionFilesToPack(pack, false);
  EXPECT_EQ(pack.FileCount(), 2u);
  for (bool left : {false, true}) {
    const Bytes ground = WriteSampleCollisionGround(SampleCircuit(left));
    const Bytes edges = WriteSampleCollisionEdges(SampleCircuit(left));
    CollisionGrid g, e;
    std::string error;
    EXPECT_TRUE(g.Parse(ground.data(), ground.size(), 3, &error)) << error;
    EXPECT_TRUE(e.Parse(edges.data(), edges.size(), 2, &error)) << error;
    EXPECT_LT(g.RecordCount(), 0x10000u);
  }
}

// Whether the segment p-q crosses any barrier edge (x-z plane).
bool CrossesEdge(const std::vector<CollisionPrimitive>& edges, float px, float pz, float qx, float qz) {
  auto side = [](float ax, float az, float bx, float bz, float cx, float cz) {
    return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
  };
  for (const CollisionPrimitive& e : edges) {
    const float ax = e.mVertex[0][0], az = e.mVertex[0][2], bx = e.mVertex[1][0], bz = e.mVertex[1][2];
    const float d1 = side(ax, az, bx, bz, px, pz), d2 = side(ax, az, bx, bz, qx, qz);
    const float d3 = side(px, pz, qx, qz, ax, az), d4 = side(px, pz, qx, qz, bx, bz);
    if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return true;
  }
  return false;
}

// The sample circuit is closed: ground under the track, its run-offs, the pit lane and the pit
// lane's margins up to and behind their barriers, and a barrier between the pit lane and the end
// of the ground everywhere along the lane (the ramps beside the pit entry and exit included).
TEST(CollisionWriter, SampleCircuitHasGroundUpToItsBarriersAndBarriersWhereItEnds) {
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "pits on the left" : "pits on the right");
    const CircuitGeometry& c = SampleCircuit(left);
    const Bytes bytes = WriteSampleCollisionGround(c);
    CollisionGrid grid;
    std::string error;
    ASSERT_TRUE(grid.Parse(bytes.data(), bytes.size(), 3, &error)) << error;
    CollisionGround ground(&grid);
    auto hasGround = [&](float x, float z) {
      int32_t tri;
      float w[3];
      return ground.FindTriangle(V4(x, 0, z), &tri, w) == 1;
    };
    const float e = kCircuitTrackHalfWidth + kCircuitKerbWidth;
    int missing = 0;
    // Off the 2 m cross-sections and the station lines, so that no point lies on a seam.
    for (float d = 0.37f; d < c.mLength; d += 2.0f) {
      const CircuitSample s = c.At(d);
      // Up to a metre from the barriers, as near as a car comes (the strip behind them is for
      // thrown parts).
      for (float l = -(e + s.mRunOffLeft) + 1.13f; l <= e + s.mRunOffRight - 1.0f; l += 1.0f) {
        // Inside a tight bend the stations stop short of the bend's centre.
        if (std::fabs(s.mCurvature) > 1e-6f && l * s.mCurvature > 1.0f - 0.6f * std::fabs(s.mCurvature)) continue;
        float x, z;
        c.ToWorld(d, l, &x, &z);
        if (!hasGround(x, z) && ++missing < 5) ADD_FAILURE() << "no ground at distance " << d << " lateral " << l;
      }
    }
    const float side = left ? -1.0f : 1.0f;
    const std::vector<CollisionPrimitive> edges = SampleBarrierEdges(c);
    const float pitLength = c.mPitLane.back().mDistance;
    for (float d = 1.37f; d < pitLength - 1.0f; d += 2.0f) {
      const CircuitSample p = c.PitLaneAt(d);
      for (float l = -kPitLaneHalfWidth + 0.13f; l <= 18.5f; l += 1.0f) {
        const float x = p.mX + p.RightX() * l * side, z = p.mZ + p.RightZ() * l * side;
        if (!hasGround(x, z) && ++missing < 10)
          ADD_FAILURE() << "no ground at pit lane distance " << d << " lateral " << l;
      }
      // Outwards from the lane to beyond the end of its ground: a barrier on the way.
      const float l = 20.0f * side;
      EXPECT_TRUE(CrossesEdge(edges, p.mX, p.mZ, p.mX + p.RightX() * l, p.mZ + p.RightZ() * l))
          << "no barrier outside the pit lane at distance " << d << " (z " << p.mZ << ")";
    }
    EXPECT_EQ(missing, 0);
  }
}

TEST(CollisionWriterDeathTest, TooManyRecordsStopsTheTool) {
  // One big triangle over 300 x 300 cells of 1 m is entered in 90000 cells.
  const std::vector<CollisionPrimitive> in = {Prim({0, 0, 0, 600, 0, 0, 0, 0, 600}, 0, 1)};
  EXPECT_DEATH(WriteCollisionGrid(in, false, 1.0f, 0.0f), "more than its tables hold");
}

}  // namespace
}  // namespace mkdisc
