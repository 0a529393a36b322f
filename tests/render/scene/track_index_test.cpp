// The track index: the sample disc's IDX1 file read back by the program's parser, its box, leaf
// and visible-cell queries against the grid they were written from, hand-made trees for the
// single-child and edge rules, and every malformed file refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/debug_output.h"
#include "platform/vu/vu.h"
#include "render/scene/track_index.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/scenery/scenery_layout.h"
#include "tools/mkdisc/scenery/scenery_writers.h"

namespace {

using mkdisc::kSceneryCellCount;
using mkdisc::kSceneryCellsX;
using testsupport::ArenaCopy;

const mkdisc::SceneryCellGrid& Grid() { return mkdisc::SampleScenery(false).mGrid; }

// A parsed copy of an index image (kept in the arena, as the program's files are).
struct Parsed {
  explicit Parsed(const std::vector<u8>& bytes) : mCopy(bytes) { mOk = mIndex.Parse(mCopy.Data(), mCopy.Size()); }
  ArenaCopy mCopy;
  TRACKINDEX mIndex;
  bool mOk = false;
};

std::vector<u8> SampleIndex(bool withVisibleSets = true) {
  return mkdisc::WriteTrackIndex(Grid(), withVisibleSets ? &mkdisc::SampleScenery(false).mVisibleSets : nullptr);
}

void CellCentre(u32 cell, f32 out[4]) {
  f32 lo[4], hi[4];
  Grid().CellBox(cell, lo, hi);
  out[0] = (lo[0] + hi[0]) / 2;
  out[1] = 1.0f;
  out[2] = (lo[2] + hi[2]) / 2;
  out[3] = 1.0f;
}

TEST(TrackIndex, TheSampleIndexIsReadBackWithEveryCellOfItsGrid) {
  Parsed p(SampleIndex());
  ASSERT_TRUE(p.mOk);
  ASSERT_TRUE(p.mIndex.Usable());
  EXPECT_EQ(p.mIndex.mpHeader->mLeafCount, kSceneryCellCount);
  EXPECT_EQ(p.mIndex.mpHeader->mNodeCount, kSceneryCellCount - 1);
  ASSERT_NE(p.mIndex.mpVisibleSets, nullptr);
  u64 all = 0;
  for (u32 cell = 0; cell < kSceneryCellCount; ++cell) {
    f32 c[4];
    CellCentre(cell, c);
    const f32 lo[4] = {c[0] - 1, 0, c[2] - 1, 0}, hi[4] = {c[0] + 1, 2, c[2] + 1, 0};
    EXPECT_EQ(p.mIndex.GetBoxMask(lo, hi), 1ull << cell) << "cell " << cell;
    const TrackIndexNode* leaf = p.mIndex.FindLeaf(p.mIndex.mpHeader->mNodes.Get(), c);
    EXPECT_EQ(p.mIndex.LeafIndex(leaf), static_cast<s32>(cell));
    all |= p.mIndex.GetBoxMask(lo, hi);
  }
  // With 64 leaves the masks use all 64 bits.
  EXPECT_EQ(all, ~0ull);
}

TEST(TrackIndex, BoxQueriesUseClosedIntervalsAndIgnoreHeight) {
  Parsed p(SampleIndex());
  ASSERT_TRUE(p.mIndex.Usable());
  f32 lo[4], hi[4];
  Grid().CellBox(9, lo, hi);  // column 1, row 1
  // A box that only touches the cell's right edge counts for both cells.
  const f32 edgeLo[4] = {hi[0], 0, (lo[2] + hi[2]) / 2, 0}, edgeHi[4] = {hi[0], 0, (lo[2] + hi[2]) / 2, 0};
  EXPECT_EQ(p.mIndex.GetBoxMask(edgeLo, edgeHi), (1ull << 9) | (1ull << 10));
  // Far above or below every leaf: the cells under its footprint.
  const f32 highLo[4] = {lo[0] + 1, 500, lo[2] + 1, 0}, highHi[4] = {lo[0] + 2, 600, lo[2] + 2, 0};
  EXPECT_EQ(p.mIndex.GetBoxMask(highLo, highHi), 1ull << 9);
  const f32 lowLo[4] = {lo[0] + 1, -600, lo[2] + 1, 0}, lowHi[4] = {lo[0] + 2, -500, lo[2] + 2, 0};
  EXPECT_EQ(p.mIndex.GetBoxMask(lowLo, lowHi), 1ull << 9);
  // Outside the grid: nothing.
  const f32 outLo[4] = {Grid().mMaxX + 10, 0, 0, 0}, outHi[4] = {Grid().mMaxX + 20, 1, 1, 0};
  EXPECT_EQ(p.mIndex.GetBoxMask(outLo, outHi), 0u);
}

TEST(TrackIndex, ATransformedBoxTakesTheBoundsOfItsCorners) {
  Parsed p(SampleIndex());
  f32 c[4];
  CellCentre(20, c);
  // A 1 m box turned by 45 degrees about y and moved to the cell's centre: its corners stay
  // inside the cell.
  const f32 k = 0.70710678f;
  const f32 m[4][4] = {{k, 0, -k, 0}, {0, 1, 0, 0}, {k, 0, k, 0}, {c[0], 0, c[2], 1}};
  const f32 lo[4] = {-0.5f, 0, -0.5f, 0}, hi[4] = {0.5f, 1, 0.5f, 0};
  EXPECT_EQ(p.mIndex.GetTransformedBoxMask(lo, hi, m), 1ull << 20);
  // A long box along local x reaches the neighbouring cells in world x.
  const f32 w = Grid().CellWidth();
  const f32 longLo[4] = {-w, 0, -0.5f, 0}, longHi[4] = {w, 1, 0.5f, 0};
  const f32 straight[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c[0], 0, c[2], 1}};
  EXPECT_EQ(p.mIndex.GetTransformedBoxMask(longLo, longHi, straight), (1ull << 19) | (1ull << 20) | (1ull << 21));
}

