// The camera components: first record, cuts on ShotId and SourceMode, the camera factor rule,
// late render times, dropped and clamped records.
#include <gtest/gtest.h>

#include <cmath>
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

// A scripted camera published every game tick (24 Hz, stamped at each tick's end) and rendered at
// 25 Hz: every frame's record is the interpolation of the two newest records by the factor of the
// render time, with the velocity recomputed from them and the frame rebuilt; across a change of
// shot the new record is extrapolated by its own velocity. The expected values are computed here
// in double precision from the formulas.
TEST_F(BridgeCameraTest, A24HzFeedRenderedAt25HzFollowsTheFormulas) {
  struct D3 {
    double x, y, z;
  };
  auto sub = [](D3 a, D3 b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto lerp = [](D3 p, D3 n, double a) {
    return D3{p.x + (n.x - p.x) * a, p.y + (n.y - p.y) * a, p.z + (n.z - p.z) * a};
  };
  auto cross = [](D3 a, D3 b) { return D3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
  auto unit = [](D3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return D3{v.x / l, v.y / l, v.z / l};
  };
  auto load = [](const f32* v) { return D3{v[0], v[1], v[2]}; };
  constexpr s32 kCutTick = 30;
  auto record = [](s32 k) {
    PlayerCameraData r = Camera(2, 0.0f, k < kCutTick ? 68 : 200);
    r.Position[0] = 8.0f * std::sin(0.2f * k);
    r.Position[1] = std::cos(0.3f * k);
    r.Position[2] = 0.1f * k;
    r.Direction[0] = std::sin(0.1f * k);
    r.Direction[1] = 0.2f;
    r.Direction[2] = std::cos(0.1f * k);
    r.Up[0] = 0.1f * std::sin(0.5f * k);
    r.Up[1] = 1.0f;
    r.Up[2] = 0.0f;
    r.Velocity[0] = 1.0f + 0.01f * k;  // the source's own velocity, used across the cut only
    r.Velocity[1] = 0.0f;
    r.Velocity[2] = -2.0f;
    r.FieldOfView = 50.0f + 0.25f * k;
    r.SubjectCar = k % kCarCount;
    r.SubjectDistance = 5.0f + 0.5f * k;
    r.NearClip = 0.01f * k;
    return r;
  };
  s32 tick = 0;
  s32 frames = 0;
  for (s32 j = 3; j < 100; ++j) {
    const f32 now = static_cast<f32>(j) / 25.0f;
    // The game catches up: its newest tick ends at or after the render time.
    while (static_cast<f32>(tick) * kTick < now) {
      ++tick;
      SendCamera(tick, record(tick));
    }
    Frame(now, j);
    SCOPED_TRACE(testing::Message() << "frame " << j << " after tick " << tick);
    PlayerCameraData* out = nullptr;
    ASSERT_EQ(Cam()->GetCameraRecord(2, &out), 1);
    const PlayerCameraData n = record(tick);
    const PlayerCameraData p = record(tick - 1);
    const f32 tN = static_cast<f32>(tick) * kTick;
    const f32 tP = static_cast<f32>(tick - 1) * kTick;
    D3 position, direction, up, velocity;
    double fov, distance;
    if (p.ShotId != n.ShotId) {
      const double dt = static_cast<double>(now) - tN;
      position = D3{n.Position[0] + n.Velocity[0] * dt, n.Position[1] + n.Velocity[1] * dt,
                    n.Position[2] + n.Velocity[2] * dt};
      direction = load(n.Direction);
      up = load(n.Up);
      velocity = load(n.Velocity);
      fov = n.FieldOfView;
      distance = n.SubjectDistance;
    } else {
      const double a = (static_cast<double>(now) - tP) / (static_cast<double>(tN) - tP);
      ASSERT_GE(a, 0.0);
      ASSERT_LE(a, 1.0);
      position = lerp(load(p.Position), load(n.Position), a);
      const D3 d = sub(load(n.Position), load(p.Position));
      const double gap = static_cast<double>(tN) - tP;
      velocity = D3{d.x / gap, d.y / gap, d.z / gap};
      direction = lerp(load(p.Direction), load(n.Direction), a);
      up = lerp(load(p.Up), load(n.Up), a);
      fov = p.FieldOfView + (n.FieldOfView - p.FieldOfView) * a;
      distance = p.SubjectDistance + (n.SubjectDistance - p.SubjectDistance) * a;
    }
    const D3 fwd = unit(direction);
    const D3 right = unit(cross(up, fwd));
    const D3 upOut = unit(cross(fwd, right));
    const D3 got[4] = {load(out->Position), load(out->Direction), load(out->Up), load(out->Velocity)};
    const D3 want[4] = {position, fwd, upOut, velocity};
    const char* names[4] = {"position", "direction", "up", "velocity"};
    for (int v = 0; v < 4; ++v) {
      const double tolerance = v == 3 ? 1e-4 : 1e-5;  // a displacement over a float stamp gap
      EXPECT_NEAR(got[v].x, want[v].x, tolerance) << names[v];
      EXPECT_NEAR(got[v].y, want[v].y, tolerance) << names[v];
      EXPECT_NEAR(got[v].z, want[v].z, tolerance) << names[v];
    }
    EXPECT_NEAR(out->FieldOfView, fov, 1e-5);
    EXPECT_NEAR(out->SubjectDistance, distance, 1e-5);
    EXPECT_EQ(out->ShotId, n.ShotId);
    EXPECT_EQ(out->SubjectCar, n.SubjectCar);
    EXPECT_EQ(out->NearClip, n.NearClip);
    ++frames;
  }
  EXPECT_EQ(frames, 97);
  EXPECT_GT(tick, kCutTick + 10) << "the run crossed the cut";
}

TEST_F(BridgeCameraTest, EntriesResetToTheDocumentedValues) {
  const PlayerCameraData& r = Cam()->mMirrorSamples[3][2].mRecord;
  EXPECT_FLOAT_EQ(r.Direction[2], 1.0f);
  EXPECT_FLOAT_EQ(r.Up[1], 1.0f);
  EXPECT_FLOAT_EQ(r.FieldOfView, 70.0f);
  EXPECT_EQ(r.SubjectCar, 1);
}

}  // namespace
