// The links the wiring installs answer from their sources: a value changed where its owner keeps
// it reaches the module that reads it through the link.
#include <gtest/gtest.h>

#include "ai/race_control.h"
#include "cameras/camera_words.h"
#include "cameras/script_player.h"
#include "core/kernel.h"
#include "game/game.h"
#include "game/mode_manager.h"
#include "game/rules/slipstream.h"
#include "game/settings_access.h"
#include "main/app/wiring.h"
#include "render/engine/render_root.h"
#include "render/scene/trail_render.h"

namespace {

class WiredLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallModuleWiring();
    Kernel::Modules().mEnsureGame();
  }
  static void TearDownTestSuite() { Kernel::SetModules(nullptr); }
};

u32 PresentAlpha() { return RenderRacePresentColour(nullptr) >> 24; }

// The chase camera's blur amount and an override's, and a camera script's blur byte, set the
// alpha of the present colour (the motion blur of the present step).
TEST_F(WiredLinks, CameraBlurReachesThePresentColour) {
  struct Case {
    f32 amount;
    s32 overridden;
    u8 script;
    u32 alpha;
  };
  for (const Case& c : {Case{0.0f, 0, ScriptShared::kNoBlur, 0x80}, Case{0.5f, 0, ScriptShared::kNoBlur, 0x60},
                        Case{1.0f, 0, ScriptShared::kNoBlur, 0x40}, Case{0.5f, 1, ScriptShared::kNoBlur, 0x40},
                        Case{0.0f, 0, 0x30, 0x30}}) {
    SCOPED_TRACE(testing::Message() << c.amount << " " << c.overridden << " " << int{c.script});
    CameraBlurAmount = c.amount;
    CameraBlurOverridden = c.overridden;
    gScriptShared.mBlur = c.script;
    EXPECT_EQ(PresentAlpha(), c.alpha);
  }
  CameraBlurAmount = 0.0f;
  CameraBlurOverridden = 0;
  gScriptShared.mBlur = ScriptShared::kNoBlur;
}

// The car trails show in the race's racing phase with the slipstream on, for the car ahead of
// each local player's car.
TEST_F(WiredLinks, CarTrailsShowInTheRacingPhaseForTheCarAheadOfThePlayer) {
  Game* g = GetGame();
  ModeManager& modes = *g->mpModeManager;
  const SessionType keptKind = modes.mSessionType;
  const int32_t keptPhase = modes.mRace.mPhase;
  const int32_t keptSetting = SettingS32("SessionType", 0);
  SetSettingS32("SessionType", StateWord(SessionType::RACE));
  modes.mSessionType = SessionType::RACE;
  g->mpSlipstreamManager->mEnabled = 1;

  for (int32_t phase : {RACE_PHASE_GRID_INTRO, RACE_PHASE_RACING, RACE_PHASE_RESULTS}) {
    modes.mRace.mPhase = phase;
    EXPECT_EQ(CarTrailsShown(), phase == RACE_PHASE_RACING) << phase;
  }
  g->mpSlipstreamManager->mEnabled = 0;
  EXPECT_FALSE(CarTrailsShown());
  g->mpSlipstreamManager->mEnabled = 1;
  SetSettingS32("SessionType", StateWord(SessionType::DEMOLOOP));
  EXPECT_FALSE(CarTrailsShown());

  const int32_t keptCar = g->mpSlipstreamManager->mPlayerCars[0];
  g->mpSlipstreamManager->mPlayerCars[0] = 3;
  gRaceControlAheadCar[0] = 7;
  s32 cars[kTrailCarSlots] = {-1, -1, -1, -1};
  gCarTrailLinks.TrailCars(cars);
  EXPECT_EQ(cars[0], 7);
  gRaceControlAheadCar[0] = -1;
  g->mpSlipstreamManager->mPlayerCars[0] = keptCar;

  modes.mSessionType = keptKind;
  modes.mRace.mPhase = keptPhase;
  SetSettingS32("SessionType", keptSetting);
}

}  // namespace