// A clip matrix that maps the world box [x0, x1] x [-100, 100] x [z0, z1] onto the unit clip cube
// with w = 1: the box test then accepts exactly what lies in that box.
void LoadBoxFrustum(f32 x0, f32 x1, f32 z0, f32 z1) {
  f32 m[4][4] = {};
  m[0][0] = 2 / (x1 - x0);
  m[3][0] = -(x1 + x0) / (x1 - x0);
  m[1][1] = 1.0f / 100.0f;
  m[2][2] = 2 / (z1 - z0);
  m[3][2] = -(z1 + z0) / (z1 - z0);
  m[3][3] = 1.0f;
  TRACKINDEX::LoadFrustum(m);
}

TEST(TrackIndex, VisibleCellsAreTheFrustumCellsWithinTheCameraLeafsVisibleSet) {
  vu::Vu0Instance().Reset();
  Parsed p(SampleIndex());
  const mkdisc::SceneryLayout& layout = mkdisc::SampleScenery(false);
  // A frustum over the whole grid: exactly the camera leaf's visible set.
  LoadBoxFrustum(Grid().mMinX - 1, Grid().mMaxX + 1, Grid().mMinZ - 1, Grid().mMaxZ + 1);
  for (u32 cell : {0u, 9u, 36u, 63u}) {
    f32 c[4];
    CellCentre(cell, c);
    EXPECT_EQ(p.mIndex.GetVisibleCells(c), layout.mVisibleSets[cell]) << "cell " << cell;
  }
  // From a corner the cells of the far corner are out of sight.
  EXPECT_FALSE(layout.mVisibleSets[0] >> 63 & 1);
  EXPECT_FALSE(layout.mVisibleSets[63] & 1);
  // A frustum over the inside of column 2 alone: the column's cells the leaf sees.
  f32 lo[4], hi[4];
  Grid().CellBox(2, lo, hi);
  LoadBoxFrustum(lo[0] + 1, hi[0] - 1, Grid().mMinZ - 1, Grid().mMaxZ + 1);
  u64 column = 0;
  for (u32 row = 0; row < mkdisc::kSceneryCellsZ; ++row) column |= 1ull << (row * kSceneryCellsX + 2);
  f32 c[4];
  CellCentre(2, c);
  EXPECT_EQ(p.mIndex.GetVisibleCells(c), column & layout.mVisibleSets[2]);
  // A camera outside every leaf sees every frustum cell.
  const f32 away[4] = {Grid().mMaxX + 500, 1, 0, 1};
  EXPECT_EQ(p.mIndex.FindLeaf(p.mIndex.mpHeader->mNodes.Get(), away), nullptr);
  EXPECT_EQ(p.mIndex.GetVisibleCells(away), column);
}

