#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vu/vu.h"
#include "vu1_fixture.h"

namespace {

using vutest::KickCapture;
using vutest::Vu1Test;

TEST_F(Vu1Test, InitProgramReadsTheScreenQuadwords) {
  SetQ(19, 526335.5f, 526335.5f, 3.5f, 0.0f);
  vu().Start(vu::entry::kInit, 0, 0);
  EXPECT_EQ(vu().Screen().depthBase, 3.5f);
  EXPECT_EQ(vu().Screen().scaleY, -512.0f);
}

TEST_F(Vu1Test, SendGifPacketKicksTheTagsAtTheBufferStart) {
  u64 lo, hi;
  gif::EncodeTag(gif::MakeTag(1, true, gif::Format::kPacked, {gif::desc::kAd}), lo, hi);
  vu::Qword& t = vu().Data(kTop);
  std::memcpy(t.u, &lo, 8);
  std::memcpy(t.u + 2, &hi, 8);
  const u64 frame = gs::MakeFrame(3, 8, 0, 0);
  std::memcpy(vu().Data(kTop + 1).u, &frame, 8);
  vu().Data(kTop + 1).u[2] = gs::reg::kFrame1;
  vu().Start(vu::entry::kSendGifPacket, kTop, 0);
  EXPECT_EQ(cap.Qwords(), 2u);
  EXPECT_EQ(gs::GsInstance().Register(gs::reg::kFrame1), frame);
}

TEST_F(Vu1Test, BatchProjectsPixelsOntoTheGsWindow) {
  Count(3);
  Vertex(0, 0, 0, 0, 0x8000);
  Vertex(1, 100, 0, 0, 0x8000);
  Vertex(2, 0, 50, 0.5f, 0);
  vu().Start(0x20, kTop, 0);
  ASSERT_EQ(Nloop(), 3u);
  EXPECT_TRUE(cap.q[0] & 0x8000);  // EOP from the count word
  // Pixel (x, y) lands at 2047.5 + (x - 256) in 12.4 fixed point.
  EXPECT_EQ(Xyz(0) & 0xFFFF, static_cast<u64>((2047.5 - 256) * 16));
  EXPECT_EQ((Xyz(1) & 0xFFFF), static_cast<u64>((2047.5 - 156) * 16));
  EXPECT_EQ((Xyz(2) >> 32) & 0xFFFF, static_cast<u64>((2047.5 - 206) * 16));
  EXPECT_TRUE(Adc(0));
  EXPECT_TRUE(Adc(1));
  EXPECT_FALSE(Adc(2));
  // Depth: the mantissa of 3.0 + z, so z 0.5 gives 0x600000.
  EXPECT_EQ(cap.q[(1 + 2 * 3 + 2) * 2 + 1] & 0xFFFFFF, 0x600000u);
  // Colour stream as bytes, Q = 1.
  EXPECT_EQ(cap.q[(1 + 1) * 2], 0x10u | (u64{0x20} << 32));
}

TEST_F(Vu1Test, BackFacesAreDroppedOnlyWithTheCullOption) {
  struct Case {
    bool clockwise;  // on screen, y down
    u32 itop;
    bool drawn;
  } cases[] = {
      {true, 0, true}, {false, 0, true}, {true, vu::option::kCullBack, true}, {false, vu::option::kCullBack, false}};
  for (const Case& c : cases) {
    cap.q.clear();
    Count(3);
    Vertex(0, 10, 10, 0, 0x8000);
    Vertex(1, c.clockwise ? 50 : 10, c.clockwise ? 10 : 50, 0, 0x8000);
    Vertex(2, c.clockwise ? 10 : 50, c.clockwise ? 50 : 10, 0, 0);
    vu().Start(0x20, kTop, c.itop);
    ASSERT_EQ(Nloop(), 3u);
    EXPECT_EQ(!Adc(2), c.drawn) << "clockwise " << c.clockwise << " itop " << c.itop;
  }
}

TEST_F(Vu1Test, WindingParityFlipsTheOddTrianglesOfAStrip) {
  // A quad staged first, second, fourth, third: both triangles face the same way.
  Count(4);
  Vertex(0, 10, 10, 0, 0x8000);
  Vertex(1, 50, 10, 0, 0x8000);
  Vertex(2, 10, 50, 0, 0);
  Vertex(3, 50, 50, 0, 0x20);
  vu().Start(0x20, kTop, vu::option::kCullBack);
  EXPECT_FALSE(Adc(2));
  EXPECT_FALSE(Adc(3));
}

TEST_F(Vu1Test, NearPlaneCrossingIsClippedOrDropped) {
  // z / w above 1 lies in front of the near plane: one vertex there.
  for (u32 itop : {0u, static_cast<u32>(vu::option::kClip)}) {
    cap.q.clear();
    Count(3);
    Vertex(0, 10, 10, 0, 0x8000);
    Vertex(1, 50, 10, 0, 0x8000);
    Vertex(2, 10, 50, 3.0f, 0);
    vu().Start(0x20, kTop, itop);
    EXPECT_TRUE(Adc(2)) << itop;  // the strip triangle itself is never drawn
    if (itop) {
      // The clipped quadrilateral follows as its own strip of four vertices.
      ASSERT_EQ(Nloop(), 7u);
      EXPECT_TRUE(Adc(3));
      EXPECT_TRUE(Adc(4));
      EXPECT_FALSE(Adc(5));
      EXPECT_FALSE(Adc(6));
    } else {
      EXPECT_EQ(Nloop(), 3u);
    }
  }
}

TEST_F(Vu1Test, GuardBandKeepsVerticesFromWrapping) {
  Count(3);
  Vertex(0, 10, 10, 0, 0x8000);
  Vertex(1, 5000, 10, 0, 0x8000);  // far beyond the GS's 4096-pixel range
  Vertex(2, 10, 50, 0, 0);
  vu().Start(0x20, kTop, vu::option::kClip);
  ASSERT_GT(Nloop(), 3u);
  for (u32 v = 3; v < Nloop(); ++v) {
    const u64 x = Xyz(v) & 0xFFFF;
    EXPECT_LE(x, 4032u * 16u + 8u);
    EXPECT_GE(x, 64u * 16u - 8u);
  }
}

TEST_F(Vu1Test, StatePacketAt218GoesOutOnceAheadOfTheBatch) {
  // Element 0 is the GIF tag (NLOOP 1, EOP, one A+D register), then one register element.
  vu().Data(kTop + 218).u[0] = 1 | 0x8000;
  vu().Data(kTop + 218).u[1] = 0x10000000;
  vu().Data(kTop + 218).u[2] = 0xE;
  vu().Data(kTop + 219).u[0] = 0x1234;
  vu().Data(kTop + 219).u[1] = 0;
  vu().Data(kTop + 219).u[2] = gs::reg::kFba1;
  Count(0);
  vu().Start(0x10, kTop, 0);
  EXPECT_EQ(cap.Qwords(), 2u);
  EXPECT_EQ(gs::GsInstance().Register(gs::reg::kFba1), 0x1234u);
  cap.q.clear();
  vu().Start(0x10, kTop, 0);
  EXPECT_EQ(cap.Qwords(), 0u);
}

// The inline packet program sends a pending state packet first, like the batch programs.
TEST_F(Vu1Test, InlinePacketProgramSendsThePendingStatePacketFirst) {
  vu().Data(kTop + 218).u[0] = 1 | 0x8000;
  vu().Data(kTop + 218).u[1] = 0x10000000;
  vu().Data(kTop + 218).u[2] = 0xE;
  vu().Data(kTop + 219).u[0] = 0x55;
  vu().Data(kTop + 219).u[1] = 0;
  vu().Data(kTop + 219).u[2] = gs::reg::kFba1;
  u64 lo, hi;
  gif::EncodeTag(gif::MakeTag(1, true, gif::Format::kPacked, {gif::desc::kAd}), lo, hi);
  vu::Qword& t = vu().Data(kTop);
  t.u[0] = static_cast<u32>(lo);
  t.u[1] = static_cast<u32>(lo >> 32);
  t.u[2] = static_cast<u32>(hi);
  t.u[3] = static_cast<u32>(hi >> 32);
  vu::Qword& r = vu().Data(kTop + 1);
  r.u[0] = 0x66;
  r.u[1] = 0;
  r.u[2] = gs::reg::kPabe;
  r.u[3] = 0;
  vu().Start(vu::entry::kSendGifPacket, kTop, 0);
  ASSERT_EQ(cap.Qwords(), 4u);
  EXPECT_EQ(cap.q[2], 0x55u);  // the state packet's register write comes first
  EXPECT_EQ(cap.q[6], 0x66u);
  EXPECT_EQ(gs::GsInstance().Register(gs::reg::kFba1), 0x55u);
  EXPECT_EQ(vu().Data(kTop + 218).u[0], 0u);
}

TEST_F(Vu1Test, UnknownEntryIsCountedNotRun) {
  vu().Start(0x3F0, kTop, 0);
  EXPECT_EQ(vu().UnknownStarts(), 1u);
  EXPECT_EQ(cap.Qwords(), 0u);
}

// The model strip program: the batch lit by the per-draw block's first light, clipped on request,
// back faces culled unless the strip is double-sided.
class Vu1ModelTest : public Vu1Test {
 protected:
  void SetUp() override {
    Vu1Test::SetUp();
    SetQ(4, 0.0f, 0, 0, 0);  // the light's x, y, z, each in the first word of its quadword
    SetQ(5, 1.0f, 0, 0, 0);
    SetQ(6, 0.0f, 0, 0, 0);
    SetQ(7, 0.5f, 0.25f, 0.0f, 0.0f);    // the light's colour
    SetQ(10, 0.25f, 0.25f, 0.5f, 1.0f);  // the ambient colour
  }
  void Normal(u32 i, s32 x, s32 y, s32 z) {
    vu::Qword& q = vu().Data(kTop + 250 + i);
    q.u[0] = static_cast<u32>(x);
    q.u[1] = static_cast<u32>(y);
    q.u[2] = static_cast<u32>(z);
  }
  // Three vertices of one triangle, in the given order of its corners, with normal (0, ny, 0).
  void Triangle(bool reversed, s32 ny) {
    const f32 xs[3] = {100, 200, 100}, ys[3] = {100, 100, 200};
    for (u32 i = 0; i < 3; ++i) {
      const u32 k = reversed ? 2 - i : i;
      Vertex(i, xs[k], ys[k], 0.0f, i < 2 ? 0x8000u : 0u, 0x80000000u);
      Normal(i, 0, ny, 0);
    }
    Count(3);
  }
  u32 Channel(u32 v, int c) const {
    const u64 lo = cap.q[(1 + v * 3 + 1) * 2], hi = cap.q[(1 + v * 3 + 1) * 2 + 1];
    return static_cast<u32>(c == 0 ? lo : c == 1 ? lo >> 32 : c == 2 ? hi : hi >> 32);
  }
};

TEST_F(Vu1ModelTest, AVertexIsLitByTheAmbientAndTheFirstLightAlongItsNormal) {
  struct Case {
    s32 ny;
    u32 r, g, b;
  };
  // Facing the light: 128 x (ambient + light); facing away: the ambient alone.
  for (const Case& c : {Case{127, 96, 64, 64}, Case{-127, 32, 32, 64}}) {
    cap.q.clear();
    Triangle(false, c.ny);
    vu().Start(vu::entry::kModelStrip, kTop, 0x04 | 0x20);
    ASSERT_GE(cap.Qwords(), 10u);
    for (u32 v = 0; v < 3; ++v) {
      EXPECT_EQ(Channel(v, 0), c.r) << c.ny;
      EXPECT_EQ(Channel(v, 1), c.g) << c.ny;
      EXPECT_EQ(Channel(v, 2), c.b) << c.ny;
      EXPECT_EQ(Channel(v, 3), 0x80u);
    }
  }
  // Without the lit bit the vertex colour is used as it is.
  cap.q.clear();
  Triangle(false, 127);
  vu().Start(vu::entry::kModelStrip, kTop, 0x20);
  EXPECT_EQ(Channel(2, 0), 0u);
  EXPECT_EQ(Channel(2, 3), 0x80u);
}

TEST_F(Vu1ModelTest, OneWindingIsCulledUnlessTheStripIsDoubleSided) {
  bool drawn[2];
  for (int reversed = 0; reversed < 2; ++reversed) {
    cap.q.clear();
    Triangle(reversed != 0, 127);
    vu().Start(vu::entry::kModelStrip, kTop, 0x04);
    drawn[reversed] = !Adc(2);
    cap.q.clear();
    Triangle(reversed != 0, 127);
    vu().Start(vu::entry::kModelStrip, kTop, 0x04 | 0x20);
    EXPECT_FALSE(Adc(2)) << reversed;
  }
  EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(Vu1ModelTest, TheAlternateLayoutProgramSendsAPendingStatePacket) {
  // A state packet of one A+D write pending in the buffer: 0x120 sends it and clears the slot.
  u64 lo, hi;
  gif::EncodeTag(gif::MakeTag(1, true, gif::Format::kPacked, {gif::desc::kAd}), lo, hi);
  vu().Data(kTop + 218).u[0] = 1 | 0x8000;
  vu::Qword& tag = vu().Data(kTop + 218);
  tag.u[0] = static_cast<u32>(lo) | 0x8000;  // the tag's NLOOP 1 with bit 15: pending, one register
  tag.u[1] = static_cast<u32>(lo >> 32);
  tag.u[2] = static_cast<u32>(hi);
  vu::Qword& write = vu().Data(kTop + 219);
  write.u[0] = 0x1234;
  write.u[1] = 0;
  write.u[2] = 0x3F;  // TEXFLUSH
  vu().Start(vu::entry::kAltLayout, kTop, 0);
  ASSERT_EQ(cap.Qwords(), 2u);
  EXPECT_EQ(cap.q[2], 0x1234u);
  EXPECT_EQ(vu().Data(kTop + 218).u[0] & 0x8000, 0u);
  cap.q.clear();
  vu().Start(vu::entry::kAltLayout, kTop, 0);
  EXPECT_EQ(cap.Qwords(), 0u);
  EXPECT_EQ(vu().UnknownStarts(), 0u);
}

// The VU0 routines of the model objects and the light sets.
class Vu0Test : public ::testing::Test {
 protected:
  void SetUp() override { vu().Reset(); }
  static vu::VectorUnit& vu() { return vu::Vu0Instance(); }
  void Box(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    const f32 lo[4] = {x0, y0, z0, 0}, hi[4] = {x1, y1, z1, 0};
    std::memcpy(vu().Data(vu::vu0::kBoxMin).f, lo, 16);
    std::memcpy(vu().Data(vu::vu0::kBoxMax).f, hi, 16);
    vu().Start(vu::vu0::kBoxTest, 0, 0);
  }
};

TEST_F(Vu0Test, TheBoxTestGivesTheClipCodeAndTheDepthTerms) {
  // Clip = (x, y, -z + 2, z): w is the depth, the near plane at w = 1 (z / w = 1).
  const f32 m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 1}, {0, 0, 2, 0}};
  for (int r = 0; r < 4; ++r) std::memcpy(vu().Data(vu::vu0::kMatrix + r).f, m[r], 16);
  vu().Data(vu::vu0::kLodOffset).f[0] = -1.5f;
  struct Case {
    f32 box[6];
    u32 code;
  };
  for (const Case& c : {Case{{-1, -1, 4, 1, 1, 8}, vu::vu0::kInside}, Case{{-1, -1, 0.5f, 1, 1, 8}, vu::vu0::kCrossing},
                        Case{{20, -1, 4, 30, 1, 8}, vu::vu0::kOutside}, Case{{-1, -1, -8, 1, 1, -4}, vu::vu0::kOutside},
                        Case{{-9, -1, 4, 9, 1, 8}, vu::vu0::kCrossing}}) {
    Box(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
    EXPECT_EQ(vu().Data(vu::vu0::kBoxResult).u[0], c.code) << c.box[0] << " " << c.box[2];
  }
  Box(-1, -1, 4, 1, 1, 8);
  EXPECT_NEAR(vu().Data(vu::vu0::kBoxResult).f[1], 2.0f - 1.5f, 1e-6f);
  EXPECT_NEAR(vu().Data(vu::vu0::kBoxResult).f[2], 3.0f - 1.5f, 1e-6f);
}

// Each corner transformed on its own, its outcode and distance taken one test at a time: the
// routine gives the same code and the same depth-term bits for boxes on every side of the planes,
// flat ones, and ones with a coordinate that is not a number.
TEST_F(Vu0Test, TheBoxTestAgreesWithEachCornerTestedOnItsOwn) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const f32 matrices[3][4][4] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 1}, {0, 0, 2, 0}},
      {{0.7f, -0.2f, 0.1f, 0.1f}, {0.3f, 0.9f, -0.4f, -0.4f}, {-0.5f, 0.25f, 1.1f, 1.1f}, {2.5f, -1.0f, 3.0f, 4.0f}},
      {{1.0f / 3, 0, 0, 0}, {0, -1.0f / 7, 0, 0}, {0, 0, 0.999f, 1}, {-0.1f, 0.2f, nan, 0}}};
  const f32 values[] = {-9.0f, -2.0f, -1.0f, -0.5f, 0.0f, 0.25f, 1.0f, 1.5f, 3.0f, 8.0f, nan};
  constexpr u32 kValues = sizeof values / sizeof values[0];
  vu().Data(vu::vu0::kLodOffset).f[0] = 0.75f;
  u32 seen = 0;
  for (const auto& m : matrices) {
    for (int r = 0; r < 4; ++r) std::memcpy(vu().Data(vu::vu0::kMatrix + r).f, m[r], 16);
    u32 h = 99;
    for (u32 t = 0; t < 4000; ++t) {
      f32 lo[3], hi[3];
      for (int a = 0; a < 3; ++a) {
        h = h * 1103515245u + 12345u;
        lo[a] = values[(h >> 8) % kValues];
        hi[a] = values[(h >> 20) % kValues];
      }
      u32 all = 0x7F, any = 0;
      f32 nearest = 0, farthest = 0;
      for (int corner = 0; corner < 8; ++corner) {
        const f32 p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
        f32 c[4];
        for (int k = 0; k < 4; ++k) c[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
        const u32 code = u32(c[0] < -c[3]) | u32(c[0] > c[3]) << 1 | u32(c[1] < -c[3]) << 2 | u32(c[1] > c[3]) << 3 |
                         u32(c[2] > c[3]) << 4 | u32(c[2] < -c[3]) << 5 | u32(c[3] <= 0.0f) << 6;
        all &= code;
        any |= code;
        const f32 w = c[3] < 1.0f / 1024.0f ? 1.0f / 1024.0f : c[3];
        if (corner == 0 || w < nearest) nearest = w;
        if (corner == 0 || w > farthest) farthest = w;
      }
      const u32 expected = all ? vu::vu0::kOutside : (any ? vu::vu0::kCrossing : vu::vu0::kInside);
      seen |= 1u << expected;
      Box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
      const vu::Qword& out = vu().Data(vu::vu0::kBoxResult);
      ASSERT_EQ(out.u[0], expected) << t;
      const f32 a = std::log2(nearest) + 0.75f, b = std::log2(farthest) + 0.75f;
      ASSERT_TRUE(std::memcmp(&out.f[1], &a, 4) == 0 || (std::isnan(a) && std::isnan(out.f[1]))) << t;
      ASSERT_TRUE(std::memcmp(&out.f[2], &b, 4) == 0 || (std::isnan(b) && std::isnan(out.f[2]))) << t;
    }
  }
  EXPECT_EQ(seen, (1u << vu::vu0::kOutside) | (1u << vu::vu0::kInside) | (1u << vu::vu0::kCrossing));
}

