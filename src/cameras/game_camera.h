// GameCamera: the cameras a player drives with. Each player view shows its focus car through one
// of four presets (three attached to the car, one chase camera); the attached presets also send
// the rear-view mirror cameras. The change-camera action steps a car's preset on; the look-back
// action turns the camera round while held.
//
// A member of the camera manager, which asks it once per game tick for each game view's record
// and sends it. Its handlers keep, per car, the frame of the last CAR_UPDATED and what the
// presets need of the car's motion. Init chains them and resets; Reset (every session) clears the
// leans, the requests and the replay flags but keeps each car's preset. Main thread only.
#pragma once

#include "bridge/bridge_records.h"
#include "cameras/camera_handler.h"
#include "cameras/camera_presets.h"
#include "core/game_limits.h"
#include "core/messages.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

BRIDGE_HANDLER(GameCameraInputHandler, GameCamera, OnInput);
BRIDGE_HANDLER(GameCameraCarHandler, GameCamera, OnCar);
BRIDGE_HANDLER(GameCameraFocusHandler, GameCamera, OnFocus);
BRIDGE_HANDLER(GameCameraActiveHandler, GameCamera, OnActive);
BRIDGE_HANDLER(GameCameraScreenHandler, GameCamera, OnScreenConfig);
BRIDGE_HANDLER(GameCameraFlyingLapHandler, GameCamera, OnFlyingLap);
BRIDGE_HANDLER(GameCameraReplayHandler, GameCamera, OnReplayState);

// The preset every car starts on: the chase camera.
constexpr s32 kInitialCameraPreset = 3;
// A flying lap holds the chase heading on the car for this many of its view updates.
constexpr s32 kFlyingLapHold = 5;

// What the game camera keeps of one car.
struct GameCameraCar {
  Mat4 mFrame = Identity4();       // axis rows from the orientation, row 3 the position
  Vec4 mPreviousPosition;          // the position of the record before
  Vec4 mLateral;                   // smoothed lateral vector (lean)
  Vec4 mVelocity;                  // the record's velocity
  Mat4 mSavedFrame = Identity4();  // frame, previous position and velocity while no replay plays
  Vec4 mSavedPrevious;
  Vec4 mSavedVelocity;
  s32 mMode = kInitialCameraPreset;  // preset index
  s32 mPreviousMode = kInitialCameraPreset;
  Mat4 mModeChangeFrame = Identity4();
  f32 mTravel = 0.0f;      // forward travel of the last tick
  f32 mLastTravel = 0.0f;  // and of the tick before
  f32 mLean = 0.0f;
  f32 mChaseBlend = 1.0f;  // share of the car's heading the chase camera takes
  s32 mFlyingLap = 0;
  s32 mActive = 0;
  s32 mSeen = 0;  // a record has arrived since construction
};

class GameCamera {
 public:
  GameCamera();
  GameCamera(const GameCamera&) = delete;
  GameCamera& operator=(const GameCamera&) = delete;

  void Init();
  void Reset();
  void Clean();
  // First in the manager's tick: every CarCameraMode entry and LastCameraMode become 2.
  void PrepareTick();
  // Fills the record of player view `view` from its focus car's preset and sends the mirrors.
  void Update(s32 view, PlayerCameraData* record);

  void OnInput(const void* record);
  void OnCar(const void* record);
  void OnFocus(const void* record);
  void OnActive(const void* record);
  void OnScreenConfig(const void* record);
  void OnFlyingLap(const void* record);
  void OnReplayState(const void* record);

  // The preset index a view of the car shows (the shared one in challenge sessions).
  s32 ModeOf(s32 car) const;
  const CameraPreset* PresetTable() const;

  GameCameraInputHandler mInputHandler{this};
  GameCameraCarHandler mCarHandler{this};
  GameCameraFocusHandler mFocusHandler{this};
  GameCameraActiveHandler mActiveHandler{this};
  GameCameraScreenHandler mScreenHandler{this};
  GameCameraFlyingLapHandler mFlyingLapHandler{this};
  GameCameraReplayHandler mReplayHandler{this};
  const CameraChain mChains[7] = {{LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
                                  {CAR_UPDATED, &mCarHandler},
                                  {GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler},
                                  {GAME_STATE_CAR_ACTIVE, &mActiveHandler},
                                  {SCREEN_CONFIG, &mScreenHandler},
                                  {START_FLYING_LAP, &mFlyingLapHandler},
                                  {REPLAY_STATE_CHANGE, &mReplayHandler}};

  GameCameraCar mCars[kCarCount];
  s32 mFocusCar[kPlayerCount] = {};
  s32 mChangeRequest[kPlayerCount] = {};
  s32 mLookBack[kPlayerCount] = {};
  s32 mSharedMode = kInitialCameraPreset;  // challenge sessions
  // The preset tables in use: all layouts but one, and two players on stacked halves.
  const CameraPreset* mpPresets = kCameraPresets;
  const CameraPreset* mpSplitPresets = kSplitCameraPresets;
  s32 mPresetCount = kCameraPresetCount;
  Mat4 mChaseBasis = Identity4();  // shared by every view; its forward axis stays horizontal
  s32 mScreenPlayers = 1;
  s32 mScreenLayout = 0;
  s32 mWideScreen = 0;
  s32 mReplayPlaying = 0;
  s32 mReplayHappened = 0;  // playback started since the last live update restored the cars
  u32 mShakeRandom = 1;     // the speed shake's own generator, so the race's draws stay as they are

 private:
  void Attached(s32 view, s32 car, s32 mode, const CameraPreset& p, PlayerCameraData* r);
  void Chase(s32 view, s32 car, s32 mode, const CameraPreset& p, PlayerCameraData* r);
  void SpeedShake(PlayerCameraData* r);
  void SendMirrors(s32 view, s32 car, s32 mode, s32 flags);
  bool SplitLayout() const { return mScreenPlayers == 2 && mScreenLayout == 0; }
  f32 ShakeRandom();
};
