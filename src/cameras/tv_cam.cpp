/*
 * Films the race like a television broadcast, using cameras loaded from a circuit file and a
 * presentation file. The message handlers store what arrives about cars, replay, input and splits,
 * and the tick methods turn that into per-car flags: pit lane, stopped, on the grid, off the
 * surface. UpdatePip refreshes these flags and consumes the start-light mark. Update measures the
 * subject and its company, lets the director choose, and then publishes one view from a script,
 * the game camera or a television camera. Init must come first because it opens the heap, loads
 * both sets and hands them to the director; Reinit resets the state but keeps the cameras.
 */
#include "cameras/tv_cam.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "bridge/car_update_data.h"
#include "cameras/camera_manager.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_queries.h"
#include "cameras/camera_words.h"
#include "cameras/pit_cameras.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "input/local_input_record.h"

namespace {

constexpr s32 kReplayPlayback = 2;
constexpr s32 kOffSurfaceKind = 2;  // wheel surface kinds from grass on
constexpr f32 kHeliHoldSeconds = 3.0f;
constexpr u32 kTelevisionViewFlags = (1u << 1) | 1u;  // class 1, bit 0
constexpr f32 kFramingStep = 0.1f;
constexpr s32 kPipSourceMode = 70;
constexpr s32 kSplitPitEntry = 4, kSplitPitExit = 5;
constexpr f32 kGridMoving = 0.1f, kPlaybackMoving = 1.0f, kStoppedSpeed = 0.1f;

// Builds the camera in place in CameraHeap and gives null when the heap has no room, so callers
// must test the result. Release it through DeleteCamera, never with plain delete, which would go
// to the wrong allocator.
template <typename T>
COOPCameraBase* NewCamera() {
  void* p = CameraHeap.Alloc(sizeof(T));
  return p ? new (p) T() : nullptr;
}

// The presentation set's class by its record flags: the pit kinds, else a static camera.
COOPCameraBase* NewPresentationCamera(u32 flags) {
  // The first matching flag wins, so the order of these tests decides the class of a record that
  // carries several pit flags.
  if (flags & kTvcPitCar) return NewCamera<cPitCarOOPCam>();
  if (flags & kTvcPitFixed) return NewCamera<cPitFixedOOPCam>();
  if (flags & kTvcPitRail) return NewCamera<cPitRailOOPCam>();
  if (flags & kTvcPitRaceline) return NewCamera<cPitRacelineOOPCam>();
  if (flags & kTvcPitFixedRelative) return NewCamera<cPitFixedRelOOPCam>();
  return NewCamera<cStaticOOPCam>();
}

void DeleteCamera(COOPCameraBase* c) {
  if (!c) return;
  c->Stop();
  c->~COOPCameraBase();
  CameraHeap.Free(c);
}

// Flips z between world axes and the camera files' axes: (1, 2, 3) becomes (1, 2, -3). It is its
// own inverse, so Prepare uses it on the way in and Fill on the way out.
Vec4 FileAxes(const Vec4& v) { return V4(v.x, v.y, -v.z, v.w); }

}  // namespace

void TVCam::CarHandler::Handle(void* record) {
  if (!record) return;
  const auto& car = *static_cast<const CarUpdateData*>(record);
  const s32 i = car.mCarIndex;
  if (i < 0 || i >= kCarCount) return;
  mPosition[i] = V4(car.mPosition[0], car.mPosition[1], car.mPosition[2], 1.0f);
  mVelocity[i] = V4(car.mVelocity[0], car.mVelocity[1], car.mVelocity[2]);
  for (int w = 0; w < 4; ++w) mSurface[i][w] = car.mWheelsA[w].mWord0;
  mSeen[i] = 1;
}

// Follows view 0 alone; an out-of-range car leaves the previous focus in place, so mCar stays
// usable as an array index.
void TVCam::FocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  if (r.mValue == 0 && r.mCar >= 0 && r.mCar < kCarCount) mCar = r.mCar;
}