TEST(TrackIndex, LeavesEndingTheFileMeanNoVisibleSets) {
  vu::Vu0Instance().Reset();
  Parsed p(SampleIndex(false));
  ASSERT_TRUE(p.mIndex.Usable());
  EXPECT_EQ(p.mIndex.mpVisibleSets, nullptr);
  LoadBoxFrustum(Grid().mMinX - 1, Grid().mMaxX + 1, Grid().mMinZ - 1, Grid().mMaxZ + 1);
  f32 c[4];
  CellCentre(0, c);
  EXPECT_EQ(p.mIndex.GetVisibleCells(c), ~0ull);
}

// Hand-made files: a header, then records at 32 + 64 i.
struct Handmade {
  std::vector<u8> mBytes;
  Handmade(u32 nodes, u32 leaves, bool visible) {
    mBytes.resize(32 + 64 * (nodes + leaves) + (visible ? 8 * leaves : 0), 0);
    TrackIndexHeader h{};
    std::memcpy(h.mMagic, kTrackIndexMagic, 4);
    h.mSize = static_cast<u32>(mBytes.size());
    h.mNodeCount = nodes;
    h.mLeafCount = leaves;
    h.mNodes = Addr32<TrackIndexNode>::FromRaw(32);
    h.mLeaves = Addr32<TrackIndexNode>::FromRaw(32 + 64 * nodes);
    h.mVisibleSets = Addr32<u64>::FromRaw(visible ? 32 + 64 * (nodes + leaves) : 0);
    std::memcpy(mBytes.data(), &h, sizeof h);
  }
  TrackIndexNode& Record(u32 i) { return *reinterpret_cast<TrackIndexNode*>(mBytes.data() + 32 + 64 * i); }
  TrackIndexHeader& Header() { return *reinterpret_cast<TrackIndexHeader*>(mBytes.data()); }
  static u32 Offset(u32 i) { return 32 + 64 * i; }
  void Box(u32 i, f32 x0, f32 z0, f32 x1, f32 z1, u64 cells) {
    TrackIndexNode& n = Record(i);
    n.mMin[0] = x0, n.mMin[1] = -1, n.mMin[2] = z0;
    n.mMax[0] = x1, n.mMax[1] = 10, n.mMax[2] = z1;
    n.mCells = cells;
  }
  void Children(u32 i, u32 a, u32 b) {
    Record(i).mChildA = Addr32<TrackIndexNode>::FromRaw(a ? Offset(a) : 0);
    Record(i).mChildB = Addr32<TrackIndexNode>::FromRaw(b ? Offset(b) : 0);
  }
};

// Root 0 over two leaves: leaf 1 (x 0..10) and leaf 2 (x 10..20), z 0..10; node 0 holds both.
Handmade TwoLeaves() {
  Handmade h(1, 2, true);
  h.Box(0, 0, 0, 20, 10, 3);
  h.Box(1, 0, 0, 10, 10, 1);
  h.Box(2, 10, 0, 20, 10, 2);
  h.Children(0, 1, 2);
  return h;
}

