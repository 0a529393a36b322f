// The advantage mode's picture in the program: each player's view shows its own car whole and the
// other player's car as a ghost, its body in its second materials and its wheels in the overlay
// materials. The run starts the mode as the party-mode run does (the split-screen menus with two
// pads, the mode's set-up variables given on the race-length screen); after the release the second
// player, who starts 3 s further back, drives up to the first player's car.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "render/scene/car_render.h"
#include "render/scene/wheel_render.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

TEST(AdvantagePicture, EachViewShowsItsOwnCarWholeAndTheOtherAsAGhost) {
  const std::string card = weekend::ScratchFolder("advantage_picture");
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/advantage_ghost.txt");
    setup.mCard = card;
    setup.mFrames = 8000;
    bool given = false;
    int32_t solid = 0, ghosts = 0, overlaid = 0, views = 0;
    int32_t racing = 0;  // frames since the race began
    setup.mEachFrame = [&](const std::vector<Event>& events) {
      if (!given && Find(events, "screen " + std::to_string(kFEScreenMultiplayerSplitScreenLap))) {
        given = true;
        SetFEVariable(kFEVarGameMode, kFEModeAdvantage);
        SetFEVariable(343, GetFEVariable(307));
        SetFEVariable(344, GetFEVariable(308));
        SetFEVariable(348, GetFEVariable(305));
        SetFEVariable(345, 1);
        SetFEVariable(346, 3);
      }
      const Event* race = Find(events, "reinit gamestate 0");
      const Event* phase = race ? Find(events, "race phase 4", race->mTick) : nullptr;
      if (!phase) return;
      ++racing;
      solid = std::max(solid, TheCarRender().mSolidCars);
      ghosts = std::max(ghosts, TheCarRender().mGhostCars);
      overlaid = std::max(overlaid, TheWheelRender().mOverlaid);
      views += TheCarRender().mAdvantage ? 1 : 0;
    };
    // The second player's car has driven up to the first's.
    setup.mDone = [&](const std::vector<Event>&) { return racing > 1100; };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    SCOPED_TRACE(weekend::Describe(run.mEvents));
    EXPECT_NE(run.mLog.find("Gametype : Multiplayer Advantage\n"), std::string::npos);
    EXPECT_GT(views, 0) << "the car renderer was set up for the advantage mode";
    EXPECT_EQ(solid, 1) << "a view's own car whole";
    EXPECT_GE(ghosts, 1) << "the other player's car a ghost";
    EXPECT_GE(overlaid, kWheelsPerCar) << "its wheels in the overlay materials";
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
