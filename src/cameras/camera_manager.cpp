/*
 * Gathers race messages into tables and turns them once per tick into a camera for each player
 * view. The handlers copy records as they arrive; Update then reads the tables and settles on one
 * of three paths: an override shot, the forced television director, or SelectViews. SelectViews
 * tries the information panel's backdrop first and otherwise goes view by view through pit lane,
 * finished car and stored view mode. Back requests, in-pits flags and the pending blur are used up
 * at the end of Update, so each counts for a single tick.
 */
#include "cameras/camera_manager.h"

#include <cstring>

#include "bridge/car_update_data.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_queries.h"
#include "cameras/game_cameras.h"
#include "cameras/player_views.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "input/local_input_record.h"

cDebugHeap CameraHeap;

namespace {

// Car and view numbers come out of message records, so they are checked before they index a table:
// -1 and kCarCount are both turned away.
bool ValidCar(s32 car) { return car >= 0 && car < kCarCount; }
bool ValidView(s32 view) { return view >= 0 && view < kPlayerCount; }

// While GameViewKept is set, preview and demo sessions choose their views like other sessions.
bool TelevisionSession(s32 session) {
  if (GameViewKept) return false;
  return session == static_cast<s32>(SessionType::CIRCUIT_PREVIEW) ||
         session == static_cast<s32>(SessionType::DEMOLOOP);
}

s32 QueryWord(s32 (*query)()) { return query ? query() : 0; }

// The development player: the car cycling and the panels toggle answer only its records.
constexpr s32 kDevelopmentPlayer = 1;

// Information panel types and their backdrops.
constexpr s32 kPanelModeBackdrop = 2;
constexpr s32 kPanelScript = 4;
constexpr s32 kPanelGridPath = 7;
constexpr s32 kPanelGridFront = 9;
constexpr f32 kOrbitLevel = 0.25f;  // below this level the orbit shot, at or above it television

bool OrbitOrTelevisionPanel(s32 type) {
  switch (type) {
    case 5:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 23:
    case 32:
    case 33:
      return true;
    default:
      return false;
  }
}
bool WideOrbitPanel(s32 type) { return type == 6 || type == 8 || type == 10; }
bool IntroBackdropMode(s32 mode) { return mode >= 7 && mode <= 10; }

}  // namespace

void cCameraFocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  if (!ValidView(r.mValue) || !ValidCar(r.mCar)) return;
  mFocusCar[r.mValue] = r.mCar;
  if (r.mValue == 0) PlayFocusCar = r.mCar;
}

void CameraManagerInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (!ValidView(r.mPlayer)) return;
  if (BackToGameViewPressed(r)) mBackRequest[r.mPlayer] = 1;
  if (TelevisionSession(CameraSessionType())) mBackRequest[r.mPlayer] = 0;  // views stay on television
  if (!CarCycleEnabled || r.mPlayer != kDevelopmentPlayer) return;
  const bool previous = PreviousCarPressed(r);
  const bool next = NextCarPressed(r);
  // The index moves only on a press, because && stops before the decrement, and it wraps: previous
  // from car 0 gives -1 and so kCarCount - 1.
  if (previous && --DebugFocusCar < 0) DebugFocusCar = kCarCount - 1;
  if (next && ++DebugFocusCar >= kCarCount) DebugFocusCar = 0;
  if (previous || next) {
    // The new car goes out as a focus message for view 0, which mFocusHandler is chained to, so
    // PlayFocusCar follows as well.
    CarValueRecord focus{DebugFocusCar, 0};
    SendRecord(GAME_STATE_PLAY_CAMERA_FOCUS, focus);
  }
  if (PanelsTogglePressed(r)) PanelsHidden = PanelsHidden ? 0 : 1;
}

