// A frame of the demo race: the first demo build's race headless on the sample disc with a fixed
// seed, through the program's own main loop and module wiring, seen through the program's own
// camera, which chases view 0's focus car. The last displayed picture shows that car at the centre
// of the screen, on the circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "anim/driver_puppet.h"
#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "cameras/camera_words.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "render/scene/car_render.h"
#include "tests/main/program_runner.h"
#include "tests/support/demo_race.h"
#include "tests/support/program_run.h"

namespace {

constexpr s64 kFrames = 900;
constexpr u32 kSeed = 2002;

display::Picture gLast;

void KeepThePicture() {
  const display::Picture& p = display::DisplayLastPicture();
  gLast.Resize(p.Width(), p.Height());
  std::memcpy(gLast.Rgb(), p.Rgb(), static_cast<size_t>(p.Width()) * p.Height() * 3);
}

TEST(RaceFrame, TheChasedCarStandsAtTheCentreOfTheDemoRacesFrame) {
  GameViewKept = 1;  // the demo loop is filmed on television otherwise
  if (!testsupport::RunDemoRace(kFrames, kSeed, KeepThePicture)) return;
  ASSERT_EQ(gLast.Width(), 512u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/race_frame.png").c_str(), gLast);

  // The chase camera looks at the car from behind and above, so the car fills the middle of the
  // lower screen; its tyres are the frame's only near-black pixels below the horizon (the road is
  // grey, the verge green, the sky blue), so their centre is the car's. The chase camera turns
  // after the car's heading, so in a corner the car stands off the centre line.
  int dark = 0;
  f64 sumX = 0, sumY = 0;
  for (u32 y = 200; y < 450; ++y)
    for (u32 x = 0; x < gLast.Width(); ++x) {
      const u32 c = gLast.Pixel(x, y);
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      if (r >= 40 || g >= 40 || b >= 40) continue;
      ++dark;
      sumX += x;
      sumY += y;
    }
  ASSERT_GT(dark, 3000);
  EXPECT_NEAR(sumX / dark, 256.0, 100.0);
  EXPECT_NEAR(sumY / dark, 330.0, 80.0);
  // The chase camera is not an attached one: the cars near enough wear the cloud map, none the
  // live picture; the drivers wear their helmets.
  EXPECT_EQ(TheCarRender().mLiveReflections, 0);
  EXPECT_GT(TheCarRender().mCloudReflections, 0);
  EXPECT_GT(TheDriverPuppet().mRigidDrawn, 0);
  EXPECT_GT(TheDriverPuppet().mArmsDrawn, 0) << "and their arms";
}

// Two presses of the camera button take the player's view to the cockpit, an attached camera:
// there the chased car wears the live picture of the frame as its reflection, and so does its
// driver's helmet.
TEST(RaceFrame, TheCockpitCamerasCarWearsTheLiveReflection) {
  GameViewKept = 1;
  const std::string script = std::string(QZ_BINARY_DIR) + "/race_frame_cockpit.txt";
  ASSERT_TRUE(hosttest::WriteFile(script,
                                  "0 plug 0 0 dualshock2\n600 press 0 0 TRIANGLE\n603 release 0 0 all\n"
                                  "700 press 0 0 TRIANGLE\n703 release 0 0 all\n"));
  HostOptions().input = script;
  const bool ran = testsupport::RunDemoRace(800, kSeed, KeepThePicture);
  HostOptions().input.clear();
  if (!ran) return;
  display::WritePng((std::string(QZ_BINARY_DIR) + "/race_frame_cockpit.png").c_str(), gLast);
  EXPECT_EQ(TheCarRender().mLiveReflections, 1);
  EXPECT_GT(TheDriverPuppet().mHelmetReflections, 0);
}

}  // namespace