void TVCam::CarFlagHandler::Handle(void* record) {
  const s32 car = ReadRecord<CarNumberRecord>(record).mCar;  // the record's leading car
  if (record && car >= 0 && car < kCarCount) mPending[car] = 1;
}

void TVCam::ReplayHandler::Handle(void* record) {
  if (!record) return;
  const s32 s = ReadRecord<ReplayStateRecord>(record).mState;
  // Raised only when the state differs, so a repeated message does not restart the transition; the
  // mark stays up until StateUpdate or Reinit lowers it.
  if (s != mState) mChanged = 1;
  mState = s;
}

void TVCam::ReplaySpeedHandler::Handle(void* record) {
  if (record) mMode = ReadRecord<ReplayControlRecord>(record).mItem;
}

// Manual framing works only with exactly one camera player. The button toggles it, and while it is
// on each record adds a tenth of the axis: 0.5 adds 0.05. The size survives switching off, until
// Reinit.
void TVCam::InputHandler::Handle(void* record) {
  if (!record || CameraPlayerCount() != 1) return;
  const auto& input = *static_cast<const LocalInputRecord*>(record);
  if (input.mPlayer != 1) return;
  if (input.mMenuPress31) mManual = !mManual;
  if (mManual) mSize += kFramingStep * input.mAxis3;
}

void TVCam::PitSwitchHandler::Handle(void* record) {
  if (record) mRecord = ReadRecord<PitCameraSwitchRecord>(record);
}

void TVCam::SplitHandler::Handle(void* record) {
  if (!record || !mpOwner) return;
  const SplitCrossedRecord r = ReadRecord<SplitCrossedRecord>(record);
  const s32 car = r.mCar, direction = r.mDirection, kind = r.mKind;
  if (car < 0 || car >= kCarCount || (kind != kSplitPitEntry && kind != kSplitPitExit)) return;
  // Direction 0 over the entry split, or any other direction over the exit split, means going in;
  // the two opposite crossings mean coming out.
  const bool into = kind == kSplitPitEntry ? direction == 0 : direction != 0;
  mpOwner->mPitLane[car] = into ? 1 : 0;
  if (!into) mLeft = car;
}

void TVCam::DistancesHandler::Handle(void* record) {
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  // The destination sets the length of each copy, so the record's arrays must be at least as long
  // as the members here.
  std::memcpy(mDistance, r.mTrackDistance, sizeof mDistance);
  std::memcpy(mLateral, r.mLateral, sizeof mLateral);
  std::memcpy(mPitLane, r.mPitLaneDistance, sizeof mPitLane);
  mTrackLength = static_cast<s32>(r.mTrackLength);
  mValid = 1;
}

// Returns false only when the file could not be opened. A refused file still returns true with a
// count of 0, so test the count before relying on cameras.
bool TVCam::LoadSet(cRESOURCE* file, const char* path, u32 maxCameras, COOPCameraBase** cameras, s32* count,
                    bool track) {
  *count = 0;
  if (file->Open(path) <= 0 || !file->mpData) {
    if (file->mLoadedSize != 0) file->Close();
    *file = cRESOURCE{};
    return false;
  }
  TvcFileView view;
  if (const char* why =
          ParseTvcFile(static_cast<u8*>(file->mpData), static_cast<u32>(file->GetSize()), maxCameras, &view)) {
    DebugPrintf("TVCam: %s refused: %s\n", path, why);
    return true;  // loaded but invalid: no camera comes from it
  }
  for (u32 i = 0; i < view.mCameraCount; ++i) {
    const TVCameraRecord& r = view.mCameras[i];
    COOPCameraBase* c = nullptr;
    if (track && (r.mFlags & kTvcTravelling)) {
      // A skipped record takes no slot, so the indexes handed to the cameras follow their places
      // in the array, not in the file.
      if (r.mPathIndex < 0) continue;  // no path of that name: not created
      c = NewCamera<CTravelOOPCam>();
      if (c) c->LoadWithPath(r, view.mPaths[r.mPathIndex], static_cast<s32>(*count));
    } else {
      c = track ? NewCamera<cStaticOOPCam>() : NewPresentationCamera(r.mFlags);
      if (c) c->Load(r, static_cast<s32>(*count));
    }
    if (!c) {
      DebugPrintf("TVCam: no room for camera %s\n", r.mName);
      break;
    }
    c->Start();
    // The first camera flagged as default is held apart from the array, out of the normal choice;
    // later ones with the flag join the array as ordinary cameras.
    if (track && (r.mFlags & kTvcDefaultCamera) && !mpDefault) {
      mpDefault = c;
      continue;
    }
    // A second reference for the director only: mPres keeps ownership, and Clean frees through
    // that array.
    if (!track && c->mKind >= OopCameraKind::kPitCar) mPit[mPitCount++] = c;
    cameras[(*count)++] = c;
  }
  // Reached only after the circuit file has parsed, so mpHeli can be null and users must test it.
  if (track && !mpHeli) mpHeli = NewCamera<CHeliOOPCam>();
  return true;
}

