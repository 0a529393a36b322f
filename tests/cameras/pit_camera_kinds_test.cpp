// The pit cameras that stand in a frame of the pits: the fixed-relative one in the focus car's
// garage (from the line-up and the garage table), the rail and racing-line ones along the pit
// lane (from the cars' pit-lane distances), and the shared handlers their Start and Stop chain.
// The pit lane here is a straight along game +x at z = 30; garage g stands at x = 10 g, z = 40,
// facing the lane (-z).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "cameras/pit_cameras.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "tests/cameras/camera_test_support.h"

namespace {

using cameratest::CarPose;

constexpr f32 kLaneZ = 30.0f;
constexpr f32 kGarageZ = 40.0f;
s32 gGarageShift = 0;  // moves every garage 100 m along x, to see whether a frame is rebuilt

void InstallPits() {
  gCameraQueries.mCentreLinePoint = [](s32 line, f32 distance, f32 lateral, f32* out) {
    if (line != 1) return false;
    out[0] = distance;
    out[1] = 0.0f;
    out[2] = kLaneZ + lateral;
    return true;
  };
  gCameraQueries.mCentreLineProject = [](s32 line, const f32* p, f32* distance, f32* lateral) {
    if (line != 1) return false;
    *distance = p[0];
    *lateral = p[2] - kLaneZ;
    return true;
  };
  gCameraQueries.mGarage = [](s32 garage, f32* position, f32* direction) {
    if (garage < 0 || garage >= 11) return false;
    const f32 p[4] = {10.0f * static_cast<f32>(garage) + 100.0f * static_cast<f32>(gGarageShift), 0.0f, kGarageZ, 1.0f};
    const f32 d[4] = {0.0f, 0.3f, -2.0f, 0.0f};  // not level and not unit: the frame makes it so
    std::memcpy(position, p, sizeof p);
    std::memcpy(direction, d, sizeof d);
    return true;
  };
}

TVCameraRecord PitRecord(u32 flags, f32 x, f32 y, f32 z) {
  TVCameraRecord r{};
  std::strcpy(r.mName, "pit");
  const f32 p[4] = {x, y, z, 1.0f};
  std::memcpy(r.mPosition, p, sizeof p);
  r.mStartFov = 42.0f;
  r.mFlags = flags;
  return r;
}

// A line-up of (car, garage) pairs, ended by car -1.
void SendLineUp(const std::vector<std::pair<s32, s32>>& entries) {
  std::vector<LineupRecord> lineup(entries.size() + 1, LineupRecord{});
  for (size_t i = 0; i <= entries.size(); ++i) {
    lineup[i].mDriverNumber = i < entries.size() ? entries[i].first : -1;
    lineup[i].mGarage = i < entries.size() ? entries[i].second : -1;
  }
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, lineup.data());
}

void SendPitLaneDistance(s32 car, f32 distance) {
  CarTrackDistancesRecord r{};
  r.mPitLaneDistance[car] = distance;
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
}

void SendCarAt(s32 car, f32 x, f32 z) {
  CarPose p;
  p.x = x;
  p.z = z;
  cameratest::SendCar(car, p);
}

class PitKindsTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    InstallPits();
    gGarageShift = 0;
    gPitCameraData.ForgetLineUp();
    gPitCameraData.mDistances.mValid = 0;
  }
  void TearDown() override {
    gPitCameraData.Unchain();
    gPitCameraData.ForgetLineUp();
    gPitCameraData.mDistances.mValid = 0;
    CameraTest::TearDown();
  }
  static void Step(COOPCameraBase& cam) { cam.Update(V4(0, 0, 0, 1), V4(0, 0, 0), 0, 5.0f); }
};

