// The Game singleton: the locale text of the in-game texts and one pointer per in-game manager,
// in the order of the game module's table. Every manager is a static object built once inside
// the constructor (in table order, the replay controls right after the replay handler), so its
// constructor's settings keys are registered then; destruction at exit runs in reverse.
// The members other subsystems own (the physics game, the car control, the player-car/AI
// collision handler, the force feedback, the AI world) are their owners' objects, built there in
// the same order and called directly.
#pragma once

#include <cstdint>

#include "ai/ai_world.h"
#include "anim/animation_manager.h"
#include "cameras/game_cameras.h"
#include "commentary/commentary_update.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"
#include "game/circuit_info.h"
#include "game/game_clock.h"
#include "game/game_data.h"
#include "game/game_module.h"
#include "game/mode_manager.h"
#include "game/rules/kavro_manager.h"
#include "game/rules/race_rules.h"
#include "game/temp_fe.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/audio_update.h"
#include "input/force_feedback.h"
#include "physics/car2ai_collision.h"
#include "physics/physics_game.h"
#include "physics/player_control.h"
#include "render/osd/osd_managers.h"
#include "render/scene/particle_manager.h"
#include "replay/replay_manager.h"
#include "replay/replay_video_controls.h"

class GameUpdatePauseHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mValue = 1; }
  int32_t mValue = 0;  // paused
};
class GameUpdateUnPauseHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mValue = 1; }
  int32_t mValue = 0;  // an unpause request
};
class GameUpdateReplayHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mValue = ReadRecord<ReplayStateRecord>(record).mState;
  }
  int32_t mValue = 1;  // replay state: 0 off, 1 recording, 2 playback (2 or more: replaying)
};

class Game {
 public:
  Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  bool Paused() const { return mpPauseHandler->mValue != 0; }
  bool Replaying() const { return static_cast<uint32_t>(mpReplayHandler->mValue) >= 2u; }

  LOCALETEXT mLocaleText;  // first member: its first word is the language number
  GameExampleHandler* mpExampleHandler;
  PhysicsGame* mpPhysicsGame;
  GameCam* mpGameCam;
  GameClock* mpGameClock;
  GamePlayerCam* mpGamePlayerCam;
  SplitManager* mpSplitManager;
  TempFE* mpTempFE;
  InGameFrontend* mpInGameFrontend;
  CarPosition* mpCarPosition;
  CameraManager* mpCameraManager;
  ModeManager* mpModeManager;
  ReplayManager* mpReplayManager;
  GameCar2AIColHandler* mpGameCar2AIColHandler;
  PitManager* mpPitManager;
  ForceFeedbackManager* mpForceFeedbackManager;
  GameAudioUpdate::CAudioUpdate* mpAudioUpdate;
  FIAManager* mpFIAManager;
  AnimationManager* mpAnimationManager;
  DriverLineup* mpDriverLineup;
  CircuitInfo* mpCircuitInfo;
  CPENALTY_MANAGER* mpPenaltyManager;
  CFLAG_MANAGER* mpFlagManager;
  CWEATHER_MANAGER* mpWeatherManager;
  CINTERACTIVEPITS_MANAGER* mpInteractivePitsManager;
  PauseMenu* mpPauseMenu;
  OSDManager* mpOSDManager;
  ArrowManager* mpArrowManager;
  OSDDirection* mpOSDDirection;
  SplitScreenConfig* mpSplitScreenConfig;
  GameUpdateCommentary::CCommentaryUpdate* mpCommentary;
  PitInteraction* mpPitInteraction;
  FailureManager* mpFailureManager;
  ParticleManager* mpParticleManager;
  cDriverPuppetMaster* mpDriverPuppetMaster;
  GameUpdatePauseHandler* mpPauseHandler;
  GameUpdateUnPauseHandler* mpUnPauseHandler;
  GameUpdateReplayHandler* mpReplayHandler;
  Kavro_Manager* mpKavroManager;
  CSLIPSTREAM_MANAGER* mpSlipstreamManager;
  CBREAKAWAY_MANAGER* mpBreakawayManager;
  GameBreakerManager* mpGameBreakerManager;
  CReplayVideoControlManager* mpReplayVideoControlManager;
  cAI_World* mpAIWorld;  // the program-wide AI world
};

// The game singleton if it has been built, else null (never builds it).
Game* PeekGame();
