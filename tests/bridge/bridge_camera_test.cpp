// The camera components: first record, cuts on ShotId and SourceMode, the camera factor rule,
// late render times, dropped and clamped records.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

PlayerCameraData Camera(s32 view, f32 x, s32 shot, f32 vx = 0.0f) {
  PlayerCameraData r;
  std::memset(&r, 0, sizeof(r));
  r.Position[0] = x;
  r.Direction[2] = 1.0f;
  r.Up[1] = 1.0f;
  r.Velocity[0] = vx;
  r.FieldOfView = 60.0f;
  r.ShotId = shot;
  r.ViewIndex = view;
  r.ViewFlags = 0x7F | 0x100;
  r.NearClip = 0.5f;
  return r;
}

class BridgeCameraTest : public BridgeTest {
 protected:
  void SendCamera(s32 tick, PlayerCameraData r, int id = PLAYER_CAMERA_UPDATED) {
    AtGameTick(tick, static_cast<f32>(tick) * kTick);
    Send(id, &r);
  }
  BRIDGE_PlayerCamera* Cam() { return gpBridgeMain->mpPlayerCamera; }
};

TEST_F(BridgeCameraTest, FirstRecordAfterResetIsValidAtOnceAndExtrapolated) {
  SendCamera(2, Camera(1, 0.0f, 53, 24.0f));
  Frame(2.5f * kTick);  // half a tick after the stamp: moved by 24 x tick / 2
  PlayerCameraData* out = nullptr;
  ASSERT_EQ(Cam()->GetCameraRecord(1, &out), 1);
  EXPECT_NEAR(out->Position[0], 0.5f, 1e-4f);
  EXPECT_EQ(out->ShotId, 53);
  EXPECT_EQ(out->ViewFlags & 0x7F, 0x7Fu);
  EXPECT_EQ(out->ViewFlags & 0x100, 0u);  // only bits 0-6 are carried
  EXPECT_FLOAT_EQ(out->NearClip, 0.5f);
}

TEST_F(BridgeCameraTest, InterpolatesWithinOneShotAndRecomputesVelocity) {
  SendCamera(1, Camera(0, 0.0f, 53));
  SendCamera(2, Camera(0, 1.0f, 53));
  Frame(1.25f * kTick);
  PlayerCameraData* out = nullptr;
  ASSERT_EQ(Cam()->GetCameraRecord(0, &out), 1);
  EXPECT_NEAR(out->Position[0], 0.25f, 1e-4f);
  EXPECT_NEAR(out->Velocity[0], 24.0f, 1e-2f);  // displacement over the stamp gap
  f32 pos[4];
  f32 fov = 0.0f;
  EXPECT_EQ(Cam()->GetCamera(0, pos, nullptr, nullptr, nullptr, &fov), 1);
  EXPECT_FLOAT_EQ(fov, 60.0f);
}

TEST_F(BridgeCameraTest, AShotIdChangeIsACut) {
  SendCamera(1, Camera(0, 0.0f, 53));
  SendCamera(2, Camera(0, 100.0f, 54));
  Frame(1.5f * kTick);  // before tN: extrapolated backwards from N by its zero velocity
  PlayerCameraData* out = nullptr;
  ASSERT_EQ(Cam()->GetCameraRecord(0, &out), 1);
  EXPECT_FLOAT_EQ(out->Position[0], 100.0f);
  EXPECT_EQ(out->ShotId, 54);
}

TEST_F(BridgeCameraTest, PausedStampsEqualRenderTimeGiveTheNewest) {
  SendCamera(2, Camera(0, 0.0f, 53));
  SendCamera(2, Camera(0, 3.0f, 53));
  Frame(2.0f * kTick);
  PlayerCameraData* out = nullptr;
  ASSERT_EQ(Cam()->GetCameraRecord(0, &out), 1);
  EXPECT_FLOAT_EQ(out->Position[0], 3.0f);
  Frame(2.5f * kTick);  // equal stamps and a render time elsewhere: invalid
  EXPECT_EQ(Cam()->GetCameraRecord(0, &out), 0);
}

