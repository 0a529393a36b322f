// The car map: the outline brush and its brighten-only stamps, the placement tables by round and
// mode, the window grid, and the markers as drawn (skipped outside the window, fainter in the
// fade band); the picture-in-picture window's place; the controller port labels.
#include <gtest/gtest.h>

#include <vector>

#include "core/data_log.h"
#include "render/osd/car_map_render.h"
#include "render/osd/controller_notices.h"
#include "render/osd/osd_queries.h"
#include "tests/render/osd/osd_fixture.h"

namespace {

class CarMapTest : public osdtest::OsdFixture {
 public:
  void SetUp() override {
    OsdFixture::SetUp();
    mSettings = {};
    gOSDQueries = {};
    mImage.assign(kCarMapImageBytes, 0);
    mMap.mpImage = mImage.data();
    mMap.mMarkerMaterial = 7;
    mMap.mMapMaterial = 8;
  }
  void TearDown() override {
    mMap.mpImage = nullptr;
    mSettings = {};
    OsdFixture::TearDown();
  }
  // A transform that maps world x and z of 0..1000 onto the map 0..1 unturned.
  void UnitTransform() {
    mMap.mTransform[0][0] = 0.001f;
    mMap.mTransform[2][2] = 0.001f;
    mMap.mTransform[3][3] = 1.0f;
    mMap.mStart = V4(0.0f, 0.0f, 1.0f);
    mMap.mOutlineDone = 1;
  }
  void Marker(int i, float x, float z, int32_t kind) {
    mMap.mRecord.mPositions[i][0] = x;
    mMap.mRecord.mPositions[i][2] = z;
    mMap.mRecord.mDirections[i][2] = 1.0f;
    mMap.mRecord.mKinds[i] = kind;
    mMap.mRecord.mLabels[i] = " ";
  }
  std::vector<uint8_t> mImage;
  CARMAPRENDER mMap;
  osdtest::PanelSettings& mSettings = osdtest::Settings();
  uint8_t& mRound = mSettings.round;
  uint8_t& mMode = mSettings.map;
  uint8_t& mSplit = mSettings.split;
  int32_t& mSession = mSettings.session;
};

TEST_F(CarMapTest, BrushStampsOnlyBrighten) {
  mMap.PlotBrush({0.5f, 0.5f});
  EXPECT_EQ(mMap.Pixel(128, 128), 15);
  EXPECT_EQ(mMap.Pixel(125, 125), 0);  // brush corner
  EXPECT_EQ(mMap.Pixel(128, 125), 6);  // top row centre
  EXPECT_EQ(mMap.Pixel(131, 128), 4);  // row 3's right end is 4, not 6
  // A second stamp one pixel right keeps the brighter values of the first.
  mMap.PlotBrush({129.0f / 256.0f, 0.5f});
  EXPECT_EQ(mMap.Pixel(128, 128), 15);
  EXPECT_EQ(mMap.Pixel(125, 128), 6);
  // Negative coordinates count as 0; stamps clip at the image edge.
  mMap.PlotBrush({-1.0f, -1.0f});
  EXPECT_EQ(mMap.Pixel(0, 0), 15);
}

TEST_F(CarMapTest, OutlineIsTheSameWhicheverWayTheSegmentRuns) {
  mMap.DrawOutlineSegment({0.1f, 0.2f}, {0.6f, 0.4f});
  std::vector<uint8_t> forward = mImage;
  std::fill(mImage.begin(), mImage.end(), 0);
  mMap.DrawOutlineSegment({0.6f, 0.4f}, {0.1f, 0.2f});
  mMap.PlotBrush({0.1f, 0.2f});
  std::vector<uint8_t> back = mImage;
  std::fill(mImage.begin(), mImage.end(), 0);
  mMap.DrawOutlineSegment({0.1f, 0.2f}, {0.6f, 0.4f});
  mMap.PlotBrush({0.6f, 0.4f});
  EXPECT_EQ(mImage, back);
  EXPECT_NE(forward, back);  // the end point is left to the next segment
}

TEST_F(CarMapTest, PlacementsByRoundAndMode) {
  mMode = 3;
  mMap.mMode = 3;
  mRound = 5;
  mMap.SetPlacement();
  EXPECT_FLOAT_EQ(mMap.mX0, 0.14f);
  EXPECT_FLOAT_EQ(mMap.mW, 1.05f);
  EXPECT_FLOAT_EQ(mMap.mSpan, 3500.0f);
  EXPECT_FLOAT_EQ(mMap.mMarkerSize, 3500.0f * 0.0178f);
  EXPECT_FLOAT_EQ(mMap.mX1, 0.14f + 1.05f);
  // A round without an entry takes the default entry.
  mRound = 0;
  mMap.mMode = 2;
  mMap.SetPlacement();
  EXPECT_FLOAT_EQ(mMap.mX0, 0.0f - 0.18f);
  EXPECT_FLOAT_EQ(mMap.mSpan, 2500.0f);
  EXPECT_FLOAT_EQ(mMap.mMarkerSize, 2500.0f * 0.0125f);
  // The following modes: fixed sizes, corners by mode, a fade band of 0.2.
  const float corners[3][2] = {{0.0f, 0.22f}, {0.12f, 0.52f}, {0.64f, 0.02f}};
  const uint8_t modes[3] = {1, 4, 5};
  for (int i = 0; i < 3; ++i) {
    mMap.mMode = modes[i];
    mMap.SetPlacement();
    EXPECT_FLOAT_EQ(mMap.mX0, corners[i][0]);
    EXPECT_FLOAT_EQ(mMap.mY0, corners[i][1]);
    EXPECT_FLOAT_EQ(mMap.mBand, 0.2f);
    EXPECT_FLOAT_EQ(mMap.mMarkerSize, 45.0f);
  }
  // The grid: rows A, A', -A', -A and columns -B, -B', B', B.
  const float a = 2500.0f / 2 * 0.45f, b = 2500.0f / 2 * 0.2f / 0.45f;
  EXPECT_FLOAT_EQ(mMap.mGrid[0].z, a);
  EXPECT_FLOAT_EQ(mMap.mGrid[0].x, -b);
  EXPECT_FLOAT_EQ(mMap.mGrid[5].z, a - 2 * a * 0.2f);
  EXPECT_FLOAT_EQ(mMap.mGrid[15].x, b);
  EXPECT_FLOAT_EQ(mMap.mGrid[15].z, -a);
}

TEST_F(CarMapTest, ModesThatDrawNoMap) {
  UnitTransform();
  mMap.mRecord.mCount = 1;
  Marker(0, 500, 500, 4);
  for (uint8_t mode : {0, 6}) {
    mMode = mode;
    mRecorder.Clear();
    mMap.Draw(4.0f / 3.0f);
    EXPECT_TRUE(mRecorder.mShapes.empty()) << int(mode);
  }
  mMode = 4;
  mSplit = 1;
  mRecorder.Clear();
  mMap.Draw(4.0f / 3.0f);
  EXPECT_TRUE(mRecorder.mShapes.empty());
  mSplit = 2;
  mMap.Draw(4.0f / 3.0f);
  EXPECT_FALSE(mRecorder.mShapes.empty());
  mSession = 0;
  mRecorder.Clear();
  mMap.Draw(4.0f / 3.0f);
  EXPECT_TRUE(mRecorder.mShapes.empty());
}

TEST_F(CarMapTest, LargeMapNineCellsAndMarkersInsideTheWindow) {
  UnitTransform();
  mMode = 3;
  mRound = 1;
  mMap.mRecord.mCount = 2;
  Marker(0, 0, 0, 4);       // the world origin: the window's centre
  Marker(1, 100000, 0, 5);  // far outside: skipped
  mMap.Draw(4.0f / 3.0f);
  int cells = 0, markers = 0;
  for (const osdtest::DrawnShape& s : mRecorder.mShapes) {
    if (s.material == mMap.mMapMaterial) ++cells;
    if (s.material == mMap.mMarkerMaterial && s.vertices.size() == 6) ++markers;
  }
  EXPECT_EQ(cells, 9);
  EXPECT_EQ(markers, 1);
  // Inner and outer grid colours: the large map has no fade band, so the inner points are the
  // corners of the middle cell.
  const osdtest::DrawnShape* body = nullptr;
  for (const osdtest::DrawnShape& s : mRecorder.mShapes)
    if (s.material == mMap.mMarkerMaterial && s.vertices.size() == 6) body = &s;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->vertices[1].colour, 0x80008080u);  // yellow at full marker alpha
  EXPECT_EQ(body->vertices[0].colour, 0x80002020u);  // the shade at the tip
  EXPECT_EQ(body->sortKey, kOSDMarkerSortKey);
}