void CameraManagerCarHandler::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const CarUpdateData*>(record);
  if (!ValidCar(r.mCarIndex)) return;
  Mat4& m = mFrame[r.mCarIndex];
  // QuatRows replaces the whole matrix, so the position has to go into row 3 after it.
  m = QuatRows(r.mOrientation);
  m.r[3] = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f);
}

void CameraManagerInfoPanel::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const InfoPanelData*>(record);
  // SelectViews compares this stamp with the current tick to tell whether the panel is still up.
  mTick = Kernel::GetTickCount(kKernelTaskGame);
  mType = r.mType;
  mLevel = r.mClock;  // the panel's level: the f32 before the record's last word
}

void CameraManagerReplayState::Handle(void* record) {
  if (record) mPlaying = ReadRecord<ReplayStateRecord>(record).mState == 2 ? 1 : 0;
}

void CameraManagerCarFlagHandler::Handle(void* record) {
  if (!record) return;
  const s32 car = ReadRecord<CarNumberRecord>(record).mCar;  // the record's leading car
  // Flags are only raised here. The manager lowers them: the in-pits set at the end of each
  // Update, the pit-in and pit-out sets in Reinit.
  if (ValidCar(car)) mFlag[car] = 1;
}
void CameraManagerCarFlagHandler::Clear() {
  for (s32& f : mFlag) f = 0;
}

void CameraManagerTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (ValidCar(r.mCar)) mType[r.mCar] = r.mValue;
}

void CameraManagerCarFinished::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mFinished[r.mCar] = 1;
  mValue[r.mCar] = r.mValue;
}

void CameraManagerOverideHandler::Handle(void* record) {
  if (!record) return;
  std::memcpy(&mData, record, sizeof mData);
  // The last byte of both names is forced to zero, so a name that fills its field still ends
  // inside it.
  mData.FromCamera[kOverrideCameraNameSize - 1] = '\0';
  mData.ToCamera[kOverrideCameraNameSize - 1] = '\0';
  mActive = 1;
}

void CameraManagerMotionBlurOverride::Handle(void* record) {
  if (record) std::memcpy(&mPending, record, sizeof mPending);
}

CameraManager::CameraManager() {
  for (s32& m : mViewMode) m = kViewModeGame;
  // Identity frames give the development camera a usable car frame before the first CAR_UPDATED.
  for (Mat4& m : mCarHandler.mFrame) m = Identity4();
}

void CameraManager::Init() {
  for (s32& m : mViewMode) m = kViewModeGame;
  // Clean leaves the heap open, so a later Init must not open it again.
  if (!CameraHeap.IsOpen()) CameraHeap.Open(kCameraHeapSize, kCameraHeapName);
  mOverrideShot.Clear();
  ChainAll(mChains);
  mDebugCam.Init();
  mTVCam.Init();
  mPresentation.Init();
  mGameCamera.Init();
  Reinit();
}

void CameraManager::Reinit() {
  for (int v = 0; v < kPlayerCount; ++v) {
    // Keeps bit 0 of the mode, so 3 becomes 1 and 2 becomes 0. The session checks below overwrite
    // it except in a one-player session that is not on television, where it carries over.
    mViewMode[v] &= 1;
    mFocusHandler.mFocusCar[v] = 0;
  }
  mPitInHandler.Clear();
  mPitOutHandler.Clear();
  mDebugCam.Reset();
  mTVCam.Reinit();
  mPresentation.Reinit();
  mGameCamera.Reset();
  for (s32& t : mTypeHandler.mType) t = 0;
  mInfoPanel.mTick = 0;
  if (TelevisionSession(CameraSessionType())) {
    for (s32& m : mViewMode) m = kViewModeTelevision;
  } else if (CameraPlayerCount() != 1) {
    for (s32& m : mViewMode) m = kViewModeGame;
  }
  mReplayState.mPlaying = 0;
  for (s32& r : mInputHandler.mBackRequest) r = 0;
  // Only the flags are dropped; mValue keeps old numbers, so it has meaning only where mFinished
  // is set.
  for (s32& f : mCarFinished.mFinished) f = 0;
  ForceTVDirector = 0;
  CameraView0Held = 0;
}