TEST_F(Vu0Test, LightDirectionsGoIntoTheModelsAxes) {
  // A model turned a quarter about y: its x axis is the world's -z.
  const f32 world[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {5, 6, 7, 1}};
  for (int r = 0; r < 4; ++r) std::memcpy(vu().Data(vu::vu0::kWorld + r).f, world[r], 16);
  const f32 lights[2][4] = {{0, 0, -2, 0.5f}, {0, 3, 0, 0}};
  for (int i = 0; i < 2; ++i) std::memcpy(vu().Data(vu::vu0::kLightsIn + i).f, lights[i], 16);
  vu().Data(vu::vu0::kLightCount).u[0] = 2;
  vu().Start(vu::vu0::kLightSet, 0, 0);
  const f32* a = vu().Data(vu::vu0::kLightsOut).f;
  const f32* b = vu().Data(vu::vu0::kLightsOut + 1).f;
  EXPECT_FLOAT_EQ(a[0], 1.0f);
  EXPECT_FLOAT_EQ(a[1], 0.0f);
  EXPECT_FLOAT_EQ(a[2], 0.0f);
  EXPECT_FLOAT_EQ(a[3], 0.5f);
  EXPECT_FLOAT_EQ(b[1], 1.0f);
  EXPECT_EQ(vu().UnknownStarts(), 0u);
}