void TVCam::Init() {
  if (!CameraHeap.IsOpen()) CameraHeap.Open(kCameraHeapSize, kCameraHeapName);
  mTrackLoaded = mPresLoaded = false;
  ChainAll(mChains);
  mTrackCount = mPresCount = mPitCount = 0;
  mpDefault = mpHeli = mpCurrent = nullptr;
  char path[64];
  const char* shortName = gCameraQueries.mCircuitShortName ? gCameraQueries.mCircuitShortName() : nullptr;
  // Without a circuit name only the presentation set loads, and the track count stays 0.
  if (shortName) {
    std::snprintf(path, sizeof path, "Cameras\\%s.tvc", shortName);
    mTrackLoaded = LoadSet(&mTrackFile, path, kTvcMaxTrackCameras, mTrack, &mTrackCount, true);
  }
  mPresLoaded = LoadSet(&mPresFile, "Cameras\\prescams.tvc", kTvcMaxPresentationCameras, mPres, &mPresCount, false);
  mDirector.Init();
  mDirector.SetCameras(mTrack, mTrackCount, mpHeli);
  mDirector.SetPitCameras(mPit, mPitCount);
  Reinit();
}

// Puts the tick state back to the start of a session without reloading. The replay state, focus
// car and last car positions are kept, as they come from messages.
void TVCam::Reinit() {
  mPitShotsDismissed = 0;
  mCameraIndex = -1;
  PlayerWonRaceFlag = 0;
  const s32 session = CameraSessionType();
  const s32 startInPits = session == 2 || session == 3 || session == 4;
  for (s32 i = 0; i < kCarCount; ++i) {
    // Sessions 2, 3 and 4 begin with every car marked as stopped in the pit lane; session 5, for
    // example, begins with both flags at 0.
    mPitLane[i] = mStoppedInPit[i] = startInPits;
    mOffSurface[i] = 0;
    mStopped.mPending[i] = mLeaving.mPending[i] = mFlyingLap.mPending[i] = 0;
  }
  for (s32& g : mGrid) g = 0;
  mReplay.mChanged = 0;
  mInput.mManual = 0;
  mInput.mSize = kFramingSize;
  mStart.mFlag = 0;
  mSplit.mLeft = -1;
  mFraming = kFramingSize;
  mpCurrent = nullptr;
  mStillValid = 0;
  mPrepared = false;
  for (COOPCameraBase* c : {mpDefault, mpHeli})
    if (c) c->Restart();
  for (s32 i = 0; i < mTrackCount; ++i) mTrack[i]->Restart();
  for (s32 i = 0; i < mPresCount; ++i) mPres[i]->Restart();
  COOPCameraBase::sTimeScale = 1.0f;
  mDirector.Reset();
}

