// The presentation shots on a fake grid: twenty-two slots two abreast, staggered, 8 m a row, the
// grid running back along -z from pole at the origin.
#include <gtest/gtest.h>

#include <cmath>

#include "cameras/presentation.h"
#include "tests/cameras/camera_test_support.h"

namespace {

using testsupport::Capture;

class PresentationTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // Even slots stand on the left at x = -2, odd ones on the right and 4 m further back. Slot 3
    // is at (2, 0.25, -12), so row 1, the mean of slots 2 and 3, is at (0, 0.25, -10).
    for (s32 i = 0; i < kCarCount; ++i) {
      PresentationGridSlot& s = mSlots[i];
      s.mPosition[0] = i % 2 ? 2.0f : -2.0f;
      s.mPosition[1] = 0.25f * static_cast<f32>(i / 2);  // a gentle slope up the grid
      s.mPosition[2] = -8.0f * static_cast<f32>(i / 2) - 4.0f * static_cast<f32>(i % 2);
      s.mPosition[3] = 1.0f;
    }
    mPresentation.Init();
  }
  void TearDown() override {
    mPresentation.Clean();
    CameraTest::TearDown();
  }
  void AnnounceGrid() {
    // Of the announced details the shots here need the slots alone; the other pointers stay null.
    GridPositionDetails details{nullptr, mSlots, nullptr, nullptr};
    gpMessageChains->ExecuteChain(GRID_POSITION_DETAILS, &details);
  }
  Vec4 Slot(s32 i) const { return V4(mSlots[i].mPosition[0], mSlots[i].mPosition[1], mSlots[i].mPosition[2], 1.0f); }
  Vec4 Row(s32 r) const { return (Slot(2 * r) + Slot(2 * r + 1)) * 0.5f; }

  // Declared before mPresentation, so the slots announced to it are destroyed after it.
  PresentationGridSlot mSlots[kCarCount] = {};
  Presentation mPresentation;
  Capture<PlayerCameraData> mCameras{PLAYER_CAMERA_UPDATED};
};

// Compares x, y and z; the fourth component of the record is not looked at.
void ExpectNear(const f32* got, const Vec4& want, f32 tolerance = 1e-4f) {
  EXPECT_NEAR(got[0], want.x, tolerance);
  EXPECT_NEAR(got[1], want.y, tolerance);
  EXPECT_NEAR(got[2], want.z, tolerance);
}

TEST_F(PresentationTest, BeforeTheGridIsKnownNoShotIsPublished) {
  mPresentation.OrbitShot(0, 9, 3.0f, 4.0f);
  mPresentation.GridFrontShot(0.0f);
  mPresentation.GridPathShot(0.5f);
  mPresentation.FinishedCarShot(3);
  EXPECT_TRUE(mCameras.mRecords.empty());
  AnnounceGrid();
  // Reinit drops the slots learned from the announcement, so the same shot that would now work
  // publishes nothing until the grid is announced again.
  mPresentation.Reinit();  // each session learns the grid again
  mPresentation.GridFrontShot(0.0f);
  EXPECT_TRUE(mCameras.mRecords.empty());
}

