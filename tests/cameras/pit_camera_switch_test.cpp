// The pit-stop script's camera switch (PIT_CAMERA_SWITCH {camera, on}): the camera director shows
// the presentation set's pit camera of that index while the switch is on, and goes back to its
// rules when it goes off. Then the television director on the sample disc's presentation set: the
// loader makes each pit kind's class, and a switched pit camera films the focus car.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cameras/camera_director.h"
#include "cameras/pit_cameras.h"
#include "cameras/tv_cam.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "tests/cameras/camera_test_support.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/tvc_writer.h"

namespace {

using cameratest::CarPose;
using testsupport::Capture;

void SendSwitch(s32 camera, s32 on) {
  PitCameraSwitchRecord r{camera, on};
  SendRecord(PIT_CAMERA_SWITCH, r);
}

class Fake : public COOPCameraBase {
 public:
  Fake(const char* name, OopCameraKind kind, u32 flags = kTvcHeldWhileValid) {
    std::strncpy(mRecord.mName, name, sizeof mRecord.mName - 1);
    mKind = kind;
    mRecord.mFlags = flags;
  }
  s32 IsValid(const Vec4&, s32, s32, s32) override { return 1; }
  void Update(const Vec4&, const Vec4&, s32, f32) override {}
};

class PitSwitchTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mHost = std::make_unique<cameratest::HostFiles>();
  }
  void TearDown() override {
    if (mDirector) mDirector->Clean();
    mDirector.reset();
    mHost.reset();
    CameraTest::TearDown();
  }
  void Start(const std::string& rules) {
    mHost->Write("Cameras/TCamRule.txt", rules);
    mDirector = std::make_unique<CameraDirector>();
    mDirector->Init();
    mDirector->SetCameras(mTrack, 1, nullptr);
    mDirector->SetPitCameras(mPits, 3);
  }
  COOPCameraBase* Choose() {
    DirectorCars cars{mInPit, mVelocity, 0.0f};
    mDirector->Update(V4(0, 0, 0, 1), 0, 0, 0, 0, cars);
    return mDirector->ChosenCamera();
  }

  Fake mCorner{"corner", OopCameraKind::kStatic};
  // Pit cameras as the sample's presentation set may hold them, one even with the held flag.
  Fake mGarage{"pitgarage", OopCameraKind::kPitFixedRelative}, mRail{"pitrail", OopCameraKind::kPitRail},
      mRaceline{"pitraceline", OopCameraKind::kPitRaceline};
  COOPCameraBase* mTrack[1] = {&mCorner};
  COOPCameraBase* mPits[3] = {&mGarage, &mRail, &mRaceline};
  s32 mInPit[kCarCount] = {};
  Vec4 mVelocity[kCarCount] = {};
  std::unique_ptr<cameratest::HostFiles> mHost;
  std::unique_ptr<CameraDirector> mDirector;
};

TEST_F(PitSwitchTest, TheSwitchChoosesThePitCameraOfItsIndexWhileItIsOn) {
  Start("");
  EXPECT_EQ(Choose(), &mCorner);
  struct Case {
    s32 camera;
    COOPCameraBase* expected;
  } cases[] = {{1, &mRail}, {0, &mGarage}, {2, &mRaceline}};
  for (const Case& c : cases) {
    SendSwitch(c.camera, 1);
    EXPECT_EQ(Choose(), c.expected) << c.camera;
    EXPECT_TRUE(mDirector->NewShot()) << c.camera;
    ASSERT_NE(mDirector->Chosen(), nullptr);
    EXPECT_STREQ(mDirector->Chosen()->mName, c.expected->mRecord.mName);
    EXPECT_EQ(Choose(), c.expected) << "it stays while the switch is on";
    EXPECT_FALSE(mDirector->NewShot());
  }
  SendSwitch(0, 0);  // the script's off: back to the rules, the pit camera is not held
  EXPECT_EQ(Choose(), &mCorner);
  EXPECT_TRUE(mDirector->NewShot());
}

TEST_F(PitSwitchTest, AnIndexBeyondThePitCamerasSwitchesNothingButTheCarCountsAsInThePits) {
  Start("focuscarinpitlane corner 10 x\n");
  SendSwitch(3, 1);
  EXPECT_EQ(Choose(), &mCorner);
  ASSERT_NE(mDirector->Chosen(), nullptr);
  EXPECT_FLOAT_EQ(mDirector->Chosen()->mScore, 60.0f);  // 50 + 10 x the pit-lane test
  SendSwitch(-1, 1);
  EXPECT_EQ(Choose(), &mCorner);
  SendSwitch(3, 0);
  Choose();
  EXPECT_FLOAT_EQ(mDirector->Chosen()->mScore, 50.0f);
  // A switch sent without a record changes nothing; a reset turns it off.
  SendSwitch(1, 1);
  gpMessageChains->ExecuteChain(PIT_CAMERA_SWITCH, nullptr);
  EXPECT_EQ(Choose(), &mRail);
  mDirector->Reset();
  EXPECT_EQ(Choose(), &mCorner);
}

