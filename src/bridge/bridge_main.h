// The bridge: the layer between the 24 Hz simulation and the per-frame presentation.
//
// The bridge's components subscribe to the messages the game publishes, keep timestamped copies
// and, once per displayed frame, turn them into values at the render time (Kernel::GetTime of the
// render task): interpolated for cars, cameras, clocks and the like, the latest while it is still
// fresh for latched states. Render modules, the on-screen display, the game audio and the
// force-feedback output read those values through the component getters. Nothing in the bridge
// changes the simulation.
//
// The kernel runs BRIDGE_Main as its fifth module: Init after RenderInit, ReInit last, Clean first
// (right after STATUS_READY_TO_CLEAN), Update once per displayed frame just before RenderUpdate.
// It works only in the race (`GameState` 0); Clean tests `PreviousGameState`, so leaving the
// race for the frontend still unchains everything.
//
// Lifetime: the module and its 21 components are static objects built at program start and never
// re-created; gpBridgeMain reaches them. Main thread only; no lock.
#pragma once

#include "bridge/bridge_car.h"
#include "bridge/bridge_feedback.h"
#include "bridge/bridge_panels.h"
#include "bridge/bridge_player_camera.h"
#include "bridge/bridge_world.h"
#include "core/game_states.h"
#include "platform/ee/types.h"

class BRIDGE_Main {
 public:
  BRIDGE_Main();
  virtual ~BRIDGE_Main() = default;
  // In the race: every component's Init in table order (Split has none); then, always, ReInit.
  virtual void Init();
  // In the race: every component's reset (Split excluded). Elsewhere nothing.
  virtual void ReInit();
  // When `PreviousGameState` is 0: every component's Clean.
  virtual void Clean();
  // In the race: the per-frame work of the components that have one.
  virtual void Update();

  BRIDGE_Car* GetCar() { return mpCar; }
  BRIDGE_ForceFeedback* GetForceFeedback() { return mpForceFeedback; }
  BRIDGE_PitInteraction* GetPitInteraction() { return mpPitInteraction; }
  BRIDGE_RaceTime* GetRaceTime() { return mpRaceTime; }

  BRIDGE_Anim* mpAnim;
  BRIDGE_PlayerCamera* mpPlayerCamera;
  BRIDGE_Car* mpCar;
  BRIDGE_Camera* mpCamera;
  BRIDGE_Fade* mpFade;
  BRIDGE_FlagOSD* mpFlagOSD;
  BRIDGE_ForceFeedback* mpForceFeedback;
  BRIDGE_InfoPanel* mpInfoPanel;
  BRIDGE_OSDPanel* mpOSDPanel;
  BRIDGE_Panel* mpPanel;
  BRIDGE_ParticleX* mpParticleX;
  BRIDGE_PauseMenu* mpPauseMenu;
  BRIDGE_PitInteraction* mpPitInteraction;
  BRIDGE_Prop* mpProp;
  BRIDGE_RaceTime* mpRaceTime;
  BRIDGE_Split* mpSplit;
  BRIDGE_Chopper* mpChopper;
  BRIDGE_NoController* mpNoController;
  BRIDGE_UnsupportedController* mpUnsupportedController;
  BRIDGE_Marker* mpMarker;
  BRIDGE_Weather* mpWeather;

  s32 mInitCount = 0;  // Init calls (diagnostics)
  s32 mUpdateCount = 0;
};

extern BRIDGE_Main* gpBridgeMain;

// A settings-store game state; a missing key counts as the frontend (not the race).
GameState BridgeReadState(const char* key);

// Written by the physics for the bridge and the display.
extern s32 PlayerSpeedMph;  // forward speed x 2.23741484, truncated
extern u8 PlayerGear;