TEST_F(BridgeCameraTest, LateRenderTimeShowsTheNewestForViewsButNotForMirrors) {
  PlayerCameraData m0 = Camera(0, 0.0f, 0);
  PlayerCameraData m1 = Camera(0, 1.0f, 0);
  m0.SubjectCar = m1.SubjectCar = 1;  // mirror 1
  SendCamera(1, Camera(0, 0.0f, 53));
  SendCamera(1, m0, PLAYER_MIRROR_UPDATED);
  SendCamera(2, Camera(0, 1.0f, 53));
  SendCamera(2, m1, PLAYER_MIRROR_UPDATED);
  PlayerCameraData* out = nullptr;
  Frame(1.5f * kTick);
  ASSERT_EQ(Cam()->GetMirrorRecord(1, &out), 1);
  EXPECT_NEAR(out->Position[0], 0.5f, 1e-4f);
  EXPECT_NEAR(out->Velocity[0], 1.0f, 1e-5f);  // the displacement, not divided by time
  Frame(3.0f * kTick);
  ASSERT_EQ(Cam()->GetCameraRecord(0, &out), 1);
  EXPECT_FLOAT_EQ(out->Position[0], 1.0f);  // not extrapolated
  EXPECT_EQ(Cam()->GetMirrorRecord(1, &out), 0);
  EXPECT_EQ(Cam()->GetMirrorRecord(0, &out), 0);
}

TEST_F(BridgeCameraTest, MirrorAndPIPCutOnSourceMode) {
  PlayerCameraData a = Camera(0, 0.0f, 0);
  PlayerCameraData b = Camera(0, 50.0f, 0);
  b.SourceMode = 3;
  b.Velocity[0] = 24.0f;  // mirrors drop the velocity on a cut
  SendCamera(1, a, PLAYER_PIPCAMERA_UPDATED);
  SendCamera(2, b, PLAYER_PIPCAMERA_UPDATED);
  Frame(2.0f * kTick);
  PlayerCameraData* out = nullptr;
  ASSERT_EQ(Cam()->GetPIPRecord(0, &out), 1);
  EXPECT_FLOAT_EQ(out->Position[0], 50.0f);
  EXPECT_FLOAT_EQ(out->Velocity[0], 0.0f);
  EXPECT_EQ(out->SourceMode, 3);
  EXPECT_EQ(Cam()->GetPIPRecord(1, &out), 0);
}

TEST_F(BridgeCameraTest, ZeroDirectionIsDroppedAndSmallFieldOfViewRaised) {
  PlayerCameraData r = Camera(2, 0.0f, 53);
  r.Direction[2] = 0.0f;
  SendCamera(1, r);
  EXPECT_EQ(Cam()->mCameraSamples[2][1].mStamp, 0.0f);
  r = Camera(2, 0.0f, 53);
  r.FieldOfView = 0.01f;
  SendCamera(1, r);
  EXPECT_FLOAT_EQ(Cam()->mCameraSamples[2][1].mRecord.FieldOfView, kBridgeMinFieldOfView);
}

TEST_F(BridgeCameraTest, ViewIndexIsTakenModuloFourAndGettersRefuseAbove3) {
  SendCamera(1, Camera(5, 0.0f, 53));
  Frame(1.0f * kTick);
  PlayerCameraData* out = nullptr;
  EXPECT_EQ(Cam()->GetCameraRecord(1, &out), 1);
  EXPECT_EQ(Cam()->GetCameraRecord(4, &out), 0);
  EXPECT_EQ(Cam()->GetMirrorRecord(4, &out), 0);
  EXPECT_EQ(Cam()->GetPIPRecord(-1, &out), 0);
  SendCamera(2, Camera(-1, 0.0f, 53));  // a negative index folds into the table
  EXPECT_NE(Cam()->mCameraSamples[3][1].mStamp, 0.0f);
}

TEST_F(BridgeCameraTest, EntriesResetToTheDocumentedValues) {
  const PlayerCameraData& r = Cam()->mMirrorSamples[3][2].mRecord;
  EXPECT_FLOAT_EQ(r.Direction[2], 1.0f);
  EXPECT_FLOAT_EQ(r.Up[1], 1.0f);
  EXPECT_FLOAT_EQ(r.FieldOfView, 70.0f);
  EXPECT_EQ(r.SubjectCar, 1);
}

}  // namespace
