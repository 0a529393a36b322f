// Handing the circuit's collision files to the world: parse, relocation, reference point.
#include "physics/circuit_collision.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/file_test_support.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/collision_writer.h"

namespace {

using testsupport::ArenaCopy;

// Takes sample ground and edge files through CircuitCollision: parse, install into a PhysicsWorld,
// then clear. Parsing rewrites the ground image in place, so each test that needs the files builds
// its own Images. Both files are parsed before Install, which hands the world the passes, the edge
// image and a reference point; parsing the edges also fills the barrier globals, which Clear
// empties.
struct Images {
  ArenaCopy ground{mkdisc::WriteSampleCollisionGround(mkdisc::SampleCircuit(false))};
  ArenaCopy edges{mkdisc::WriteSampleCollisionEdges(mkdisc::SampleCircuit(false))};
};

uint32_t Word(const uint8_t* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

TEST(CircuitCollision, ParseRelocatesOnceInPlace) {
  Images images;
  uint8_t* g = images.ground.Data();
  uint32_t before[4];
  const size_t fields[4] = {0x18, 0x1C, 0x20, 0x28};
  // Keeps the offsets as stored in the file, since parsing overwrites them with addresses.
  for (int i = 0; i < 4; ++i) before[i] = Word(g, fields[i]);
  const float junk = 123.0f;
  // Fills the track length field with a value that parsing has to zero.
  std::memcpy(g + 0x2C, &junk, 4);

  CircuitCollision c;
  ASSERT_TRUE(c.ParseGroundGrid(g, static_cast<int32_t>(images.ground.Size())));
  const uint32_t base = ee::PointerToAddr32(g);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(g, fields[i]), base + before[i]) << i;
  EXPECT_EQ(Word(g, 0x2C), 0u);
  // The parsed flag guards a second call; a fresh parse of the relocated image is refused.
  EXPECT_TRUE(c.ParseGroundGrid(g, static_cast<int32_t>(images.ground.Size())));
  // Still one base added, not two.
  EXPECT_EQ(Word(g, 0x18), base + before[0]);
  CollisionGrid again;
  std::string error;
  // A new grid has no parsed flag to stop it, so it must itself reject fields that already hold
  // addresses.
  EXPECT_FALSE(again.Parse(g, images.ground.Size(), 3, &error));

  c.SetTrackLength(2500.0f);
  float length;
  std::memcpy(&length, g + 0x2C, 4);
  EXPECT_EQ(length, 2500.0f);
}

TEST(CircuitCollision, MissingFileIsRetriedMalformedIsRefused) {
  CircuitCollision c;
  EXPECT_FALSE(c.ParseGroundGrid(nullptr, 0));
  // A missing file leaves the flag clear, so a later call can try again.
  EXPECT_FALSE(c.mGroundParsed);
  ArenaCopy bad(std::vector<u8>(0x30, 0xFF));
  EXPECT_FALSE(c.ParseGroundGrid(bad.Data(), static_cast<int32_t>(bad.Size())));
  // The flag records that a file was tried, not that it is usable; Valid() tells the two apart.
  EXPECT_TRUE(c.mGroundParsed);
  EXPECT_FALSE(c.mGroundGrid.Valid());
  // The world then keeps the flat ground and its built-in passes.
  PhysicsWorld world;
  world.Init();
  // Remembered before Install to show that a refused grid does not replace the passes.
  CollisionPasses* builtIn = world.GetCollisionPasses();
  c.Install(world);
  EXPECT_EQ(world.GetCollisionPasses(), builtIn);
  EXPECT_EQ(world.mpEdgeGrid, nullptr);
  GroundHit hit;
  ASSERT_TRUE(world.Ground().QueryGround(V4(5, 3, 5), &hit));
  EXPECT_EQ(hit.mPoint.y, 0.0f);
}

TEST(CircuitCollision, InstallAndPublish) {
  Images images;
  CircuitCollision c;
  ASSERT_TRUE(c.ParseGroundGrid(images.ground.Data(), static_cast<int32_t>(images.ground.Size())));
  ASSERT_TRUE(c.ParseEdges(images.edges.Data(), static_cast<int32_t>(images.edges.Size())));
  EXPECT_EQ(gBarrierEdgeCount, c.mEdgeGrid.RecordCount());
  EXPECT_EQ(gBarrierEdgeVertices, c.mEdgeGrid.VertexTable());
  PhysicsWorld world;
  world.Init();
  c.Install(world);
  EXPECT_EQ(world.GetCollisionPasses(), &c.mPasses);
  EXPECT_EQ(world.mpEdgeGrid, images.edges.Data());
  const CollisionGridHeader& h = c.mGroundGrid.Header();
  // The reference point is the middle of the ground grid's bounds, at height 0.
  EXPECT_FLOAT_EQ(world.mReferencePoint.x, (h.mMinX + h.mMaxX) / 2);
  EXPECT_FLOAT_EQ(world.mReferencePoint.z, (h.mMinZ + h.mMaxZ) / 2);
  EXPECT_EQ(world.mReferencePoint.y, 0.0f);
  // A kerb answers through the world's ground.
  GroundHit hit;
  ASSERT_TRUE(world.Ground().QueryGround(V4(6.5f, 1, 10.3f), &hit));
  EXPECT_EQ(hit.mSurface, 1);
  EXPECT_EQ(GetGroundHeight(V4(6.5f, 1, 10.3f)), 0.0f);
  EXPECT_EQ(GetGroundHeight(V4(1e5f, 1, 1e5f)), 0.0f);  // no triangle there
  // The globals refer to the grid's own table, so they are reset along with it.
  c.Clear();
  EXPECT_EQ(gBarrierEdgeCount, 0u);
  EXPECT_EQ(gBarrierEdgeVertices, nullptr);
}

TEST(CircuitCollision, ChallengeReferencePoints) {
  struct Case {
    int32_t round;
    float x, z;
  } cases[] = {{12, 1118.7111f, 551.7005f}, {0, 0, 0},  {1, 163.046f, 451.7095f},
               {17, -576.01f, -111.034f},   {18, 0, 0}, {-3, 0, 0}};
  // No grid is parsed, so the points below cannot come from grid bounds. Session 8 looks them up
  // by round, and rounds 0, 18 and -3 give the origin.
  CircuitCollision c;
  for (const Case& k : cases) {
    const Vec4 p = c.ReferencePoint(8, k.round);
    EXPECT_FLOAT_EQ(p.x, k.x) << k.round;
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, k.z) << k.round;
  }
  // Outside challenge sessions, without a grid: the origin.
  EXPECT_EQ(c.ReferencePoint(0, 12).x, 0.0f);
}

}  // namespace
