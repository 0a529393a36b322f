// The change from one preset to the next as the screen shows it: the camera manager publishes every
// tick and the bridge's camera component renders at 25 Hz. A change of preset changes the shot, so
// the frame after it shows the new camera at once (extrapolated by its own velocity), never a
// blend of the chase camera and the car's nose.
#include <gtest/gtest.h>

#include <memory>

#include "bridge/bridge_player_camera.h"
#include "cameras/camera_manager.h"
#include "tests/cameras/camera_test_support.h"

namespace {
using namespace cameratest;

constexpr s32 kCar = 8;

void AtRender(f32 time) {
  gKernelClock.mCurrentTask = kKernelTaskRender;
  gKernelClock.mTimes[kKernelTaskRender - 1] = time;
}

TEST_F(CameraTest, AChangeOfPresetIsACutOnScreen) {
  auto manager = std::make_unique<CameraManager>();
  auto bridge = std::make_unique<BRIDGE_PlayerCamera>();
  manager->Init();
  bridge->Init();
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, kCar, 0);
  CarPose car{0.0f, 0.0f, 0.0f, 0.0f, 20.0f};
  PlayerCameraData published[16] = {};
  testsupport::Capture<PlayerCameraData> sent(PLAYER_CAMERA_UPDATED);
  constexpr s32 kChangeTick = 6;
  s32 tick = 0;
  for (s32 frame = 1; frame < 12; ++frame) {
    const f32 now = static_cast<f32>(frame) / 25.0f;
    while (static_cast<f32>(tick) * kTick < now) {
      ++tick;
      AtGameTick(tick);
      car = Advance(car);
      SendCar(kCar, car);
      if (tick == kChangeTick) {
        LocalInputRecord press = Input(0);
        press.mPress23 = 1;
        SendInput(press);
      }
      manager->Update();
      published[tick] = sent.mRecords.back();
    }
    AtRender(now);
    bridge->Update();
    PlayerCameraData* out = nullptr;
    ASSERT_EQ(bridge->GetCameraRecord(0, &out), 1) << frame;
    const PlayerCameraData& n = published[tick];
    const PlayerCameraData& p = published[tick - 1];
    SCOPED_TRACE(testing::Message() << "frame " << frame << " tick " << tick);
    EXPECT_EQ(out->ShotId, n.ShotId);
    if (tick == kChangeTick) {
      ASSERT_NE(p.ShotId, n.ShotId);
      const f32 dt = now - static_cast<f32>(tick) * kTick;
      EXPECT_NEAR(out->Position[2], n.Position[2] + n.Velocity[2] * dt, 1e-4f) << "the nose camera at once";
      EXPECT_GT(out->Position[2], car.z) << "in front of the car's centre, not behind it";
    } else if (tick > 1) {
      const f32 a = (now - (tick - 1) * kTick) / kTick;
      EXPECT_NEAR(out->Position[2], p.Position[2] + (n.Position[2] - p.Position[2]) * a, 1e-4f);
    }
  }
  EXPECT_EQ(published[kChangeTick - 1].ShotId, kShotChase + 3);
  EXPECT_EQ(published[kChangeTick].ShotId, kShotAttached + 0);
  bridge->Clean();
  manager->Clean();
}

}  // namespace