// Runs the steps of Init in reverse, so the handlers stay chained until the sources have been
// cleaned.
void CameraManager::Clean() {
  mGameCamera.Clean();
  mPresentation.Clean();
  mTVCam.Clean();
  mDebugCam.Clean();
  UnchainAll(mChains);
}

void CameraManager::Television() {
  mTVCam.UpdatePip();
  mTVCam.Update();
  TVDirectorActive = 1;
}

void CameraManager::Debug(s32 view) {
  PlayerCameraData record{};
  // Whichever view is passed, the camera gets the frame of view 0's focus car, the one that car
  // cycling changes.
  mDebugCam.Update(view, mCarHandler.mFrame[mFocusHandler.mFocusCar[0]], &record);
  DebugCameraActive = 1;
}

void CameraManager::Update() {
  mGameCamera.PrepareTick();
  if (gCameraQueries.mClearPipCaptured) gCameraQueries.mClearPipCaptured();
  // Cleared before the sources run and raised again by those that do, so after Update the flags
  // describe this tick.
  TVDirectorActive = 0;
  CameraBlurAmount = 0.0f;
  DebugCameraActive = 0;
  s32 subject = 0;
  // The subject is the highest-numbered car taking part: with cars 0 and 1 in, it is 1. With none
  // it stays 0.
  for (s32 car = kCarCount - 1; car >= 0; --car) {
    if (mTypeHandler.mType[car] >= 1) {
      subject = car;
      break;
    }
  }
  const s32 views = GetPlayerViewCount();
  if (QueryWord(gCameraQueries.mDemoCameraRequest)) {
    // The director chooses its new camera before the views are selected, so a view on television
    // shows it in the same tick.
    mTVCam.StateUpdate();
    mTVCam.Prepare();
    mTVCam.ChooseCamera();
  }
  // Only the per-view selection gives view 0 back to the player's camera.
  mView0Free = false;
  if (mOverideHandler.mActive) {
    RunOverrideShot();
  } else if (ForceTVDirector == 1) {
    Television();
  } else {
    SelectViews(subject, views);
  }
  CameraView0Held = mView0Free ? 0 : 1;
  // The pit-lane message comes every tick, so clearing here lets the flag of a car that has left
  // drop by itself.
  mInPitsHandler.Clear();
  // Requests that were not acted on, as during an override shot, are dropped and not kept for a
  // later tick.
  for (s32& r : mInputHandler.mBackRequest) r = 0;
  CameraBlurOverridden = 0;
  // Applied last, so it replaces any amount set earlier in the tick. 0 stands for no override, so
  // a message carrying 0 changes nothing.
  if (mMotionBlurOverride.mPending != 0.0f) {
    CameraBlurAmount = mMotionBlurOverride.mPending;
    CameraBlurOverridden = 1;
    mMotionBlurOverride.mPending = 0.0f;
  }
}

// Picks one shot from the panel's type. An unlisted type, or the script panel with no script
// running, returns false and leaves the tick to the per-view selection.
bool CameraManager::Backdrop() {
  const s32 type = mInfoPanel.mType;
  const f32 level = mInfoPanel.mLevel;
  if (type == kPanelModeBackdrop) {
    if (IntroBackdropMode(QueryWord(gCameraQueries.mGameplayMode))) {
      mPresentation.IntroBackdrop(level);
    } else {
      mPresentation.ModeBackdrop(level);
    }
    return true;
  }
  if (type == kPanelScript) {
    if (QueryWord(gCameraQueries.mScriptRunning) != 1) return false;
    gScriptPlayer.Update();
    return true;
  }
  if (OrbitOrTelevisionPanel(type)) {
    if (level < kOrbitLevel) {
      mPresentation.OrbitShot(10, 0, 2.0f, 2.5f);
    } else {
      Television();
    }
    return true;
  }
  if (WideOrbitPanel(type)) {
    mPresentation.OrbitShot(0, 9, 3.0f, 4.0f);
    return true;
  }
  if (type == kPanelGridPath) {
    mPresentation.GridPathShot(level);
    return true;
  }
  if (type == kPanelGridFront) {
    mPresentation.GridFrontShot(level);
    return true;
  }
  return false;
}

