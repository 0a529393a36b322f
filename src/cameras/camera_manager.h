// CameraManager: decides once per game tick which camera feeds each player view (one to four on
// one screen) and publishes it as PLAYER_CAMERA_UPDATED. It owns the camera sources (television
// director, development camera, presentation cameras, the players' game cameras), follows the race
// (pit lane, finished cars, information panels, replays) to put views on television or on a
// presentation shot, and plays the override shots that scripted sequences send.
//
// One object, a member of the game module, built once. Init opens the camera heap ("oop_cams",
// kept open for the program's life), chains the handlers and runs Reinit; Reinit runs at every
// session change; Update once per game tick (also while paused when the development camera is
// in use, and after the replay step during playback); Clean unchains everything. The handlers
// only copy what the manager needs into their tables. Main thread only.
#pragma once

#include "bridge/bridge_records.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "cameras/debug_camera.h"
#include "cameras/game_camera.h"
#include "cameras/override_shot.h"
#include "cameras/presentation.h"
#include "cameras/tv_cam.h"
#include "core/game_limits.h"
#include "core/heap.h"
#include "core/message_kernel.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

// The camera heap of the television director and the out-of-play cameras.
constexpr u32 kCameraHeapSize = 81920u;
inline constexpr char kCameraHeapName[] = "oop_cams";
extern cDebugHeap CameraHeap;

// GAME_STATE_PLAY_CAMERA_FOCUS {car, view}: the focus car per view; view 0's also in PlayFocusCar.
class cCameraFocusHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mFocusCar[kPlayerCount] = {};
};

// LOCAL_INPUT_DATA_UPDATED: per view a back-to-game-view request; the development car cycling.
class CameraManagerInputHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mBackRequest[kPlayerCount] = {};
};

// CAR_UPDATED: per car the frame (axis rows from the orientation, then the position).
class CameraManagerCarHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  Mat4 mFrame[kCarCount];
};

// INFO_PANEL_GENERATED: the game tick it arrived in, its type and its level.
class CameraManagerInfoPanel : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mTick = 0;
  s32 mType = 0;
  f32 mLevel = 0.0f;
};

// REPLAY_STATE_CHANGE: 1 while a replay plays back (state 2).
class CameraManagerReplayState : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mPlaying = 0;
};

// A per-car flag raised by a message whose first word is the car.
class CameraManagerCarFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Clear();
  s32 mFlag[kCarCount] = {};
};
class CameraManagerPitInHandler : public CameraManagerCarFlagHandler {};   // PLAYER_CAR_ENTERED_PITLANE
class CameraManagerPitOutHandler : public CameraManagerCarFlagHandler {};  // DRIVER_TO_LEAVE_PITS
class CameraManagerInPitsHandler : public CameraManagerCarFlagHandler {};  // CAR_IN_THE_PIT_LANE, every tick

// GAME_STATE_CAR_TYPE {car, type}: 1 or more for a car that takes part.
class CameraManagerTypeHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mType[kCarCount] = {};
};

// CAR_FINISHED_RACE {car, value}.
class CameraManagerCarFinished : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mFinished[kCarCount] = {};
  s32 mValue[kCarCount] = {};
};

// OVERIDE_PRES_CAMERAS: the last record and an active flag that the manager clears every tick.
class CameraManagerOverideHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  PresCameraOverrideData mData = {};
  s32 mActive = 0;
};

// OVERRIDE_BLUR_FACTOR {f32}: a pending motion-blur factor (0 none).
class CameraManagerMotionBlurOverride : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  f32 mPending = 0.0f;
};

class CameraManager {
 public:
  CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  void Init();
  void Reinit();
  void Clean();
  void Update();
  // The manager's free-camera flag: while set the game module updates it during a pause.
  bool FreeCameraActive() const { return DebugCameraActive != 0; }

  TVCam mTVCam{&mGameCamera};
  DebugCam mDebugCam;
  Presentation mPresentation;
  GameCamera mGameCamera;
  cCameraFocusHandler mFocusHandler;
  CameraManagerInputHandler mInputHandler;
  CameraManagerCarHandler mCarHandler;
  CameraManagerInfoPanel mInfoPanel;
  CameraManagerReplayState mReplayState;
  CameraManagerPitInHandler mPitInHandler;
  CameraManagerPitOutHandler mPitOutHandler;
  CameraManagerInPitsHandler mInPitsHandler;
  CameraManagerTypeHandler mTypeHandler;
  CameraManagerCarFinished mCarFinished;
  CameraManagerOverideHandler mOverideHandler;
  CameraManagerMotionBlurOverride mMotionBlurOverride;
  s32 mViewMode[kPlayerCount] = {};
  OverrideShot mOverrideShot;

 private:
  void SelectViews(s32 subjectCar, s32 views);
  // The information panel's backdrop; true when it served the tick.
  bool Backdrop();
  void Television();
  void Debug(s32 view);
  void RunOverrideShot();
  bool mView0Free = false;  // this update gave view 0 to the player's camera (or left it alone)
  const CameraChain mChains[12] = {{OVERRIDE_BLUR_FACTOR, &mMotionBlurOverride},
                                   {LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
                                   {CAR_UPDATED, &mCarHandler},
                                   {INFO_PANEL_GENERATED, &mInfoPanel},
                                   {REPLAY_STATE_CHANGE, &mReplayState},
                                   {PLAYER_CAR_ENTERED_PITLANE, &mPitInHandler},
                                   {DRIVER_TO_LEAVE_PITS, &mPitOutHandler},
                                   {GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler},
                                   {CAR_IN_THE_PIT_LANE, &mInPitsHandler},
                                   {GAME_STATE_CAR_TYPE, &mTypeHandler},
                                   {CAR_FINISHED_RACE, &mCarFinished},
                                   {OVERIDE_PRES_CAMERAS, &mOverideHandler}};
};