TEST_F(PresentationTest, TheGridFrontShotLooksBackDownTheGridAndItsLevelLiftsIt) {
  AnnounceGrid();
  mPresentation.GridFrontShot(0.0f);
  mPresentation.GridFrontShot(0.5f);
  ASSERT_EQ(mCameras.mRecords.size(), 2u);
  const PlayerCameraData& low = mCameras.mRecords[0];
  const PlayerCameraData& high = mCameras.mRecords[1];
  // The line of sight runs from 1.8 m over row 0 to 1.9 m over row 1: a = (0, 1.8, -2), b = (0,
  // 2.15, -10). Stepping 50 m back along it puts the camera at about (0, -0.39, 47.95), in front
  // of pole, looking down the grid.
  const Vec4 a = Row(0) + V4(0, 1.8f, 0), b = Row(1) + V4(0, 1.9f, 0);
  const Vec4 d = Normalised(Xyz(b - a));
  ExpectNear(low.Position, a - d * 50.0f);
  ExpectNear(low.Direction, d);
  // The level is added to the height alone, in metres; the ground position does not move with it.
  EXPECT_NEAR(high.Position[1] - low.Position[1], 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(high.Position[0], low.Position[0]);
  EXPECT_FLOAT_EQ(high.Position[2], low.Position[2]);
  EXPECT_EQ(low.ShotId, 1969);
  EXPECT_FLOAT_EQ(low.FieldOfView, 15.0f);
  EXPECT_FLOAT_EQ(low.SubjectDistance, 50.0f);
  EXPECT_EQ(low.ViewFlags, 9u);  // bit 0 and view class 4
}

TEST_F(PresentationTest, TheGridPathShotPastItsEndIsTheGridFrontShot) {
  AnnounceGrid();
  mPresentation.GridPathShot(1.2f);
  mPresentation.GridFrontShot(0.0f);
  ASSERT_EQ(mCameras.mRecords.size(), 2u);
  EXPECT_EQ(mCameras.mRecords[0].ShotId, 1969);
  // The whole records are compared byte for byte, so the path shot past 1 has to match level 0 of
  // the front shot in each field, not just in its place and id.
  EXPECT_EQ(0, std::memcmp(&mCameras.mRecords[0], &mCameras.mRecords[1], sizeof(PlayerCameraData)));
}

TEST_F(PresentationTest, TheGridPathShotAtHalfWayStandsStraightBehindItsPathPoint) {
  AnnounceGrid();
  mPresentation.GridPathShot(0.5f);
  ASSERT_EQ(mCameras.mRecords.size(), 1u);
  // Path(x): 12.87 x along fifteen points, the rows as points 2-12.
  auto path = [&](f32 x) {
    // At 0.5, u = 6.435, so the point lies 0.435 of the way from row 4 to row 5; at 0.55, u =
    // 7.0785, just past row 5. The row lookup holds for points 2 to 11 only, which both values
    // keep to.
    const f32 u = 12.87f * x;
    const s32 i = static_cast<s32>(u);
    const f32 f = u - static_cast<f32>(i);
    return Row(i - 2) * (1.0f - f) + Row(i - 1) * f;
  };
  const Vec4 p = path(0.5f) + V4(0, 0.4f, 0), q = path(0.55f) + V4(0, 0.3f, 0);
  const Vec4 forward = Normalised(Xyz(q - p));
  const Vec4 c = p - forward * 5.5f;  // no side offset at 0.5
  const PlayerCameraData& r = mCameras.mRecords[0];
  // The camera is raised 1 m after its direction is worked out, so the lift does not tilt the view
  // down.
  ExpectNear(r.Position, c + V4(0, 1.0f, 0));
  ExpectNear(r.Direction, Normalised(Xyz(p - c)));
  EXPECT_EQ(r.ShotId, 1970);
  EXPECT_FLOAT_EQ(r.FieldOfView, 60.0f);
}

TEST_F(PresentationTest, TheGridPathShotSwingsFromOneSideOfTheGridToTheOther) {
  AnnounceGrid();
  mPresentation.GridPathShot(0.2f);
  mPresentation.GridPathShot(0.8f);
  ASSERT_EQ(mCameras.mRecords.size(), 2u);
  // Down the grid (-z) the side axis points to -x: the camera starts at +x and ends at -x.
  EXPECT_GT(mCameras.mRecords[0].Position[0], 1.0f);
  EXPECT_LT(mCameras.mRecords[1].Position[0], -1.0f);
  EXPECT_GT(mCameras.mRecords[0].Position[2], mCameras.mRecords[1].Position[2]);  // front to back
}

TEST_F(PresentationTest, TheOrbitShotDropsTheFractionsOfItsHeightsAndItsDriftStaysBounded) {
  AnnounceGrid();
  // Slot 0 is where the camera stands and slot 10 what it looks at. The heights 2.0 and 2.5 both
  // count as 2.
  mPresentation.OrbitShot(10, 0, 2.0f, 2.5f);
  ASSERT_EQ(mCameras.mRecords.size(), 1u);
  const PlayerCameraData& r = mCameras.mRecords[0];
  ExpectNear(r.Position, Slot(0) + V4(0, 2.0f, 0));
  // The offset is read after the call because the shot moves the drift first and then aims with
  // the new value.
  const Vec4 look = Slot(10) + V4(0, 2.0f, 0) + Xyz(mPresentation.mDriftOffset);
  ExpectNear(r.Direction, Normalised(Xyz(look - (Slot(0) + V4(0, 2.0f, 0)))));
  EXPECT_EQ(r.ShotId, 1010);
  EXPECT_FLOAT_EQ(r.FieldOfView, 60.0f);
  bool moved = false;
  // Each call takes the drift one step further, so many calls are needed to show that the limits
  // hold for velocity and offset on each axis.
  for (int i = 0; i < 3000; ++i) {
    const Vec4 before = mPresentation.mDriftOffset;
    mPresentation.OrbitShot(0, 9, 3.0f, 4.0f);
    const Vec4& v = mPresentation.mDriftVelocity;
    const Vec4& o = mPresentation.mDriftOffset;
    for (f32 c : {v.x, v.y, v.z}) ASSERT_LE(std::fabs(c), Presentation::kDriftVelocityLimit);
    for (f32 c : {o.x, o.y, o.z}) ASSERT_LE(std::fabs(c), Presentation::kDriftOffsetLimit);
    moved = moved || o.x != before.x;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(mCameras.mRecords.back().ShotId, 1009);
}

TEST_F(PresentationTest, TheFinishedCarShotStandsFarAheadOfTheGridWithALongLens) {
  AnnounceGrid();
  mPresentation.FinishedCarShot(7);
  ASSERT_EQ(mCameras.mRecords.size(), 1u);
  const PlayerCameraData& r = mCameras.mRecords[0];
  // The sight line comes from slots 0 and 2, the first two on the left side, whichever car is
  // named. Here it puts the camera at about (-2, -0.81, 149.97); car 7 appears just as the
  // subject.
  const Vec4 a = Slot(0) + V4(0, 2.0f, 0), b = Slot(2) + V4(0, 1.9f, 0);
  const Vec4 d = Normalised(Xyz(b - a));
  ExpectNear(r.Position, a - d * 150.0f);
  EXPECT_EQ(r.SubjectCar, 7);
  EXPECT_EQ(r.ShotId, 1968);
  EXPECT_FLOAT_EQ(r.SubjectDistance, 150.0f);
}

}  // namespace
