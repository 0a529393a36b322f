// The audio module's listeners (one per possible player, an ear at the player's camera) and the
// race-start sequence (the scripted start's beats and the lights going out). The module calls
// both from its own ReInit and Update; failure and damage sounds are the module's own steps.
#pragma once

#include "gameaudio/audio_handlers.h"

namespace GameAudio {

class CListener {
 public:
  virtual void SetNumber(s32 number) { mEngineListener = number; }
  virtual void Activate(s32 player) {
    mPlayer = player;
    mActive = 1;
  }
  virtual void Deactivate() { mActive = 0; }
  // Puts the engine's listener at the player's camera (nothing while paused or without one).
  virtual void Update();

  s32 mCameraPlayer = -1;  // the camera record's player number
  s32 mFollowedCar = -1;   // the car the camera follows
  s32 mPlayer = 0;
  s32 mActive = 0;
  s32 mEngineListener = 0;
};

class RaceStartAudio {
 public:
  void Chain();
  void Unchain();
  void ReInit();
  void Update();

  CHandler_BEAT1_SOUND mBeat;
  CHandler_StartLights mLights;
  u32 mBeatCount = 0;
  s32 mLastLights = 999;
  u32 mHandleA = 0;  // beat sounds
  u32 mHandleB = 0;  // grid and lights sounds
};

// Stops the handle's sound, then plays a sample of the GRID slot at player 0's camera with it.
void PlayAtFirstCamera(u32& handle, u32 sample);
// Player 0's camera position (the origin without a camera).
void FirstCameraPosition(f32* position);

}  // namespace GameAudio