void TVCam::Clean() {
  // The handlers leave the chains first, so no message reaches this object while its cameras are
  // being freed.
  UnchainAll(mChains);
  for (cRESOURCE* f : {&mTrackFile, &mPresFile}) {
    if (f->mLoadedSize != 0) f->Close();
    *f = cRESOURCE{};
  }
  for (s32 i = 0; i < mTrackCount; ++i) DeleteCamera(mTrack[i]);
  for (s32 i = 0; i < mPresCount; ++i) DeleteCamera(mPres[i]);
  DeleteCamera(mpDefault);
  DeleteCamera(mpHeli);
  mTrackCount = mPresCount = mPitCount = 0;
  mpDefault = mpHeli = mpCurrent = nullptr;
  // Takes the freed cameras away from the director before its own Clean runs.
  mDirector.SetCameras(mTrack, 0, nullptr);
  mDirector.SetPitCameras(mPit, 0);
  mDirector.Clean();
  mTrackLoaded = mPresLoaded = false;
}

// Playback, the first tick after it and live running each set the flags differently; only live
// running uses the pending marks and the grid rules.
void TVCam::StateUpdate() {
  for (s32 i = 0; i < kCarCount; ++i) {
    bool off = true;
    // All four wheels must be on kind 2 or above; a single wheel on a lower kind keeps the car on
    // the surface.
    for (int w = 0; w < 4; ++w) off = off && mCars.mSurface[i][w] >= kOffSurfaceKind;
    mOffSurface[i] = off ? 1 : 0;
  }
  if (mSplit.mLeft >= 0) {
    const s32 car = mSplit.mLeft;
    mDirector.mStopped[car] = mDirector.mLeaving[car] = 0;
    mDirector.mStoppedTime[car] = mDirector.mSpeed[car] = 0.0f;
    mSplit.mLeft = -1;
  }
  // Horizontal speed only, so a car bouncing on its suspension does not count as moving.
  auto flat = [this](s32 i) {
    const Vec4& v = mCars.mVelocity[i];
    return std::sqrt(v.x * v.x + v.z * v.z);
  };
  if (mReplay.mState == kReplayPlayback) {
    bool moving = false;
    for (s32 i = 0; i < kCarCount; ++i) moving = moving || flat(i) > kPlaybackMoving;
    if (mReplay.mChanged) {
      const s32 session = CameraSessionType();
      for (s32 i = 0; i < kCarCount; ++i) {
        mPitLane[i] = mStoppedInPit[i] = 0;
        // On the first playback tick of sessions 5 and 8, the cars are put on the grid if none
        // exceeds 1.0. Later, one moving car is enough to clear the flag for all.
        if ((session == 5 || session == 8) && !moving) mGrid[i] = 1;
      }
      mReplay.mChanged = 0;
    } else if (moving) {
      for (s32& g : mGrid) g = 0;
    }
    return;
  }
  if (mReplay.mChanged) {
    // Back from a replay: where every car stands now decides its flags.
    for (s32 i = 0; i < kCarCount; ++i) {
      const f32 at[4] = {mCars.mPosition[i].x, mCars.mPosition[i].y, mCars.mPosition[i].z, 1.0f};
      // Position replaces the event history here, since the flags were overwritten during
      // playback. Without the query, every car counts as outside the pit lane.
      const s32 pit = gCameraQueries.mInPitLane ? gCameraQueries.mInPitLane(at) : 0;
      mPitLane[i] = pit ? 1 : 0;
      mStoppedInPit[i] = pit && Length(Xyz(mCars.mVelocity[i])) < kStoppedSpeed ? 1 : 0;
      mGrid[i] = mStart.mFlag ? 1 : 0;
    }
    mReplay.mChanged = 0;
  } else {
    for (s32 i = 0; i < kCarCount; ++i) {
      if (mStopped.mPending[i]) mPitLane[i] = mStoppedInPit[i] = 1;
      // Tested after the stop mark, so a car with both marks ends as leaving: still in the lane,
      // no longer stopped. The lane flag itself is cleared elsewhere, by the exit split or a
      // flying lap.
      if (mLeaving.mPending[i]) {
        mPitLane[i] = 1;
        mStoppedInPit[i] = 0;
      }
    }
    GridRules();
  }
  // Playback returns before this point, so marks gathered during it last until the first tick
  // back, where they are dropped unused.
  for (s32 i = 0; i < kCarCount; ++i) mStopped.mPending[i] = mLeaving.mPending[i] = 0;
}

