// Cars at the render time: CAR_UPDATED sent on the 24 Hz game tick and frames rendered at 25 Hz
// put each car where the bridge's interpolation formulas say, through the car renderer.
#include <cmath>

#include "render/scene/car_render.h"
#include "render_world_fixture.h"

namespace scenetest {
namespace {

class CarInterpolation : public RenderWorldTest {};

// Car 3's state at game tick k: moving along a curve, turned 30 degrees about y.
void CarState(s32 k, f32 out[3]) {
  const f32 t = static_cast<f32>(k) * kTick;
  out[0] = 5.0f * std::sin(0.9f * t);
  out[1] = 0.05f * t;
  out[2] = 3.0f * t + 2.0f * std::cos(1.1f * t);
}
constexpr f32 kYaw[4] = {0.0f, 0.25881904f, 0.0f, 0.96592583f};  // 30 degrees about y

TEST_F(CarInterpolation, A24HzFeedRenderedAt25HzFollowsTheFormulas) {
  // A camera that sees the car all along.
  PlayerCameraData camera{};
  camera.Position[1] = 40.0f;
  camera.Position[2] = 4.0f;
  camera.Position[3] = 1.0f;
  camera.Direction[1] = -1.0f;
  camera.Up[2] = 1.0f;
  camera.FieldOfView = 90.0f;
  s32 tick = 0;
  auto sendTick = [&]() {
    ++tick;
    AtGameTick(tick, kTick * static_cast<f32>(tick));
    CarUpdateData r{};
    r.mCarIndex = 3;
    CarState(tick, r.mPosition);
    r.mPosition[3] = 1.0f;
    for (int k = 0; k < 4; ++k) r.mOrientation[k] = kYaw[k];
    r.mValid = 1;
    Send(CAR_UPDATED, &r);
    PlayerCameraData c = camera;
    c.ShotId = 1;
    Send(PLAYER_CAMERA_UPDATED, &c);
  };
  // The bridge's body offset of the newest sample: -0.1 x (2(xz - yw), 2(yz + xw), 1 - 2(x^2 + y^2)).
  const f32 x = kYaw[0], y = kYaw[1], z = kYaw[2], w = kYaw[3];
  const f32 body[3] = {-0.1f * 2 * (x * z - y * w), -0.1f * 2 * (y * z + x * w), -0.1f * (1 - 2 * (x * x + y * y))};
  // The car renderer's model offset (0, 0, 0.15) in the car's axes (rows of the rotation).
  const f32 model[3] = {0.15f * 2 * (x * z + w * y), 0.15f * 2 * (y * z - w * x), 0.15f * (1 - 2 * (x * x + y * y))};
  int checked = 0;
  for (s32 frame = 1; frame <= 60; ++frame) {
    const f32 now = static_cast<f32>(frame) / 25.0f;
    while (kTick * static_cast<f32>(tick) < now) sendTick();
    Frame(now, frame);
    if (tick < 2) continue;
    const f32 tN = kTick * static_cast<f32>(tick), tP = kTick * static_cast<f32>(tick - 1);
    const f32 a = (now - tP) / (tN - tP);
    f32 p[3], n[3];
    CarState(tick - 1, p);
    CarState(tick, n);
    const f32(&world)[4][4] = TheCarRender().mWorld[3];
    for (int k = 0; k < 3; ++k) {
      const f32 expected = (p[k] + body[k]) + ((n[k] + body[k]) - (p[k] + body[k])) * a + model[k];
      EXPECT_NEAR(world[3][k], expected, 1e-5f) << "frame " << frame << " axis " << k;
    }
    ++checked;
  }
  EXPECT_GT(checked, 50);
  EXPECT_GT(TheCarRender().mCarsDrawn, 0);
}

}  // namespace
}  // namespace scenetest
