// The game module's cameras: the camera manager (camera_manager.h) with the players' views, the
// two small cameras GameCam and GamePlayerCam, and the camera script player.
#pragma once

#include <cstdint>

#include "cameras/camera_handler.h"
#include "cameras/camera_manager.h"
#include "cameras/camera_records.h"
#include "core/message_kernel.h"

BRIDGE_HANDLER(GameCamCarHandler, GameCam, OnCar);
BRIDGE_HANDLER(GameCamInputHandler, GameCam, OnInput);

// GameCam: a camera high above car 0, published every tick as CAMERA_UPDATED (the bridge samples
// it; nothing draws from it). The look actions raise and lower it.
class GameCam {
 public:
  void Init();
  void Reinit() {}
  void Update();
  void Clean();
  void OnCar(const void* record);
  void OnInput(const void* record);

  GameCamCarHandler mCarHandler{this};
  GameCamInputHandler mInputHandler{this};
  GameCamData mData = {0.0f, 0.0f, kStartHeight};
  GameCamData mSent = {};

  static constexpr f32 kStartHeight = 30.0f;
  static constexpr f32 kHeightStep = 0.5f;
};

// GamePlayerCam: a free-look chase camera whose result nothing sends or reads; its entry points
// are kept for the game module's order and do nothing.
class GamePlayerCam {
 public:
  void Init() {}
  void Reinit() {}
  void Update() {}
  void Clean() {}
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
  // The camera manager's step while an information panel asks for the running script.
  void Update() {}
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
