#include "main/app/render_wiring.h"

#include "ai/race_control.h"
#include "cameras/camera_words.h"
#include "cameras/script_player.h"
#include "core/kernel.h"
#include "game/game.h"
#include "game/mode_manager.h"
#include "game/rules/slipstream.h"
#include "game/settings_access.h"
#include "render/engine/render_root.h"
#include "render/scene/screen_effects.h"
#include "render/scene/trail_render.h"

namespace {

// The state word of the session the mode manager runs: the car trails show in the race's racing
// phase (4). No other session kind has a state in which trails would be shown, so they read -1.
s32 SessionModeState() {
  Game* g = PeekGame();
  if (!g || !g->mpModeManager || g->mpModeManager->mSessionType != SessionType::RACE) return -1;
  return g->mpModeManager->mRace.mPhase;
}

// The trail car list: for each local player's car, the car ahead of it (the one whose wake it
// can tow in), so the slipstream a player can reach is drawn.
void TrailCars(s32 cars[kTrailCarSlots]) {
  Game* g = PeekGame();
  if (!g || !g->mpSlipstreamManager) return;
  for (int p = 0; p < kPlayerCount && p < kTrailCarSlots; ++p)
    if (g->mpSlipstreamManager->mPlayerCars[p] >= 0) cars[p] = gRaceControlAheadCar[p];
}

}  // namespace

void InstallRenderWiring() {
  RenderWorldQueries& q = gRenderWorldQueries;
  q.mCameraBlurAmount = [] { return CameraBlurAmount; };
  q.mCameraBlurOverridden = [] { return CameraBlurOverridden != 0; };
  q.mScriptBlur = [] { return gScriptShared.mBlur; };
  q.mReplayCapture = [] { return KernelCaptureMode != 0; };
  q.mCaptureSubFrames = [] { return KernelCaptureSubFrames; };
  q.mCaptureSubFrame = [] { return KernelCaptureSubFrame; };
  gBlurQueries.mCaptureMode = [] { return KernelCaptureMode != 0; };

  CarTrailLinks& t = gCarTrailLinks;
  t.SessionType = [] { return StateWord(CurrentSessionType()); };
  t.SlipstreamEnabled = [] {
    Game* g = PeekGame();
    return g && g->mpSlipstreamManager && g->mpSlipstreamManager->mEnabled != 0;
  };
  t.SessionModeState = SessionModeState;
  t.ReplayState = [] {
    Game* g = PeekGame();
    return g && g->mpReplayHandler ? static_cast<s32>(g->mpReplayHandler->mValue) : 0;
  };
  t.Paused = [] {
    Game* g = PeekGame();
    return g && g->mpPauseHandler && g->Paused();
  };
  t.TrailCars = TrailCars;
}