TEST_F(PitKindsTest, StartChainsEachSharedHandlerOnceAndTheFirstStopUnchainsThemAll) {
  cPitFixedOOPCam fixed;
  cPitRailOOPCam rail;
  cPitRacelineOOPCam raceline;
  fixed.Load(PitRecord(kTvcPitFixed, 0, 0, 0), 0);
  rail.Load(PitRecord(kTvcPitRail, 0, 0, 0), 1);
  raceline.Load(PitRecord(kTvcPitRaceline, 0, 0, 0), 2);
  EXPECT_EQ(gPitCameraData.mLineUp.mChainId, MESSAGE_HANDLER::kNotChained);  // only the garage kind's Load
  fixed.Start();
  EXPECT_EQ(gPitCameraData.mCars.mChainId, CAR_UPDATED);
  EXPECT_EQ(gPitCameraData.mFocus.mChainId, GAME_STATE_PLAY_CAMERA_FOCUS);
  EXPECT_EQ(gPitCameraData.mDistances.mChainId, MESSAGE_HANDLER::kNotChained);  // not a spline kind
  {
    ScopedDebugCapture capture;
    rail.Start();
    raceline.Start();
    // The kernel refuses the handlers chained already, and says so: car and focus twice, the
    // distances once.
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "# ATTEMPT TO CHAIN HANDLER TWICE MESSAGE\n";
    EXPECT_EQ(capture.Text(), expected);
  }
  EXPECT_EQ(gPitCameraData.mDistances.mChainId, CAR_TRACK_DISTANCES);
  cPitFixedRelOOPCam garage;
  garage.Load(PitRecord(kTvcPitFixedRelative, 0, 0, 0), 3);
  EXPECT_EQ(gPitCameraData.mLineUp.mChainId, DRIVER_LINEUP);
  garage.Load(PitRecord(kTvcPitFixedRelative, 0, 0, 0), 3);  // chained once
  EXPECT_EQ(garage.mKind, OopCameraKind::kPitFixedRelative);
  EXPECT_EQ(rail.mKind, OopCameraKind::kPitRail);
  EXPECT_EQ(raceline.mKind, OopCameraKind::kPitRaceline);

  SendCarAt(0, 5.0f, 6.0f);
  EXPECT_FLOAT_EQ(gPitCameraData.mCars.mPosition[0].x, 5.0f);
  rail.Stop();  // the first Stop, for all
  EXPECT_FALSE(gPitCameraData.AnyChained());
  SendCarAt(0, 50.0f, 6.0f);
  EXPECT_FLOAT_EQ(gPitCameraData.mCars.mPosition[0].x, 5.0f);  // no link was left behind
  fixed.Stop();                                                // nothing left to unchain
  EXPECT_FALSE(gPitCameraData.AnyChained());
}

TEST_F(PitKindsTest, TheGarageCameraStandsInTheFocusCarsGarageOnceALineUpArrives) {
  cPitFixedRelOOPCam cam;
  // Garage frame, game axes: 1 m right, 2 m up, 3 m out towards the lane (file z is -3).
  cam.Load(PitRecord(kTvcPitFixedRelative, 1.0f, 2.0f, -3.0f), 0);
  cam.Start();
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 4, 0);
  SendCarAt(4, 20.0f, 35.0f);

  // Before the first line-up the frame it last had (none yet: the world's) stays.
  Step(cam);
  EXPECT_VEC_NEAR(cam.mPosition, V4(1.0f, 2.0f, -3.0f), 1e-5f);

  SendLineUp({{2, 7}, {4, 3}});
  Step(cam);
  // Garage 3 at (30, 0, 40) facing -z: forward (0, 0, -1), right = up x forward = (-1, 0, 0).
  // Game point (30 - 1, 2, 40 - 3), file axes z negated.
  EXPECT_VEC_NEAR(cam.mPosition, V4(29.0f, 2.0f, -37.0f), 1e-5f);
  EXPECT_EQ(cam.mGarage, 3);
  EXPECT_FLOAT_EQ(cam.mFieldOfView, 42.0f);
  // It looks at the car raised half a metre.
  const Vec4 back = Normalised(Xyz(cam.mPosition - V4(20.0f, 0.5f, -35.0f)));
  EXPECT_VEC_NEAR(cam.mBack, back, 1e-5f);

  // Rebuilt every tick while the line-up is held: the garage table moves, so does the camera.
  gGarageShift = 1;
  Step(cam);
  EXPECT_VEC_NEAR(cam.mPosition, V4(129.0f, 2.0f, -37.0f), 1e-4f);

  // A line-up sent without a payload does not replace the table.
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, nullptr);
  EXPECT_EQ(gPitCameraData.mLineUp.mHeld, 1);
  EXPECT_EQ(gPitCameraData.mLineUp.mGarage[4], 3);
}