void TVCam::GridRules() {
  // The start lights put the whole grid on its grid flag for the tick they change on; a car that
  // moves is off the grid.
  if (mStart.mFlag && !mGrid[0])
    for (s32& g : mGrid) g = 1;
  else if (!mStart.mFlag && mGrid[0])
    for (s32& g : mGrid) g = 0;
  // Runs after the lights test, so a car already moving faster than 0.1 on that tick ends up off
  // the grid.
  for (s32 i = 0; i < kCarCount; ++i)
    if (Length(Xyz(mCars.mVelocity[i])) > kGridMoving) mGrid[i] = 0;
}

// Measures the focus car's company: the nearest kGroupMax seen cars within kGroupRadius. The
// farthest of those kept widens the framing, so the picture holds the group.
void TVCam::Prepare() {
  const s32 focus = mFocus.mCar;
  const Vec4 me = mCars.mPosition[focus];
  f32 nearest[kGroupMax];
  s32 kept = 0;
  for (s32 i = 0; i < kCarCount; ++i) {
    if (i == focus || !mCars.mSeen[i]) continue;
    const f32 d = Length(Xyz(mCars.mPosition[i] - me));
    if (d >= kGroupRadius) continue;
    if (kept < kGroupMax) {
      nearest[kept++] = d;
      continue;
    }
    // With the list full, a nearer car replaces the farthest one kept: if 5 and 12 were held, a
    // car at 9 would push out the 12.
    s32 far = 0;
    for (s32 k = 1; k < kGroupMax; ++k)
      if (nearest[k] > nearest[far]) far = k;
    if (d < nearest[far]) nearest[far] = d;
  }
  mCompany = kept > 0 ? 1 : 0;
  f32 farthest = 0.0f;
  for (s32 k = 0; k < kept; ++k) farthest = std::fmax(farthest, nearest[k]);
  mSubject = FileAxes(me + V4(0, kSubjectRaise, 0));
  mSubject.w = 1.0f;
  mSubjectVelocity = FileAxes(mCars.mVelocity[focus]);
  // A manual size replaces the widening altogether. Otherwise a farthest neighbour at 8 gives
  // kFramingSize + 8, and a lone car gives kFramingSize.
  mFraming = mInput.mManual ? mInput.mSize : kFramingSize + farthest;
}

void TVCam::SetCurrent(COOPCameraBase* camera) {
  // Choosing the same camera again must not restart its shot or clock, or each tick would count as
  // a cut.
  if (camera == mpCurrent) return;
  mpCurrent = camera;
  if (camera) {
    camera->mNewShot = 1;
    camera->mTimeOnCamera = 0.0f;
  }
}

void TVCam::ChooseCamera() {
  const s32 focus = mFocus.mCar;
  if (mGrid[focus]) {
    // On the grid the default camera films the start.
    COOPCameraBase* grid = mpDefault ? mpDefault : (mTrackCount > 0 ? mTrack[0] : nullptr);
    if (!mStillValid && grid) {
      SetCurrent(grid);
      mStillValid = 1;
    }
    return;
  }
  const s32 off = mOffSurface[focus], pit = mPitLane[focus];
  if (mpCurrent) {
    mStillValid = mpCurrent->IsValid(mSubject, off, pit, mCompany);
  } else if (mTrackCount > 0) {
    SetCurrent(mTrack[0]);
    mStillValid = 0;
  }
  COOPCameraBase* best = nullptr;
  s32 valid = 0;
  for (s32 i = 0; i < mTrackCount; ++i) {
    COOPCameraBase* c = mTrack[i];
    if (!c->IsValid(mSubject, off, pit, mCompany)) continue;
    ++valid;
    // The lowest ranking wins and a tie keeps the earlier camera. One ranked 10000 or more is
    // never picked here, yet it still counts as valid and so holds off the helicopter.
    if (c->mRanking < 10000.0f && (!best || c->mRanking < best->mRanking)) best = c;
  }
  if (valid == 0) {
    if (mStillValid && mpCurrent != mpDefault) return;
    if (mpHeli) mpHeli->mTimeOnCamera = 0.0f;
    SetCurrent(mpHeli);
    mStillValid = 1;
    return;
  }
  // A current camera that still passes its test is kept even if another ranks better, which
  // prevents needless cuts.
  if (mStillValid) {
    if (mpCurrent == mpHeli && mpHeli->mTimeOnCamera > kHeliHoldSeconds) mpHeli->mTimeOnCamera = 0.0f;
    return;
  }
  if (best) {
    SetCurrent(best);
    mStillValid = 1;
  }
}