TEST(TrackIndex, ANodeWithOneChildIsALeafForBoxesButIsDescendedForTheFrustum) {
  vu::Vu0Instance().Reset();
  // Root 0 with one child, node 1, which holds leaves 2 and 3.
  Handmade h(2, 2, false);
  h.Box(0, 0, 0, 20, 10, 0x10);  // its own mask differs from the cells below it
  h.Box(1, 0, 0, 20, 10, 3);
  h.Box(2, 0, 0, 10, 10, 1);
  h.Box(3, 10, 0, 20, 10, 2);
  h.Children(0, 1, 0);
  h.Children(1, 2, 3);
  Parsed p(h.mBytes);
  ASSERT_TRUE(p.mIndex.Usable());
  const f32 lo[4] = {1, 0, 1, 0}, hi[4] = {2, 0, 2, 0};
  EXPECT_EQ(p.mIndex.GetBoxMask(lo, hi), 0x10u);
  LoadBoxFrustum(0.5f, 5, -1, 11);  // partly over leaf 2 only: the root is crossed, then node 1
  const f32 at[4] = {1, 0, 1, 1};
  EXPECT_EQ(p.mIndex.GetVisibleCells(at), 1u);
}

TEST(TrackIndex, TheVisibleSetOfTheCameraLeafMasksTheFrustum) {
  vu::Vu0Instance().Reset();
  Handmade h = TwoLeaves();
  u64 sets[2] = {1, 3};  // leaf 1 sees only itself; leaf 2 sees both
  std::memcpy(h.mBytes.data() + Handmade::Offset(3), sets, sizeof sets);
  Parsed p(h.mBytes);
  ASSERT_TRUE(p.mIndex.Usable());
  LoadBoxFrustum(-1, 21, -1, 11);
  const f32 inFirst[4] = {5, 1, 5, 1}, inSecond[4] = {15, 1, 5, 1}, outside[4] = {50, 1, 5, 1};
  EXPECT_EQ(p.mIndex.GetVisibleCells(inFirst), 1u);
  EXPECT_EQ(p.mIndex.GetVisibleCells(inSecond), 3u);
  EXPECT_EQ(p.mIndex.GetVisibleCells(outside), 3u);
  // The frustum alone decides inside the leaf's set.
  LoadBoxFrustum(11, 19, 1, 9);
  EXPECT_EQ(p.mIndex.GetVisibleCells(inSecond), 2u);
  EXPECT_EQ(p.mIndex.GetVisibleCells(inFirst), 0u);
  // A point on the shared edge goes to child A.
  const f32 edge[4] = {10, 0, 5, 1};
  EXPECT_EQ(p.mIndex.LeafIndex(p.mIndex.FindLeaf(p.mIndex.mpHeader->mNodes.Get(), edge)), 0);
}

struct Damage {
  const char* what;
  std::function<void(Handmade&)> apply;
};

