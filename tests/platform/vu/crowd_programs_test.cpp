// The crowd programs: the block set-up keeps the people's tag and constants; the people grid lays
// columns x rows people over a stand's quad, each cut from the page cell the documented rule picks,
// shaded from the front row to the back; the row bands draw one quad a row; people outside the
// clip planes are dropped whole.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gif/gif.h"
#include "platform/vu/vu.h"
#include "vu1_fixture.h"

namespace {

using vutest::Vu1Test;

constexpr f32 kConstants[12] = {1.0f, 0.7f, 0.0f, 0.25f, 1.0f, 1.75f, 0.125f, 0.5f, 1.04939f, 8.0f, 0.0f, 0.0f};
constexpr u32 kRegisters = gif::desc::kSt | gif::desc::kRgbaq << 4 | gif::desc::kXyz2 << 8 | 0xFu << 12;

// One output quad: the screen position (pixels), texture coordinates and colour of its corners.
struct OutVertex {
  f32 x, y, u, v;
  u32 rgba[4];
};
struct OutQuad {
  u64 tagLo;
  OutVertex v[4];  // top left, top right, bottom left, bottom right
};

f32 AsFloat(u64 word) {
  const u32 bits = static_cast<u32>(word);
  f32 f;
  std::memcpy(&f, &bits, 4);
  return f;
}

class CrowdPrograms : public Vu1Test {
 protected:
  void SetUp() override {
    Vu1Test::SetUp();
    u64 lo, hi;
    gif::EncodeTag(gif::MakeTag(4, true, gif::Format::kPacked, {}, true, 0x5C), lo, hi);
    lo = (lo & ~(u64{0xF} << 60)) | (u64{4} << 60);
    mTagLo = lo;
    vu::Qword& t = vu().Data(kTop + 88);
    t.u[0] = static_cast<u32>(lo);
    t.u[1] = static_cast<u32>(lo >> 32);
    t.u[2] = kRegisters;
    t.u[3] = 0;
    for (int i = 0; i < 12; ++i) vu().Data(kTop + 89 + i / 4).f[i % 4] = kConstants[i];
  }
  // A stand from its corners (front left, front right, back right, back left), as the batch header
  // lays them out: rows 0, 1, 3, 2 of the caller's matrix in y, z, w.
  void Stand(const f32 corners[4][3], f32 phase, f32 a, f32 d, u32 columns, u32 rows, u32 start, u32 colour) {
    const int cornerOfRow[4] = {0, 1, 3, 2};
    const f32 x[4] = {phase, a, static_cast<f32>(rows) / 32.0f, d};
    for (u32 r = 0; r < 4; ++r) {
      vu::Qword& q = vu().Data(kTop + r);
      q.f[0] = x[r];
      for (int k = 0; k < 3; ++k) q.f[1 + k] = corners[cornerOfRow[r]][k];
    }
    for (int k = 0; k < 4; ++k) vu().Data(kTop + 4).u[k] = (colour >> (8 * k)) & 0xFF;
    vu().Data(kTop + 5).u[0] = columns;
    vu().Data(kTop + 5).u[1] = rows;
    vu().Data(kTop + 5).u[2] = start;
    vu().Data(kTop + 5).u[3] = 0;
  }
  std::vector<OutQuad> Quads() const {
    std::vector<OutQuad> out;
    const size_t per = 1 + 4 * 4;
    EXPECT_EQ(cap.Qwords() % per, 0u);
    for (size_t i = 0; i + per <= cap.Qwords(); i += per) {
      OutQuad q;
      q.tagLo = cap.q[i * 2];
      for (int k = 0; k < 4; ++k) {
        const u64* st = &cap.q[(i + 1 + 4 * k) * 2];
        const u64* rgba = st + 2;
        const u64* xyz = st + 4;
        const f32 qq = AsFloat(st[1]);
        OutVertex& v = q.v[k];
        v.u = AsFloat(st[0]) / qq;
        v.v = AsFloat(st[0] >> 32) / qq;
        v.rgba[0] = static_cast<u32>(rgba[0]);
        v.rgba[1] = static_cast<u32>(rgba[0] >> 32);
        v.rgba[2] = static_cast<u32>(rgba[1]);
        v.rgba[3] = static_cast<u32>(rgba[1] >> 32);
        v.x = static_cast<f32>(xyz[0] & 0xFFFF) / 16.0f - 1791.5f;
        v.y = static_cast<f32>((xyz[0] >> 32) & 0xFFFF) / 16.0f - 1791.5f;
        EXPECT_EQ((xyz[1] >> 47) & 1, 0u);
      }
      out.push_back(q);
    }
    return out;
  }
  u64 mTagLo = 0;
};

// Pixel positions on the fixture's 2D state block: +y runs down the screen, so the people (who
// rise along +y) hang below their row here; only the numbers matter.
constexpr f32 kStand[4][3] = {{100, 300, 0}, {300, 300, 0}, {300, 200, 0}, {100, 200, 0}};

TEST_F(CrowdPrograms, TheBlockKeepsTheTagAndConstantsAndDrawsNothing) {
  vu().Start(vu::entry::kCrowdBlock, kTop, 0);
  EXPECT_EQ(cap.Qwords(), 0u);
  EXPECT_TRUE(vu().Crowd().set);
  EXPECT_EQ(vu().Crowd().tagLo, mTagLo);
  EXPECT_EQ(vu().Crowd().tagHi, kRegisters);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(vu().Crowd().constants[i], kConstants[i]);
  EXPECT_EQ(vu().UnknownStarts(), 0u);
}

TEST_F(CrowdPrograms, ABatchBeforeAnyBlockDrawsNothing) {
  Stand(kStand, 0.0f, 0.5f, 2.0f, 4, 2, 0, 0x80808080u);
  vu().Start(vu::entry::kCrowdBatch, kTop, 0);
  vu().Start(vu::entry::kCrowdBatchAlt, kTop, 0);
  EXPECT_EQ(cap.Qwords(), 0u);
}

TEST_F(CrowdPrograms, TheGridPlacesEveryPersonOnItsRowAndCell) {
  vu().Start(vu::entry::kCrowdBlock, kTop, 0);
  const u32 columns = 4, rows = 2, start = 3;
  const f32 phase = 0.25f;
  Stand(kStand, phase, columns / 8.0f, rows, columns, rows, start, 0x803264C8u);
  vu().Start(vu::entry::kCrowdBatch, kTop, 0);
  const std::vector<OutQuad> quads = Quads();
  ASSERT_EQ(quads.size(), columns * rows);
  const f32 width = (1.0f - 0.25f) / columns, height = 1.75f * 100.0f / rows;
  for (u32 r = 0; r < rows; ++r)
    for (u32 c = 0; c < columns; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
      const u32 n = c + r * columns;
      const OutQuad& q = quads[n];
      EXPECT_EQ(q.tagLo, mTagLo);
      // The cell: floor((n + start + phase x 16) x step) mod 16, cells in two rows of eight.
      const u32 cell = static_cast<u32>(std::floor((static_cast<f32>(n + start) + phase * 16.0f) * 1.04939f)) % 16;
      EXPECT_FLOAT_EQ(q.v[0].u, (cell % 8) * 0.125f);
      EXPECT_FLOAT_EQ(q.v[3].u, (cell % 8) * 0.125f + 0.125f);
      EXPECT_FLOAT_EQ(q.v[0].v, (cell / 8) * 0.5f);
      EXPECT_FLOAT_EQ(q.v[3].v, (cell / 8) * 0.5f + 0.5f);
      // The base on the row's front line, the width a column less the jitter room.
      const f32 baseY = 300.0f - 100.0f * static_cast<f32>(r) / rows;
      EXPECT_NEAR(q.v[2].y, baseY, 0.07f);
      EXPECT_NEAR(q.v[0].y, baseY + height, 0.07f);
      EXPECT_NEAR(q.v[3].x - q.v[2].x, 200.0f * width, 0.13f);
      const f32 centre = 100.0f + 200.0f * (c + 0.5f) / columns;
      EXPECT_NEAR((q.v[2].x + q.v[3].x) / 2.0f, centre, 200.0f * 0.125f / columns + 0.1f);
      // Front row at the crowd colour, back row at 0.7 of it; alpha kept.
      const f32 scale = 1.0f + (0.7f - 1.0f) * static_cast<f32>(r);
      EXPECT_EQ(q.v[0].rgba[0], static_cast<u32>(200.0f * scale));
      EXPECT_EQ(q.v[1].rgba[1], static_cast<u32>(100.0f * scale));
      EXPECT_EQ(q.v[2].rgba[2], static_cast<u32>(50.0f * scale));
      EXPECT_EQ(q.v[3].rgba[3], 0x80u);
    }
  // The jitter moves people: not every person sits at its column's centre.
  EXPECT_NE(quads[0].v[2].x + quads[0].v[3].x, quads[1].v[2].x + quads[1].v[3].x - 2.0f * 200.0f / columns);
}

TEST_F(CrowdPrograms, ANegativeColumnTermMirrorsTheCells) {
  vu().Start(vu::entry::kCrowdBlock, kTop, 0);
  Stand(kStand, 0.0f, -4.0f / 64.0f, 0.5f, 4, 1, 0, 0x80808080u);
  vu().Start(vu::entry::kCrowdBatch, kTop, 0);
  const std::vector<OutQuad> quads = Quads();
  ASSERT_EQ(quads.size(), 4u);
  for (const OutQuad& q : quads) EXPECT_FLOAT_EQ(q.v[0].u - q.v[1].u, 0.125f);
}

TEST_F(CrowdPrograms, PeopleOutsideTheGuardBandAreDroppedWhole) {
  vu().Start(vu::entry::kCrowdBlock, kTop, 0);
  // A stand from x = -2000 to 200 pixels: the guard band ends 1727.5 pixels left of the screen.
  const f32 wide[4][3] = {{-2000, 300, 0}, {200, 300, 0}, {200, 200, 0}, {-2000, 200, 0}};
  Stand(wide, 0.0f, 22.0f / 8.0f, 1.0f, 22, 1, 0, 0x80808080u);
  vu().Start(vu::entry::kCrowdBatch, kTop, 0);
  const std::vector<OutQuad> quads = Quads();
  EXPECT_GT(quads.size(), 15u);
  EXPECT_LT(quads.size(), 22u);
  for (const OutQuad& q : quads)
    for (const OutVertex& v : q.v) EXPECT_GT(v.x, -1727.5f);
}

TEST_F(CrowdPrograms, BandsDrawOneQuadARowAcrossTheStand) {
  vu().Start(vu::entry::kCrowdBlock, kTop, 0);
  const u32 columns = 40, rows = 3;
  Stand(kStand, 0.0f, -static_cast<f32>(columns) / 64.0f, 0.5f, columns, rows, 0, 0x80808080u);
  vu().Start(vu::entry::kCrowdBatchAlt, kTop, 0);
  const std::vector<OutQuad> quads = Quads();
  ASSERT_EQ(quads.size(), rows);
  for (u32 r = 0; r < rows; ++r) {
    const OutQuad& q = quads[r];
    EXPECT_NEAR(q.v[2].x, 100.0f, 0.07f);
    EXPECT_NEAR(q.v[3].x, 300.0f, 0.07f);
    EXPECT_NEAR(q.v[2].y, 300.0f - 100.0f * r / rows, 0.07f);
    // u runs over a page cell per column (-8 x the column term), v over one page row.
    EXPECT_FLOAT_EQ(q.v[3].u, columns / 8.0f);
    EXPECT_FLOAT_EQ(q.v[0].v, (r % 2) * 0.5f);
    EXPECT_FLOAT_EQ(q.v[3].v, (r % 2) * 0.5f + 0.5f);
  }
}

TEST_F(CrowdPrograms, AStandWithoutColumnsOrRowsDrawsNothing) {
  vu().Start(vu::entry::kCrowdBlock, kTop, 0);
  for (u32 columns : {0u, 4u}) {
    Stand(kStand, 0.0f, 0.5f, 2.0f, columns, columns ? 0 : 2, 0, 0x80808080u);
    vu().Start(vu::entry::kCrowdBatch, kTop, 0);
    vu().Start(vu::entry::kCrowdBatchAlt, kTop, 0);
  }
  EXPECT_EQ(cap.Qwords(), 0u);
}

}  // namespace