void TVCam::UpdatePip() {
  if (!Ready()) return;
  StateUpdate();
  const bool active = gCameraQueries.mAIWorldActive && gCameraQueries.mAIWorldActive() != 0;
  // The cameras are prepared once per Reinit, and only when the AI world is active.
  if (active && !mPrepared) {
    if (mpDefault) mpDefault->Prepare();
    for (s32 i = 0; i < mTrackCount; ++i) mTrack[i]->Prepare();
    mPrepared = true;
  }
  if (mStart.mFlag && mpDefault) {
    // The start lights' change: the default camera's picture for the picture-in-picture window.
    mpDefault->Restart();
    PlayerCameraData record{};
    Fill(*mpDefault, &record);
    record.SourceMode = kPipSourceMode;
    record.ShotId = 0;
    gpMessageChains->ExecuteChain(PLAYER_PIPCAMERA_UPDATED, &record);
    ++mPipShots;
  }
  // Cleared last because the grid rules and the picture above both read it; each lights change
  // therefore acts for one tick.
  mStart.mFlag = 0;
}

// Needs a current camera, which Update ensures. Only playback changes the scale: modes 1 and 5
// double it, mode 3 freezes it, and any other leaves 1.
void TVCam::Step() {
  const s32 mode = mReplaySpeed.mMode;
  f32 scale = 1.0f;
  if (mReplay.mState == kReplayPlayback) {
    if (mode == 1 || mode == 5) scale = 2.0f;
    if (mode == 3) scale = 0.0f;
  }
  COOPCameraBase::sTimeScale = scale;
  // Sent before the camera's Update and Publish, so listeners learn of the cut before its first
  // picture.
  if (mpCurrent->mNewShot) {
    TVCameraTransition t{mpCurrent->mIndex, static_cast<s32>(mpCurrent->mKind)};
    gpMessageChains->ExecuteChain(TV_CAMERA_TRANSITION, &t);
  }
  mpCurrent->Update(mSubject, mSubjectVelocity, mOffSurface[mFocus.mCar], mFraming);
  COOPCameraBase::sTimeScale = scale;
}

void TVCam::Fill(const COOPCameraBase& c, PlayerCameraData* out) const {
  PlayerCameraData& record = *out;
  Store4(FileAxes(c.mPosition), record.Position);
  record.Position[3] = 1.0f;
  Store4(FileAxes(c.mUp), record.Up);
  // The view direction is the negated back vector with z flipped as well, so z keeps its sign:
  // back (0, 0, 1) gives direction (0, 0, 1).
  const Vec4 d = V4(-c.mBack.x, -c.mBack.y, c.mBack.z);
  Store4(d, record.Direction);
  record.FieldOfView = c.mFieldOfView;
  record.SourceMode = kViewModeTelevision;
  record.ShotId = kShotIdBase + c.mIndex;
  record.ViewIndex = 0;
  record.SubjectCar = mFocus.mCar;
  // Both points are in file axes, so no conversion is needed; mirroring z does not change a
  // length.
  record.SubjectDistance = Length(Xyz(c.mPosition - mSubject));
  record.ViewFlags = kTelevisionViewFlags;
}