TEST(TrackIndex, AMalformedFileIsRefusedAndEveryQueryAnswersNothing) {
  const Damage cases[] = {
      {"wrong magic", [](Handmade& h) { h.mBytes[3] = '2'; }},
      {"size word past the block", [](Handmade& h) { h.Header().mSize = static_cast<u32>(h.mBytes.size()) + 64; }},
      {"size word below the header", [](Handmade& h) { h.Header().mSize = 20; }},
      {"node array past the end", [](Handmade& h) { h.Header().mNodeCount = 40; }},
      {"node array inside the header", [](Handmade& h) { h.Header().mNodes = Addr32<TrackIndexNode>::FromRaw(8); }},
      {"leaf array past the end", [](Handmade& h) { h.Header().mLeaves = Addr32<TrackIndexNode>::FromRaw(200); }},
      {"more than 64 leaves", [](Handmade& h) { h.Header().mLeafCount = 65; }},
      {"child outside the file",
       [](Handmade& h) { h.Record(0).mChildB = Addr32<TrackIndexNode>::FromRaw(static_cast<u32>(h.mBytes.size())); }},
      {"child inside a record",
       [](Handmade& h) { h.Record(0).mChildA = Addr32<TrackIndexNode>::FromRaw(Handmade::Offset(1) + 16); }},
      {"child in the visible sets",
       [](Handmade& h) { h.Record(0).mChildA = Addr32<TrackIndexNode>::FromRaw(Handmade::Offset(3)); }},
      {"node its own child",
       [](Handmade& h) {
         h.Children(0, 0, 2);
         h.Record(0).mChildA = Addr32<TrackIndexNode>::FromRaw(Handmade::Offset(0));
       }},
      {"leaf named twice", [](Handmade& h) { h.Children(0, 1, 1); }},
      {"leaf with a child",
       [](Handmade& h) { h.Record(1).mChildA = Addr32<TrackIndexNode>::FromRaw(Handmade::Offset(2)); }},
      {"visible sets past the end",
       [](Handmade& h) { h.Header().mVisibleSets = Addr32<u64>::FromRaw(static_cast<u32>(h.mBytes.size()) - 8); }},
  };
  SetDebugTextSink([](int, const char*, size_t, void*) {}, nullptr);
  for (const Damage& d : cases) {
    Handmade h = TwoLeaves();
    d.apply(h);
    Parsed p(h.mBytes);
    EXPECT_FALSE(p.mOk) << d.what;
    EXPECT_FALSE(p.mIndex.Usable()) << d.what;
    EXPECT_EQ(p.mIndex.mpHeader, nullptr) << d.what;
    const f32 lo[4] = {0, 0, 0, 0}, hi[4] = {20, 1, 10, 0}, at[4] = {5, 1, 5, 1};
    EXPECT_EQ(p.mIndex.GetBoxMask(lo, hi), 0u) << d.what;
    EXPECT_EQ(p.mIndex.GetVisibleCells(at), 0u) << d.what;
    EXPECT_EQ(p.mIndex.FindLeaf(nullptr, at), nullptr) << d.what;
  }
  // The same file whole is accepted.
  Handmade h = TwoLeaves();
  Parsed p(h.mBytes);
  EXPECT_TRUE(p.mOk && p.mIndex.Usable());
  SetDebugTextSink(nullptr, nullptr);
}

TEST(TrackIndex, AFileWithoutLeavesIsAcceptedButAnswersNothing) {
  Handmade h = TwoLeaves();
  h.Header().mLeafCount = 0;
  Parsed p(h.mBytes);
  EXPECT_TRUE(p.mOk);
  EXPECT_FALSE(p.mIndex.Usable());
  const f32 lo[4] = {0, 0, 0, 0}, hi[4] = {20, 1, 10, 0};
  EXPECT_EQ(p.mIndex.GetBoxMask(lo, hi), 0u);
}

TEST(TrackIndex, TheDebugLineNamesTheCellsAndTheCameraLeaf) {
  Parsed p(SampleIndex());
  f32 c[4];
  CellCentre(9, c);
  char line[96];
  p.mIndex.DebugLine(c, line, sizeof line);
  char expected[96];
  std::snprintf(expected, sizeof expected, "Index 64 cells (%.0f, %.0f, %.0f) viscell=9",
                static_cast<double>(Grid().mMaxX - Grid().mMinX),
                static_cast<double>(mkdisc::kSceneryCellMaxY - mkdisc::kSceneryCellMinY),
                static_cast<double>(Grid().mMaxZ - Grid().mMinZ));
  EXPECT_STREQ(line, expected);
  TRACKINDEX none;
  none.DebugLine(c, line, sizeof line);
  EXPECT_STREQ(line, "No index");
  // Cell bit 0 toggles colour bit (1 x 8 - 1) = 7, which the kept bits drop; bit 3 toggles
  // (1 x 8 - 2) = 6 and bit 4 toggles (2 x 8 - 2) = 14.
  EXPECT_EQ(TRACKINDEX::DebugLeafColour(0), 0x20000000u);
  EXPECT_EQ(TRACKINDEX::DebugLeafColour(1), 0x20000000u);
  EXPECT_EQ(TRACKINDEX::DebugLeafColour(0b11000), 0x20004040u);
}

}  // namespace