// The skinned-mesh program under the skinned layout (buffer at 256, the palette at 96 + 4 bone):
// each vertex through its bone's palette matrix, the normal turned by it before the light.
TEST_F(Vu1ModelTest, ASkinnedVertexFollowsItsBoneAndIsLitAlongItsTurnedNormal) {
  constexpr u32 top = 256, bone = 2;
  vu().Data(top + 242) = vu().Data(kTop + 242);
  // A quarter turn about z (x goes to y), then to (150, 100).
  const f32 rows[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {150, 100, 0, 1}};
  for (int r = 0; r < 4; ++r) SetQ(96 + 4 * bone + r, rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
  const s32 raw[3][2] = {{0, 0}, {100, 0}, {0, 100}};
  for (u32 i = 0; i < 3; ++i) {
    vu::Qword& p = vu().Data(top + 1 + i);
    p.u[0] = static_cast<u32>(raw[i][0]);
    p.u[1] = static_cast<u32>(raw[i][1]);
    p.u[2] = 0;
    p.u[3] = bone | (i < 2 ? 0x80u : 0u);
    vu::Qword& n = vu().Data(top + 73 + i);
    n.u[0] = 127;  // +x in the bone: +y (towards the light) in the world
    n.u[1] = n.u[2] = 0;
  }
  vu().Data(top).u[0] = 3 | 0x8000;
  vu().Start(vu::entry::kSkinnedMesh, top, 0x04 | 0x20);
  ASSERT_EQ(Nloop(), 3u);
  EXPECT_EQ(Xyz(0) & 0xFFFF, static_cast<u64>((2047.5 - 256 + 150) * 16));
  EXPECT_EQ((Xyz(0) >> 32) & 0xFFFF, static_cast<u64>((2047.5 - 256 + 100) * 16));
  EXPECT_EQ((Xyz(1) >> 32) & 0xFFFF, static_cast<u64>((2047.5 - 256 + 200) * 16)) << "raw x went to world y";
  EXPECT_EQ(Xyz(2) & 0xFFFF, static_cast<u64>((2047.5 - 256 + 50) * 16));
  EXPECT_FALSE(Adc(2));
  EXPECT_EQ(Channel(2, 0), 96u);  // 128 x (ambient + light)
  EXPECT_EQ(Channel(2, 1), 64u);
  EXPECT_EQ(Channel(2, 2), 64u);
  EXPECT_EQ(Channel(2, 3), 0x80u);
  // Unlit, modulated by the colour at 15: 0x80 x colour / 128.
  cap.q.clear();
  vu().Data(15).u[0] = 0x40;
  vu().Data(15).u[1] = 0x20;
  vu().Data(15).u[2] = 0x10;
  vu().Data(15).u[3] = 0x80;
  vu().Start(vu::entry::kSkinnedMesh, top, 0x08 | 0x20);
  EXPECT_EQ(Channel(2, 0), 0x40u);
  EXPECT_EQ(Channel(2, 2), 0x10u);
  EXPECT_EQ(vu().UnknownStarts(), 0u);
  // Projected (0x40 with 0x80): the texture coordinates are the vertex's world position through
  // the matrix at 11..14 (a shadow's projection), not the file's; u = x / 100, v = y / 200 + 0.5.
  cap.q.clear();
  SetQ(11, 0.01f, 0, 0, 0);
  SetQ(12, 0, 0.005f, 0, 0);
  SetQ(13, 0, 0, 0, 0);
  SetQ(14, 0, 0.5f, 0, 1);
  for (u32 i = 0; i < 3; ++i) vu().Data(top + 145 + i).u[0] = vu().Data(top + 145 + i).u[1] = 0x1000;
  vu().Start(vu::entry::kSkinnedMesh, top, 0x40 | 0x80 | 0x20);
  ASSERT_EQ(Nloop(), 3u);
  const f32 world[3][2] = {{150, 100}, {150, 200}, {50, 100}};
  for (u32 v = 0; v < 3; ++v) {
    const u64 st = cap.q[(1 + v * 3) * 2], q = cap.q[(1 + v * 3) * 2 + 1];
    f32 sq, tq, qq;
    const u32 sBits = static_cast<u32>(st), tBits = static_cast<u32>(st >> 32), qBits = static_cast<u32>(q);
    std::memcpy(&sq, &sBits, 4);
    std::memcpy(&tq, &tBits, 4);
    std::memcpy(&qq, &qBits, 4);
    ASSERT_NE(qq, 0.0f);
    EXPECT_NEAR(sq / qq, world[v][0] * 0.01f, 1e-4f) << v;
    EXPECT_NEAR(tq / qq, world[v][1] * 0.005f + 0.5f, 1e-4f) << v;
  }
  EXPECT_EQ(Channel(2, 0), 0x80u) << "unlit";
}

}  // namespace