void TVCam::Publish(const COOPCameraBase& c) {
  PlayerCameraData record{};
  Fill(c, &record);
  mPitShotsDismissed = 0;
  mCameraIndex = c.mIndex;
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &record);
}

// Leaves mCameraIndex and mPitShotsDismissed alone; only a picture from a television camera
// updates those.
void TVCam::PublishGameView() {
  PlayerCameraData record{};
  mpGameCamera->Update(0, &record);
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &record);
}

void TVCam::Update() {
  const bool active = gCameraQueries.mAIWorldActive && gCameraQueries.mAIWorldActive() != 0;
  if (!Ready() || !active) {
    PublishGameView();  // nothing to film from: the game camera keeps following the focus car
    return;
  }
  for (s32 i = 0; i < kCarCount; ++i) {
    // A flying lap proves the car has left the pits. This must come before the director's update,
    // which reads mPitLane.
    if (mFlyingLap.mPending[i]) mPitLane[i] = 0;
    mFlyingLap.mPending[i] = 0;
  }
  Prepare();
  const s32 focus = mFocus.mCar;
  DirectorCars cars{mPitLane, mCars.mVelocity, 0.0f};
  f32 distance = 0.0f;
  if (gCameraQueries.mCentreLineProject) {
    const f32 at[4] = {mCars.mPosition[focus].x, mCars.mPosition[focus].y, mCars.mPosition[focus].z, 1.0f};
    // The lateral offset falls back to 0 when the projection fails; the distance along the line is
    // required by the call but not used.
    if (!gCameraQueries.mCentreLineProject(0, at, &distance, &cars.mFocusLateral)) cars.mFocusLateral = 0.0f;
  }
  mDirector.Update(mSubject, mOffSurface[focus], mPitLane[focus], mCompany, focus, cars);
  // A listed script the rules chose films instead of the cameras; a game view gives the game camera.
  if (const CameraDirectorView* view = mDirector.Chosen()) {
    const bool script =
        view->mKind == DirectorViewKind::kListedScript || view->mKind == DirectorViewKind::kGameBreakerScript;
    // The player publishes view 0 itself, so returning here avoids a second camera in the same
    // tick. Once the script has finished or failed to load, control falls through to the cameras.
    if (script && mDirector.mPlayer.Loaded() && !mDirector.mPlayer.Finished()) {
      mDirector.mPlayer.Update();
      return;
    }
    if (view->mKind == DirectorViewKind::kGameView) {
      PublishGameView();
      return;
    }
  }
  // When the director names no camera, the current one carries on; with none at all the helicopter
  // steps in, and without that nothing is published.
  if (COOPCameraBase* chosen = mDirector.ChosenCamera()) {
    if (chosen != mpCurrent) {
      mpCurrent = chosen;
      mpCurrent->mNewShot = 1;
    }
  }
  if (!mpCurrent) mpCurrent = mpHeli;
  if (!mpCurrent) return;
  Step();
  Publish(*mpCurrent);
}

// The pointer must be a TVCam, as it is cast back unchecked. The first camera with the name wins,
// and out is left untouched when none matches.
bool TVCam::FindPresentationCamera(void* director, const char* name, OverrideCamera* out) {
  const auto* self = static_cast<const TVCam*>(director);
  if (!self || !name) return false;
  for (s32 i = 0; i < self->mPresCount; ++i) {
    const COOPCameraBase& c = *self->mPres[i];
    // Limited to the size of the name field, so a name that fills it without a terminator is still
    // compared correctly.
    if (std::strncmp(c.mRecord.mName, name, sizeof c.mRecord.mName) != 0) continue;
    out->mMatrix.r[0] = FileAxes(c.mRight);
    out->mMatrix.r[1] = FileAxes(c.mUp);
    out->mMatrix.r[2] = FileAxes(c.mBack);
    out->mMatrix.r[3] = FileAxes(c.mPosition);
    out->mMatrix.r[3].w = 1.0f;
    out->mFieldOfView = c.mFieldOfView;
    return true;
  }
  return false;
}
