// TVCam: the television director, the first member of the camera manager, which calls it whenever
// a view is on television (view mode 2, forced television, the pit lane, replays, a won race).
//
// It keeps the out-of-play cameras of the circuit ("Cameras\<short name>.tvc") and of the
// presentation set ("Cameras\prescams.tvc"), follows the focus car, lets its camera director pick
// the camera that can see it, moves that camera each tick and publishes it as
// PLAYER_CAMERA_UPDATED for view 0. Every change of camera sends one TV_CAMERA_TRANSITION.
// Camera objects live on the camera heap. Main thread only.
#pragma once

#include "bridge/bridge_records.h"
#include "cameras/camera_director.h"
#include "cameras/camera_handler.h"
#include "cameras/oop_cameras.h"
#include "cameras/override_shot.h"
#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/resource.h"
#include "platform/ee/types.h"

class GameCamera;

// The record of TV_CAMERA_TRANSITION: the new camera's index in its set (-1 the helicopter) and
// its kind.
struct TVCameraTransition {
  s32 mCamera;
  s32 mKind;
};
static_assert(sizeof(TVCameraTransition) == 8);

class TVCam {
 public:
  static constexpr s32 kShotIdBase = 50;
  static constexpr f32 kGroupRadius = 10.0f;  // metres: other cars this near are company
  static constexpr s32 kGroupMax = 5;
  static constexpr f32 kFramingSize = 5.0f;
  static constexpr f32 kSubjectRaise = 0.5f;

  explicit TVCam(GameCamera* gameCamera) : mpGameCamera(gameCamera) { mSplit.mpOwner = this; }

  void Init();
  void Reinit();
  void Clean();
  // The per-tick state update, the cameras' preparation and the camera choice the manager runs
  // when the demo loop asks for a new shot.
  void StateUpdate();
  void Prepare();
  void ChooseCamera();
  // Before the main camera on every television tick.
  void UpdatePip();
  // The main camera: sends PLAYER_CAMERA_UPDATED for view 0.
  void Update();
  // The presentation camera of that name (the override shot's lookup); false when unknown.
  static bool FindPresentationCamera(void* director, const char* name, OverrideCamera* out);
  // The current camera's index in its camera set (-1 none or the helicopter).
  s32 CurrentCameraIndex() const { return mCameraIndex; }
  COOPCameraBase* CurrentCamera() const { return mpCurrent; }
  s32 TrackCameraCount() const { return mTrackCount; }
  bool Ready() const { return mTrackLoaded && mPresLoaded; }
  const CameraDirector& Director() const { return mDirector; }

  s32 mPitShotsDismissed = 0;
  s32 mCameraIndex = -1;

  // Handlers: each copies what the director keeps.
  struct CarHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    Vec4 mPosition[kCarCount] = {};  // game axes
    Vec4 mVelocity[kCarCount] = {};
    s32 mSurface[kCarCount][4] = {};
    s32 mSeen[kCarCount] = {};
  };
  struct FocusHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mCar = 0;
  };
  struct CarFlagHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mPending[kCarCount] = {};
  };
  struct ReplayHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mState = 0;
    s32 mChanged = 0;
  };
  struct ReplaySpeedHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mMode = 0;
  };
  // The second pad of a single-player game frames the television shots by hand: SELECT toggles
  // the manual framing, the right stick grows (right) or shrinks (left) its size.
  struct InputHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mManual = 0;
    f32 mSize = kFramingSize;
  };
  // PIT_CAMERA_SWITCH {camera, on}, as the pit-stop script sent it last.
  struct PitSwitchHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    PitCameraSwitchRecord mRecord{};
  };
  // START_LIGHT_UPDATE: a change of the start lights, until the picture-in-picture shot is sent.
  struct StartHandler : MESSAGE_HANDLER {
    void Handle(void*) override { mFlag = 1; }
    s32 mFlag = 0;
  };
  // SPLIT_CROSSED: the pit entry (kind 4) and exit (kind 5) lines set and clear a car's pit-lane
  // flag; a car that left the pit lane is kept until the next state update clears its director
  // pit values.
  struct SplitHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    TVCam* mpOwner = nullptr;
    s32 mLeft = -1;
  };
  // CAR_TRACK_DISTANCES: every car's distance round the lap, its lateral offset and its distance
  // down the pit lane, and the track length in whole metres.
  struct DistancesHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    f32 mDistance[kCarCount] = {}, mLateral[kCarCount] = {}, mPitLane[kCarCount] = {};
    s32 mTrackLength = 0;
    s32 mValid = 0;
  };

  CarHandler mCars;
  FocusHandler mFocus;
  CarFlagHandler mStopped, mLeaving, mFlyingLap;
  ReplayHandler mReplay;
  ReplaySpeedHandler mReplaySpeed;
  InputHandler mInput;
  PitSwitchHandler mPitSwitch;
  StartHandler mStart;
  SplitHandler mSplit;
  DistancesHandler mDistances;

  s32 mOffSurface[kCarCount] = {};
  s32 mGrid[kCarCount] = {};
  // Sent by UpdatePip: picture-in-picture shots of the start (for tests).
  s32 mPipShots = 0;
  s32 mPitLane[kCarCount] = {};
  s32 mStoppedInPit[kCarCount] = {};

 private:
  bool LoadSet(cRESOURCE* file, const char* path, u32 maxCameras, COOPCameraBase** cameras, s32* count, bool track);
  void SetCurrent(COOPCameraBase* camera);
  void Step();
  void Publish(const COOPCameraBase& camera);
  // The camera's picture as a record (view 0), as the main view and the PIP shot send it.
  void Fill(const COOPCameraBase& camera, PlayerCameraData* record) const;
  void GridRules();
  void PublishGameView();

  GameCamera* mpGameCamera;
  cRESOURCE mTrackFile, mPresFile;
  bool mTrackLoaded = false, mPresLoaded = false, mPrepared = false;
  COOPCameraBase* mTrack[kTvcMaxTrackCameras] = {};
  s32 mTrackCount = 0;
  COOPCameraBase* mPres[kTvcMaxPresentationCameras] = {};
  s32 mPresCount = 0;
  COOPCameraBase* mPit[kTvcMaxPresentationCameras] = {};  // the pit kinds of the presentation set
  s32 mPitCount = 0;
  COOPCameraBase* mpDefault = nullptr;
  COOPCameraBase* mpHeli = nullptr;
  COOPCameraBase* mpCurrent = nullptr;
  s32 mStillValid = 0;
  Vec4 mSubject = V4(0, 0, 0, 1), mSubjectVelocity = V4(0, 0, 0);
  f32 mFraming = kFramingSize;
  s32 mCompany = 0;
  CameraDirector mDirector;
  const CameraChain mChains[12] = {{LOCAL_INPUT_DATA_UPDATED, &mInput},
                                   {PIT_CAMERA_SWITCH, &mPitSwitch},
                                   {CAR_UPDATED, &mCars},
                                   {GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus},
                                   {CAR_STOPPED_IN_PIT, &mStopped},
                                   {DRIVER_TO_LEAVE_PITS, &mLeaving},
                                   {REPLAY_STATE_CHANGE, &mReplay},
                                   {START_LIGHT_UPDATE, &mStart},
                                   {SPLIT_CROSSED, &mSplit},
                                   {CAR_TRACK_DISTANCES, &mDistances},
                                   {START_FLYING_LAP, &mFlyingLap},
                                   {REPLAY_CONTROL_SELECT_UPDATED, &mReplaySpeed}};
};
