#include "main/app/render_wiring.h"

#include "ai/race_control.h"
#include "cameras/camera_words.h"
#include "cameras/script_player.h"
#include "core/kernel.h"
#include "game/game.h"
#include "game/mode_manager.h"
#include "game/rules/slipstream.h"
#include "game/settings_access.h"
#include "gameaudio/audio_debug.h"
#include "render/engine/render_root.h"
#include "render/scene/audio_debug_render.h"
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

// The audio debug overlay's shapes as strips of the pass it draws in (a quad is a four-point strip).
void DrawAudioDebugShape(void* pass, const GameAudio::AudioDebugVertex* vertices, s32 count, u32 rgba) {
  f32 points[kAudioDebugMostVertices][3];
  if (count < 0 || count > kAudioDebugMostVertices) return;
  for (s32 i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) points[i][k] = vertices[i].mPosition[k];
  DrawAudioDebugStrip(static_cast<ScreenPass*>(pass), static_cast<s16>(GameAudio::AudioDebugMaterial()), points, count,
                      rgba);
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
  q.mAudioDebugMaterial = [] {
    GameAudio::CreateAudioDebugMaterial([] { return static_cast<u16>(CreateAudioDebugRenderMaterial()); });
  };
  q.mAudioDebugDraw = [](ScreenPass* pass) { GameAudio::AudioDebugHook(pass); };
  GameAudio::gAudioDebugSink.mQuad = [](void* pass, const GameAudio::AudioDebugVertex* corners, u32 rgba) {
    DrawAudioDebugShape(pass, corners, 4, rgba);
  };
  GameAudio::gAudioDebugSink.mStrip = DrawAudioDebugShape;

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