namespace {

// With a GS that draws nothing the batch programs send only the end of the vertex stream: the GS
// must end with the registers and the vertex queue the whole stream gives, for strips, lists and
// sprites of every length (some triangles clipped at the near plane, some back faces), and a fan
// gets the whole stream.
TEST_F(Vu1Test, AGsThatDrawsNothingEndsAsWithTheWholeStream) {
  struct Case {
    u32 prim, vertices;
  } cases[] = {{4, 3}, {4, 11}, {4, 12}, {4, 72}, {3, 40}, {6, 29}, {0, 13}, {2, 31}, {5, 30}};
  vu().SetKickObserver(nullptr, nullptr);
  gs::Gs& g = gs::GsInstance();
  for (const Case& c : cases)
    for (u32 itop : {0u, static_cast<u32>(vu::option::kClip | vu::option::kCullBack)}) {
      SCOPED_TRACE(testing::Message() << "prim " << c.prim << ", " << c.vertices << " vertices, itop " << itop);
      u64 lo, hi;
      gif::EncodeTag(gif::MakeTag(0, true, gif::Format::kPacked, {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2},
                                  true, c.prim),
                     lo, hi);
      vu().Data(kTop + 242).u[0] = static_cast<u32>(lo);
      vu().Data(kTop + 242).u[1] = static_cast<u32>(lo >> 32);
      vu().Data(kTop + 242).u[2] = static_cast<u32>(hi);
      Count(c.vertices);
      for (u32 i = 0; i < c.vertices; ++i) {
        const f32 x = f32((i * 37) % 500), y = f32((i * 91) % 480), z = (i % 9 == 4) ? 3.0f : 0.25f;
        Vertex(i, x, y, z, (i < 2 ? 0x8000 : 0) | (i % 2 ? 0x20 : 0), 0x10203040u + i * 0x01010101u);
        vu().Data(kTop + 145 + i).u[0] = i * 4096;
        vu().Data(kTop + 145 + i).u[1] = i * 2048;
      }
      u64 regs[2][gs::reg::kCount];
      gs::Vertex queue[2][3];
      u32 queued[2];
      u64 kicked[2];
      for (int drawing = 1; drawing >= 0; --drawing) {
        g.Reset();
        gif::GifReset();
        g.SetDrawingEnabled(drawing);
        const u64 before = vu().QwordsKicked();
        vu().Start(0x20, kTop, itop);
        kicked[drawing] = vu().QwordsKicked() - before;
        for (u32 a = 0; a < gs::reg::kCount; ++a) regs[drawing][a] = g.Register(a);
        queued[drawing] = gs::GsTestAccess::Queued(g);
        for (u32 i = 0; i < 3; ++i) queue[drawing][i] = gs::GsTestAccess::Queued(g, i);
      }
      g.SetDrawingEnabled(true);
      for (u32 a = 0; a < gs::reg::kCount; ++a) EXPECT_EQ(regs[0][a], regs[1][a]) << "register " << a;
      ASSERT_EQ(queued[0], queued[1]);
      for (u32 i = 0; i < queued[0]; ++i) {
        const gs::Vertex &a = queue[0][i], &b = queue[1][i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a &&
                    a.q == b.q && a.s == b.s && a.t == b.t && a.u == b.u && a.v == b.v && a.fog == b.fog)
            << "queued vertex " << i;
      }
      if (c.prim == 5)
        EXPECT_EQ(kicked[0], kicked[1]);
      else if (c.vertices >= 12)
        EXPECT_LT(kicked[0], kicked[1]);
      else
        EXPECT_LE(kicked[0], kicked[1]);
    }
}

}  // namespace