void CameraManager::SelectViews(s32 subject, s32 views) {
  const s32 now = Kernel::GetTickCount(kKernelTaskGame);
  // A panel counts if it arrived in this tick or the one before: at tick 100, stamps 99 and 100
  // pass and 98 does not. Backdrop stands last in the test because it runs a camera as it answers.
  if (PlayerWonRaceFlag == 0 && mInfoPanel.mTick > now - 2 && Backdrop()) return;
  if (PlayerWonRaceFlag != 0) {
    Television();
    return;
  }
  mTVCam.UpdatePip();
  if (mReplayState.mPlaying) views = 1;
  const bool subjectInPit = mInPitsHandler.mFlag[subject] != 0;
  for (s32 v = 0; v < views && v < kPlayerCount; ++v) {
    const s32 focus = mFocusHandler.mFocusCar[v];
    const bool inPit = mInPitsHandler.mFlag[focus] != 0;
    s32& mode = mViewMode[v];
    // A request made in the pit lane is discarded, so the stored mode cannot change there.
    if (inPit) {
      mInputHandler.mBackRequest[v] = 0;
    } else if (mInputHandler.mBackRequest[v]) {
      // With car cycling on, mode 0 becomes 3, while mode 1 becomes 4 and returns to the game
      // view. With it off, either ends in the game view. Two or more views then keep only bit 0.
      mode += 3;
      if (CarCycleEnabled ? mode >= 4 : mode > 0) mode = kViewModeGame;
      if (views >= 2) mode &= 1;
      mInputHandler.mBackRequest[v] = 0;
    }
    if (v == 0) FirstViewCarInPitLane = inPit ? 1 : 0;
    // Pit television needs a single view, no car cycling and no dismissal. The dismissal is reset
    // below once the subject is out of the pit lane, so it lasts for one visit.
    const bool television =
        mReplayState.mPlaying || (subjectInPit && views == 1 && !CarCycleEnabled && !mTVCam.mPitShotsDismissed);
    if (!subjectInPit) mTVCam.mPitShotsDismissed = 0;
    if (television) {
      if (DebugViewForced) {
        Debug(v);
      } else {
        mTVCam.Update();
        TVDirectorActive = 1;
      }
      continue;
    }
    // Tested before mView0Free is set, so a finished-car shot in view 0 leaves CameraView0Held at
    // 1.
    if (mCarFinished.mFinished[focus]) {
      mPresentation.FinishedCarShot(focus);
      continue;
    }
    if (v == 0 && mode < kViewModeTelevision) mView0Free = true;
    if (mode == kViewModeGame) {
      PlayerCameraData record{};
      record.NearClip = 0.0f;
      mGameCamera.Update(v, &record);
      gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &record);
    } else if (mode == kViewModeTelevision) {
      mTVCam.Update();
      TVDirectorActive = 1;
    } else if (mode >= kViewModeDebug) {
      Debug(v);
    }
  }
}

void CameraManager::RunOverrideShot() {
  PlayerCameraData record;
  mOverrideShot.Run(mOverideHandler.mData, &TVCam::FindPresentationCamera, &mTVCam, mTVCam.CurrentCameraIndex(),
                    mFocusHandler.mFocusCar[0], &record);
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &record);
  // The shot lasts one tick; a sequence holds it by sending the record again, as
  // CameraOverrideScript::Update does while active.
  mOverideHandler.mActive = 0;
}