TEST_F(PitKindsTest, RestartForgetsTheLineUpAndTheLastFrameStaysUntilTheNextOne) {
  cPitFixedRelOOPCam cam;
  cam.Load(PitRecord(kTvcPitFixedRelative, 1.0f, 2.0f, -3.0f), 0);
  cam.Start();
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 4, 0);
  SendLineUp({{4, 3}});
  Step(cam);
  const Vec4 inGarage3 = cam.mPosition;

  cam.Restart();  // a new session
  EXPECT_EQ(gPitCameraData.mLineUp.mHeld, 0);
  EXPECT_EQ(gPitCameraData.mLineUp.mGarage[4], -1);
  EXPECT_EQ(cam.mGarage, -1);
  gGarageShift = 1;                                           // the garages move ...
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 2, 0);  // ... and so does the focus
  Step(cam);
  EXPECT_VEC_NEAR(cam.mPosition, inGarage3, 1e-5f);  // kept: no line-up since the restart

  SendLineUp({{2, 6}});
  Step(cam);
  EXPECT_VEC_NEAR(cam.mPosition, V4(159.0f, 2.0f, -37.0f), 1e-4f);
}

TEST_F(PitKindsTest, TheRailCameraRunsAlongThePitLaneInTheLanesFrameAtTheMiddleGarage) {
  cPitRailOOPCam cam;
  cam.Load(PitRecord(kTvcPitRail, 1.0f, 2.0f, 3.0f), 0);
  cam.Start();
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 6, 0);
  SendCarAt(6, 40.0f, 30.0f);
  SendPitLaneDistance(6, 40.0f);
  Step(cam);
  // The lane runs along +x: rows right (0, 0, -1), up, forward (1, 0, 0); the stored offset
  // (1, 2, 3) through them is (3, 2, -1), added to the lane point (40, 0, 30) in file axes.
  EXPECT_VEC_NEAR(cam.mPosition, V4(43.0f, 2.0f, -31.0f), 1e-5f);
  // It looks at the car itself, raised half a metre.
  const Vec4 back = Normalised(Xyz(cam.mPosition - V4(40.0f, 0.5f, -30.0f)));
  EXPECT_VEC_NEAR(cam.mBack, back, 1e-5f);
  EXPECT_NEAR(cam.mRight.y, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(cam.mFieldOfView, 42.0f);
}

// A garage table that counts its questions and can stay silent.
s32 gGarageQuestions = 0;
bool gGaragesSilent = false;
bool CountedGarage(s32 garage, f32* position, f32* direction) {
  ++gGarageQuestions;
  if (gGaragesSilent || garage < 0 || garage >= 11) return false;
  const f32 p[4] = {10.0f * static_cast<f32>(garage), 0.0f, kGarageZ, 1.0f};
  const f32 d[4] = {0.0f, 0.0f, -1.0f, 0.0f};
  std::memcpy(position, p, sizeof p);
  std::memcpy(direction, d, sizeof d);
  return true;
}
// A pit lane along game +z: its frame differs from the straight along +x.
bool LaneAlongZ(s32 line, f32 distance, f32 lateral, f32* out) {
  if (line != 1) return false;
  out[0] = lateral;
  out[1] = 0.0f;
  out[2] = distance;
  return true;
}