// ---- the television director on the sample presentation set

constexpr f32 kLaneZ = 25.0f;

class PitSwitchFilmingTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mHost = std::make_unique<cameratest::HostFiles>();
    gCameraQueries.mCircuitShortName = [] { return "Test"; };
    gCameraQueries.mAIWorldActive = [] { return 1; };
    // Centre line 0 along game +z, the pit lane (line 1) along +x.
    gCameraQueries.mCentreLineProject = [](s32 line, const f32* p, f32* distance, f32* lateral) {
      *distance = line == 1 ? p[0] : p[2];
      *lateral = line == 1 ? p[2] - kLaneZ : p[0];
      return true;
    };
    gCameraQueries.mCentreLinePoint = [](s32 line, f32 distance, f32 lateral, f32* out) {
      out[0] = line == 1 ? distance : lateral;
      out[1] = 0.0f;
      out[2] = line == 1 ? kLaneZ + lateral : distance;
      return true;
    };
  }
  void TearDown() override {
    if (mTv) mTv->Clean();
    mTv.reset();
    mHost.reset();
    CameraTest::TearDown();
  }

  std::unique_ptr<cameratest::HostFiles> mHost;
  std::unique_ptr<TVCam> mTv;
};

TEST_F(PitSwitchFilmingTest, TheSamplePitCamerasAreMadeByKindAndASwitchedOneFilmsTheCar) {
  const mkdisc::TvcContent pres = mkdisc::SamplePresentationCameras(mkdisc::SampleCircuit(false));
  mHost->Write("Cameras/Test.tvc", mkdisc::WriteTvc(mkdisc::TvcContent{}));
  mHost->Write("Cameras/prescams.tvc", mkdisc::WriteTvc(pres));
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  Capture<TVCameraTransition> transitions(TV_CAMERA_TRANSITION);
  mTv = std::make_unique<TVCam>(nullptr);
  mTv->Init();
  ASSERT_TRUE(mTv->Ready());
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 3, 0);

  // The switch counts the presentation set's pit cameras in file order.
  const OopCameraKind kinds[] = {OopCameraKind::kPitFixedRelative, OopCameraKind::kPitRail, OopCameraKind::kPitRaceline,
                                 OopCameraKind::kPitCar, OopCameraKind::kPitFixed};
  s32 firstPit = -1;
  for (s32 i = 0; i < static_cast<s32>(pres.cameras.size()); ++i)
    if (pres.cameras[i].mFlags & (kTvcPitCar | kTvcPitFixed | kTvcPitRail | kTvcPitRaceline | kTvcPitFixedRelative)) {
      firstPit = i;
      break;
    }
  ASSERT_GE(firstPit, 0);
  CarPose car;
  car.x = 60.0f;
  car.z = kLaneZ;
  for (s32 k = 0; k < 5; ++k) {
    SendSwitch(k, 1);
    cameratest::SendCar(3, car);
    mTv->UpdatePip();
    mTv->Update();
    ASSERT_FALSE(transitions.mRecords.empty()) << k;
    EXPECT_EQ(transitions.mRecords.back().mKind, static_cast<s32>(kinds[k])) << k;
    EXPECT_EQ(transitions.mRecords.back().mCamera, firstPit + k) << k;
    ASSERT_FALSE(pictures.mRecords.empty());
    const PlayerCameraData& p = pictures.mRecords.back();
    EXPECT_EQ(p.ShotId, TVCam::kShotIdBase + firstPit + k);
    EXPECT_FLOAT_EQ(p.FieldOfView, pres.cameras[firstPit + k].mStartFov);
    // Every pit kind looks at the car (raised half a metre; the garage, car and fixed kinds at
    // their reference point on it, which the sample leaves at the car's centre).
    const Vec4 toCar = Normalised(V4(car.x - p.Position[0], 0.5f - p.Position[1], car.z - p.Position[2]));
    EXPECT_VEC_NEAR(cameratest::V(p.Direction), toCar, 1e-4f);
  }
  EXPECT_EQ(transitions.mRecords.size(), 5u);
}

}  // namespace