TEST_F(CarMapTest, FollowMapMarkerFadesNearTheEdge) {
  UnitTransform();
  mMode = 1;
  mMap.mRecord.mCount = 2;
  Marker(0, 500, 500, 0);
  // 2500 x 0.2 / 0.45 / 2 = 555 local units half-width, times g = 2/3: 370 m to the edge; the
  // band is the outer 20 %, so 330 m to the right lies in it.
  Marker(1, 500 - 330, 500, 4);
  mMap.Draw(4.0f / 3.0f);
  std::vector<uint32_t> alphas;
  for (const osdtest::DrawnShape& s : mRecorder.mShapes)
    if (s.material == mMap.mMarkerMaterial && s.vertices.size() == 6) alphas.push_back(s.vertices[1].colour >> 24);
  ASSERT_EQ(alphas.size(), 2u);
  EXPECT_LT(alphas[0], 128u);  // entry 1 is drawn first, in the band
  EXPECT_GT(alphas[0], 0u);
  EXPECT_EQ(alphas[1], 128u);
}

TEST(CarMapColours, KindsOutsideTheTableAreOrange) {
  EXPECT_EQ(CarMapColoursOf(0).mMain, 0x808080u);
  EXPECT_EQ(CarMapColoursOf(7).mMain, 0x800000u);
  EXPECT_EQ(CarMapColoursOf(9).mMain, 0x002080u);
  EXPECT_EQ(CarMapColoursOf(9).mShade, 0x000080u);
  EXPECT_EQ(CarMapColoursOf(-1).mMain, 0x002080u);
}

TEST(ControllerPortLabels, ByMultitap) {
  gOSDQueries = {};
  static int32_t taps[2];
  static int32_t players;
  gOSDQueries.mMultitap = [](int32_t port) { return taps[port]; };
  gOSDQueries.mPlayerCount = [] { return players; };
  players = 2;
  taps[0] = taps[1] = 0;
  EXPECT_STREQ(ControllerPortLabel(2), "2");
  EXPECT_EQ(ControllerPortLabel(3), nullptr);
  players = 3;
  EXPECT_EQ(ControllerPortLabel(1), nullptr);
  taps[0] = 1;
  EXPECT_STREQ(ControllerPortLabel(4), "1-D");
  EXPECT_EQ(ControllerPortLabel(5), nullptr);
  taps[1] = 1;
  EXPECT_STREQ(ControllerPortLabel(5), "2-A");
  taps[0] = 0;
  EXPECT_STREQ(ControllerPortLabel(1), "1");
  EXPECT_STREQ(ControllerPortLabel(2), "2-A");
  EXPECT_STREQ(ControllerPortLabel(5), "2-D");
  gOSDQueries = {};
}

}  // namespace