TEST_F(PitKindsTest, TheRailFrameIsBuiltOnceWhenTheGarageTableAnswersAndAgainAfterRestartOrANewTable) {
  gGarageQuestions = 0;
  gGaragesSilent = true;
  gCameraQueries.mGarage = CountedGarage;
  cPitRailOOPCam cam;
  cam.Load(PitRecord(kTvcPitRail, 1.0f, 2.0f, 3.0f), 0);
  cam.Start();
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 6, 0);
  SendPitLaneDistance(6, 40.0f);

  // No garage yet: the frame is the world's, and every update asks again.
  Step(cam);
  Step(cam);
  EXPECT_EQ(gGarageQuestions, 2);
  EXPECT_FALSE(cam.mRailFrameBuilt);
  EXPECT_VEC_NEAR(cam.mPosition, V4(41.0f, 2.0f, -27.0f), 1e-5f);

  // The first answer builds it; later updates keep it without asking, and place the camera as an
  // update that builds it would.
  gGaragesSilent = false;
  Step(cam);
  EXPECT_EQ(gGarageQuestions, 3);
  EXPECT_TRUE(cam.mRailFrameBuilt);
  const Vec4 alongX = V4(43.0f, 2.0f, -31.0f);
  EXPECT_VEC_NEAR(cam.mPosition, alongX, 1e-5f);
  gCameraQueries.mCentreLinePoint = LaneAlongZ;  // the lane turns: the kept frame does not
  for (int i = 0; i < 5; ++i) Step(cam);
  EXPECT_EQ(gGarageQuestions, 3);
  // The lane point (0, 0, 40) plus the offset through the along-x frame, file axes.
  EXPECT_VEC_NEAR(cam.mPosition, V4(3.0f, 2.0f, -41.0f), 1e-5f);

  // A restart asks once more and takes the lane as it now runs: rows right (1, 0, 0), up, forward
  // (0, 0, 1), so the stored offset (1, 2, 3) stays (1, 2, 3).
  cam.Restart();
  EXPECT_FALSE(cam.mRailFrameBuilt);
  Step(cam);
  Step(cam);
  EXPECT_EQ(gGarageQuestions, 4);
  EXPECT_VEC_NEAR(cam.mPosition, V4(1.0f, 2.0f, -37.0f), 1e-5f);

  // Another garage table is asked at the next update, once.
  InstallPits();
  Step(cam);
  Step(cam);
  EXPECT_EQ(gGarageQuestions, 4);
  EXPECT_VEC_NEAR(cam.mPosition, alongX, 1e-5f);
}

TEST_F(PitKindsTest, ACarOutsideThePitLaneIsFilmedAsIfAtPitLaneDistanceZero) {
  cPitRailOOPCam rail;
  cPitRacelineOOPCam raceline;
  rail.Load(PitRecord(kTvcPitRail, 0.0f, 2.0f, 0.0f), 0);
  raceline.Load(PitRecord(kTvcPitRaceline, 15.0f, 1.5f, 99.0f), 1);
  rail.Start();
  raceline.Start();
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 1, 0);
  SendCarAt(1, 500.0f, -200.0f);  // out on the track
  // Before any distances arrive, then with the AI's 0 for a car outside the lane, and with a
  // distance before the lane's start.
  for (const f32 distance : {-1.0f, 0.0f, -30.0f}) {
    SCOPED_TRACE(distance);
    if (distance != -1.0f) SendPitLaneDistance(1, distance);
    Step(rail);
    Step(raceline);
    EXPECT_VEC_NEAR(rail.mPosition, V4(0.0f, 2.0f, -kLaneZ), 1e-5f);
    // 15 m along the lane from distance 0, at the record's height; the record's z is not read.
    EXPECT_VEC_NEAR(raceline.mPosition, V4(15.0f, 1.5f, -kLaneZ), 1e-5f);
  }
  SendPitLaneDistance(1, 100.0f);
  Step(raceline);
  EXPECT_VEC_NEAR(raceline.mPosition, V4(115.0f, 1.5f, -kLaneZ), 1e-5f);
}

}  // namespace
