// A frame of the demo race: the first demo build's race headless on the sample disc with a fixed
// seed, through the program's own main loop and module wiring, with a chase camera behind car 1
// fed to the bridge every game tick (as the player camera publishes it). The last displayed picture
// shows that car as its body model at the centre of the screen, over the cleared background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "tests/support/demo_race.h"
#include "tests/support/program_run.h"

namespace {

constexpr s64 kFrames = 900;
constexpr u32 kSeed = 2002;
constexpr f32 kBack = 7.0f, kHigh = 2.2f;
// A computer car (the player's car 0 stands in this demo race).
constexpr s32 kChasedCar = 1;

// On the chased car's every record: the camera kBack metres behind it along its heading and kHigh up,
// looking at it.
class ChaseCamera : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto* r = static_cast<const CarUpdateData*>(record);
    if (r->mCarIndex != kChasedCar) return;
    const f32 x = r->mOrientation[0], y = r->mOrientation[1], z = r->mOrientation[2], w = r->mOrientation[3];
    // The body's z axis (its heading) in the physics' convention, flattened.
    f32 f[3] = {2 * (x * z + w * y), 0.0f, 1 - 2 * (x * x + y * y)};
    const f32 l = std::sqrt(f[0] * f[0] + f[2] * f[2]);
    if (l > 0) f[0] /= l, f[2] /= l;
    PlayerCameraData c{};
    for (int k = 0; k < 3; ++k) c.Position[k] = r->mPosition[k] - kBack * f[k];
    c.Position[1] = r->mPosition[1] + kHigh;
    c.Position[3] = 1.0f;
    for (int k = 0; k < 3; ++k) c.Direction[k] = r->mPosition[k] - c.Position[k];
    c.Direction[1] += 0.5f;
    c.Up[1] = 1.0f;
    c.FieldOfView = 70.0f;
    c.ShotId = 1;
    c.ViewFlags = 2u << 1;  // a game camera
    gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &c);
    ++mSent;
  }
  s32 mSent = 0;
};

ChaseCamera gCamera;
display::Picture gLast;

void KeepThePicture() {
  const display::Picture& p = display::DisplayLastPicture();
  gLast.Resize(p.Width(), p.Height());
  std::memcpy(gLast.Rgb(), p.Rgb(), static_cast<size_t>(p.Width()) * p.Height() * 3);
}

TEST(RaceFrame, TheChasedCarStandsAtTheCentreOfTheDemoRacesFrame) {
  if (!testsupport::ClaimProgramRun()) GTEST_SKIP() << "the program has already run in this process";
  const std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  ASSERT_TRUE(std::filesystem::exists(disc)) << disc << " is made by the build (target sample_disc)";
  gpMessageChains->ChainHandler(CAR_UPDATED, &gCamera);
  testsupport::RunDemoRace(disc, kFrames, kSeed, KeepThePicture);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &gCamera);
  ASSERT_GT(gCamera.mSent, 100);
  ASSERT_EQ(gLast.Width(), 512u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/race_frame.png").c_str(), gLast);

  // Car 1 wears the second team's livery: grey and white with magenta wings and engine cover. The
  // camera looks at it from 7 m behind and 2.2 m up: its magenta pixels gather at the middle of the
  // screen, a little below the centre (other cars may stand anywhere around it).
  int magenta = 0, lit = 0;
  f64 sumX = 0, sumY = 0;
  for (u32 y = 0; y < gLast.Height(); ++y)
    for (u32 x = 0; x < gLast.Width(); ++x) {
      const u32 c = gLast.Pixel(x, y);
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      if (r + g + b > 90) ++lit;
      if (r > 2 * g + 8 && b > 2 * g + 8 && r + b > 60) {
        ++magenta;
        sumX += x;
        sumY += y;
      }
    }
  ASSERT_GT(magenta, 800);
  EXPECT_NEAR(sumX / magenta, 256.0, 40.0);
  EXPECT_NEAR(sumY / magenta, 280.0, 60.0);
  EXPECT_GT(lit, 5000);
}

}  // namespace
