// The game's cameras: the game camera, the players' chase cameras and the camera manager, members
// of the Game singleton, and the camera script player.
//
// They keep the words other modules read (the free-camera flag, the script player's state and
// introduction words); they have no per-tick step.
#pragma once

#include <cstdint>

#include "core/message_kernel.h"

// GAME_STATE_PLAY_CAMERA_FOCUS {car, player}: for player 0 keeps the focus car in CameraFocusCar.
class cCameraFocusHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};

class GameCam {
 public:
  void Init() {}
  void Reinit() {}
  void Update() {}
  void Clean() {}
};

class GamePlayerCam {
 public:
  void Init() {}
  void Reinit() {}
  void Update() {}
  void Clean() {}
};

class CameraManager {
 public:
  // Chains the focus handler (and clears the free-camera flag); Clean unchains it.
  void Init();
  void Reinit() {}
  void Update() {}
  void Clean();
  // While the game is paused the game module updates the manager only while this is set; the
  // manager sets and clears it itself.
  bool FreeCameraActive() const { return mFreeCamera != 0; }
  int32_t mFreeCamera = 0;
  cCameraFocusHandler mFocusHandler;
};

// The camera script player: the circuit introduction and other scripted shots.
class ScriptPlayer {
 public:
  // Loads the introduction script of the current round (least form: marks it loaded).
  void LoadCircuitIntro() { mLoaded = 1; }
  void Reset() {
    mTime = 0.0f;
    mState = 0;
    mFinished = 0;
    mIntroFinished = 0;
  }
  void Unload() {
    mLoaded = 0;
    mEnable = 0;
  }
  // Undoes a script's effects (cars shown, tint, fade, blur and shake reset).
  void ResetEffects(int32_t flag) { mEffectsReset = flag; }
  // Moves the script time on to its end.
  void Skip() {
    mState = 4;
    mFinished = 1;
    mIntroFinished = 1;
  }

  int32_t mLoaded = 0;
  int32_t mIntroduction = 0;  // set by the mode manager for the circuit presentation
  int32_t mState = 0;         // 4: past the skippable part
  int32_t mFinished = 0;      // valid only while mEnable is non-zero
  int32_t mEnable = 0;
  int32_t mIntroFinished = 0;
  int32_t mDirection = 0;  // 1: the race fades with +1.0
  int32_t mEffectsReset = 0;
  float mTime = 0.0f;
};

extern ScriptPlayer gScriptPlayer;

// For player 0 the focus car of GAME_STATE_PLAY_CAMERA_FOCUS.
extern int32_t CameraFocusCar;
