/*
 * Turns car records and player input into the view record of each player's focus car. The handlers
 * store the latest state; Update picks the preset, Attached or Chase fills the record through
 * FillView, and SpeedShake may then shift the finished camera. PrepareTick has to run before the
 * tick's Updates, because it resets the mode words they write. Mirror records are sent from here,
 * while the main record is left to the caller. The chase basis and CameraBlurAmount are shared by
 * the views, so the view served last decides the blur.
 */
#include "cameras/game_camera.h"

#include <cmath>

#include "bridge/car_update_data.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_queries.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/game_states.h"
#include "core/messages.h"

BRIDGE_HANDLER_BODY(GameCameraInputHandler, OnInput)
BRIDGE_HANDLER_BODY(GameCameraCarHandler, OnCar)
BRIDGE_HANDLER_BODY(GameCameraFocusHandler, OnFocus)
BRIDGE_HANDLER_BODY(GameCameraActiveHandler, OnActive)
BRIDGE_HANDLER_BODY(GameCameraScreenHandler, OnScreenConfig)
BRIDGE_HANDLER_BODY(GameCameraFlyingLapHandler, OnFlyingLap)
BRIDGE_HANDLER_BODY(GameCameraReplayHandler, OnReplayState)

namespace {

constexpr f32 kTickRate = 24.0f;       // game ticks per second: velocities from one tick's travel
constexpr f32 kLateralKeep = 0.6f;     // smoothing of the lateral vector
constexpr f32 kUpsideDownUp = -0.8f;   // up axis y below this: the car lies on its roof
constexpr f32 kUpsideDownLift = 3.0f;  // metres
constexpr f32 kWideNearClip = 0.19f;
constexpr f32 kLeanLimit = 0.2f;
constexpr f32 kLeanMinSpeed = 5.0f;          // m/s
constexpr f32 kInertiaLimit = 0.05f;         // metres
constexpr f32 kChaseTurnDot = 0.9f;          // headings further apart than acos 0.9 are a sharp turn
constexpr f32 kChaseTurnMinSpeed = 2.7778f;  // 10 km/h
constexpr f32 kChaseBlendDrop = 0.6f;
constexpr f32 kChaseBlendKeep = 0.925f;
constexpr f32 kChaseMinTurn = 0.05f;
constexpr f32 kShakeSpeed = 50.0f;  // m/s
constexpr f32 kShakeGain = 0.0005f;
constexpr f32 kShakeReach = 100.0f;
constexpr f32 kMirrorDip = 0.075f;
constexpr f32 kSideMirrorAngle = 40.0f * 3.14159265f / 180.0f;

bool Valid(s32 i, s32 count) { return i >= 0 && i < count; }

void StoreVec(const Vec4& v, f32* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = 0.0f;
}

// An attached preset's offset and look, or a chase preset's camera offset and look-at point.
struct PresetVectors {
  Vec4 mOffset;
  Vec4 mLook;
};
// Looking back takes the preset's own look-back vectors, or else mirrors an attached preset front
// to back and puts a chase camera on the other side of the car.
PresetVectors VectorsOf(const CameraPreset& p, bool chase, bool lookBack, bool ownLookBack) {
  PresetVectors v = chase ? PresetVectors{Load4(p.mChaseOffset), Load4(p.mChaseLookAt)}
                          : PresetVectors{Load4(p.mOffset), Load4(p.mLook)};
  if (!lookBack) return v;
  if (ownLookBack) return {Load4(p.mLookBackOffset), Load4(p.mLookBackLook)};
  // Flipping x and z is a half turn about the car's up axis. A chase preset keeps its look-at
  // point, so flipping z alone turns the view: (0, 2, -6) becomes (0, 2, 6).
  v.mOffset = V4(chase ? v.mOffset.x : -v.mOffset.x, v.mOffset.y, -v.mOffset.z);
  if (!chase) v.mLook = V4(-v.mLook.x, v.mLook.y, -v.mLook.z);
  return v;
}

// The fields every game view fills; the velocity is the car's move over the last tick.
void FillView(PlayerCameraData* r, const Vec4& position, const Vec4& direction, const Vec4& up, const GameCameraCar& c,
              f32 fov, s32 mode, s32 shot, s32 car, u32 flags) {
  StoreVec(position, r->Position);
  StoreVec(direction, r->Direction);
  StoreVec(up, r->Up);
  // A move of 2 m in one tick gives 48 m/s; after a first or snapped record both positions are
  // equal and the velocity is zero.
  StoreVec((Xyz(c.mFrame.r[3]) - c.mPreviousPosition) * kTickRate, r->Velocity);
  r->FieldOfView = fov;
  r->SourceMode = mode;
  r->ShotId = shot;
  r->SubjectCar = car;
  r->SubjectDistance = 0.0f;
  r->ViewFlags = flags;
}

}  // namespace

GameCamera::GameCamera() = default;

void GameCamera::Init() {
  ChainAll(mChains);
  Reset();
}

void GameCamera::Clean() { UnchainAll(mChains); }

void GameCamera::Reset() {
  for (GameCameraCar& c : mCars) {
    c.mLean = 0.0f;
    c.mFlyingLap = 0;
  }
  for (s32& m : CarCameraMode) m = 2;
  LastCameraMode = 2;
  CameraBlurAmount = 0.0f;
  mReplayPlaying = 0;
  mReplayHappened = 0;
  for (int p = 0; p < kPlayerCount; ++p) mChangeRequest[p] = mLookBack[p] = 0;
}

void GameCamera::PrepareTick() {
  LastCameraMode = 2;
  for (s32& m : CarCameraMode) m = 2;
}

void GameCamera::OnInput(const void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (!Valid(r.mPlayer, kPlayerCount)) return;
  // A press is latched until Update serves the view, whereas look-back follows every record and
  // ends with the first one that no longer holds it.
  if (ChangeCameraPressed(r)) mChangeRequest[r.mPlayer] = 1;
  mLookBack[r.mPlayer] = LookBackHeld(r) ? 1 : 0;
}

void GameCamera::OnCar(const void* record) {
  if (!record) return;
  const auto& r = *static_cast<const CarUpdateData*>(record);
  if (!Valid(r.mCarIndex, kCarCount)) return;
  GameCameraCar& c = mCars[r.mCarIndex];
  const Vec4 position = Xyz(Load4(r.mPosition));
  // A car's first record, or one after a jump, has no motion to measure: the previous position
  // would otherwise be the origin or the far side of the jump, and the camera would fly.
  c.mPreviousPosition = (c.mSeen && !r.mSnap) ? Xyz(c.mFrame.r[3]) : position;
  // The old position has to be read before this line overwrites the frame, or every move would
  // measure as zero.
  c.mFrame = QuatRows(r.mOrientation);
  c.mFrame.r[3] = V4(position.x, position.y, position.z, 1.0f);
  c.mSeen = 1;
  // The physics may leave the link points empty: the zero vector then gives no lean.
  const Vec4 link = Load4(r.mLinks[0].mPointB) - Load4(r.mLinks[0].mPointA);
  const Vec4 n = Normalised(Cross(Xyz(link), c.mFrame.r[2]));
  // Each record takes 40% of the new vector: a step from 0 to 1 reads 0.4, 0.64, 0.784.
  c.mLateral = c.mLateral * kLateralKeep + n * (1.0f - kLateralKeep);
  c.mVelocity = Xyz(Load4(r.mVelocity));
  c.mLastTravel = c.mTravel;
  // Signed along the car's forward axis, so reversing gives a negative travel.
  c.mTravel = Dot(position - c.mPreviousPosition, c.mFrame.r[2]);
  // Frozen during playback, so the last live state is still there for Update to restore.
  if (!mReplayPlaying) {
    c.mSavedFrame = c.mFrame;
    c.mSavedPrevious = c.mPreviousPosition;
    c.mSavedVelocity = c.mVelocity;
  }
}

void GameCamera::OnFocus(const void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  // The record's value is the view here. Dropping bad pairs lets Update index mCars without
  // another check.
  if (Valid(r.mValue, kPlayerCount) && Valid(r.mCar, kCarCount)) mFocusCar[r.mValue] = r.mCar;
}

void GameCamera::OnActive(const void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (Valid(r.mCar, kCarCount)) mCars[r.mCar].mActive = r.mValue == 1 ? 1 : 0;
}

void GameCamera::OnScreenConfig(const void* record) {
  if (!record) return;
  const ScreenConfigRecord r = ReadRecord<ScreenConfigRecord>(record);
  mScreenPlayers = r.mPlayers;
  mScreenLayout = r.mLayout;
  mWideScreen = r.mWide;
}

void GameCamera::OnFlyingLap(const void* record) {
  if (!record) return;
  const s32 car = ReadRecord<FlyingLapRecord>(record).mCar;
  if (Valid(car, kCarCount)) mCars[car].mFlyingLap = kFlyingLapHold;
}

void GameCamera::OnReplayState(const void* record) {
  if (!record) return;
  const bool playing = ReadRecord<ReplayStateRecord>(record).mState == 2;
  // Only the change into playback raises the flag; repeated playing records leave it alone.
  if (playing && !mReplayPlaying) mReplayHappened = 1;
  mReplayPlaying = playing ? 1 : 0;
}

s32 GameCamera::ModeOf(s32 car) const {
  if (CameraSessionType() == static_cast<s32>(SessionType::CHALLENGE)) return mSharedMode;
  // An index out of range reads car 0.
  return mCars[Valid(car, kCarCount) ? car : 0].mMode;
}

const CameraPreset* GameCamera::PresetTable() const { return SplitLayout() ? mpSplitPresets : mpPresets; }

f32 GameCamera::ShakeRandom() {
  // A linear congruential step that relies on unsigned wrap-around; 15 upper bits are scaled to
  // -0.5..0.5. Reset leaves the seed alone, so the sequence runs on across sessions.
  mShakeRandom = mShakeRandom * 1103515245u + 12345u;
  const u32 r15 = (mShakeRandom >> 16) & 0x7FFFu;
  return static_cast<f32>(r15) / 32767.0f - 0.5f;
}

void GameCamera::Update(s32 view, PlayerCameraData* r) {
  if (!Valid(view, kPlayerCount) || r == nullptr) return;
  const s32 car = mFocusCar[view];
  GameCameraCar& c = mCars[car];
  // Replayed records have overwritten the car, so the first update after playback puts the live
  // state back. If a live record has already arrived for the car, the saved copy equals it and
  // nothing moves.
  if (mReplayHappened && !mReplayPlaying) {
    c.mFrame = c.mSavedFrame;
    c.mPreviousPosition = c.mSavedPrevious;
    c.mVelocity = c.mSavedVelocity;
    mReplayHappened = 0;
  }
  const s32 session = CameraSessionType();
  // A reference, so the step below changes the shared mode or the car's own, the same one ModeOf
  // reports.
  s32& mode = session == static_cast<s32>(SessionType::CHALLENGE) ? mSharedMode : c.mMode;
  if (mChangeRequest[view]) {
    // Cleared even when a replay or the circuit preview refuses the change, so the press does not
    // take effect later.
    mChangeRequest[view] = 0;
    if (!mReplayPlaying && session != static_cast<s32>(SessionType::CIRCUIT_PREVIEW)) {
      c.mPreviousMode = mode;
      // Wraps round: with four presets, 3 steps to 0.
      mode = (mode + 1) % mPresetCount;
      c.mModeChangeFrame = c.mFrame;
    }
  }
  const CameraPreset& p = PresetTable()[mode];
  LastCameraMode = mode;
  CarCameraMode[car] = mode;
  r->ViewIndex = view;
  // Near clip and blur start from zero for each view, since only some presets set them and an
  // earlier value would linger.
  r->NearClip = 0.0f;
  CameraBlurAmount = 0.0f;
  if (p.mKind == CameraPresetKind::kAttached) {
    Attached(view, car, mode, p, r);
  } else if (p.mKind == CameraPresetKind::kChase) {
    Chase(view, car, mode, p, r);
  } else {
    DebugPrintf("UNDEFINED CAMERA TYPE !!!!\n");
    // Leaves the rest of the record as the caller passed it and does not run down the flying-lap
    // count.
    return;
  }
  // Has to follow the preset, because the shake reads back the position, axes and velocity just
  // stored.
  if (p.mEffectFlags & kPresetEffectShake) SpeedShake(r);
  // Counts view updates, not ticks: two views on one car use up a hold of 5 within three ticks.
  if (c.mFlyingLap > 0) --c.mFlyingLap;
}

void GameCamera::Attached(s32 view, s32 car, s32 mode, const CameraPreset& p, PlayerCameraData* r) {
  GameCameraCar& c = mCars[car];
  const Mat4& f = c.mFrame;
  const bool lookBack = mLookBack[view] && !(p.mFlags & kPresetNoLookBack);
  const PresetVectors v = VectorsOf(p, false, lookBack, (p.mFlags & kPresetOwnLookBack) != 0);
  const Vec4 offset = v.mOffset;
  const Vec4 look = v.mLook;
  if ((p.mFlags & kPresetWideNearClip) && mWideScreen) r->NearClip = kWideNearClip;
  Vec4 position = TransformPoint(Xyz(offset), f);
  // With the car on its roof (up axis more than about 143 degrees from upright) the offset points
  // towards the ground, so the camera is raised along world y.
  if (f.r[1].y < kUpsideDownUp) position.y += kUpsideDownLift;
  f32 fov = p.mFieldOfView;
  f32 kick = 0.0f;
  f32 shake = 0.0f;
  // The query is optional; without it both values stay 0 and the slipstream branch is skipped.
  // Shake alone decides: a kick with zero shake has no effect.
  if (gCameraQueries.mSlipstreamView) gCameraQueries.mSlipstreamView(view, &kick, &shake);
  const bool slipstream = shake != 0.0f;
  if (slipstream) {
    // A kick of 10 moves the camera 0.1 forward and adds 10 to the field of view.
    position += f.r[2] * (kick * 0.01f);
    fov += kick;
  }
  const Vec4 direction = RowTimes3(look, f);
  Vec4 up = Xyz(f.r[1]);
  if (p.mFlags & kPresetLean) {
    // Half of the last lean carries over, which eases it in: gain 0.1 with a steady dot product of
    // 1 gives 0.05, 0.075, 0.0875, closing on 0.1.
    f32 lean = slipstream ? 0.5f * c.mLean + shake * p.mLeanGain
                          : 0.5f * c.mLean + 0.5f * p.mLeanGain * Dot(f.r[0], c.mLateral);
    lean = Clamp(lean, -kLeanLimit, kLeanLimit);
    // Applied before the lean is stored, so a slow car starts again from zero.
    if (Length(c.mVelocity) < kLeanMinSpeed) lean = 0.0f;
    c.mLean = lean;
    up.x += lean * f.r[0].x;
    up.z += lean * f.r[0].z;
    up = Normalised(up);
  }
  // Braking pushes the camera forward and accelerating pulls it back: travel of 1.00 then 0.98
  // moves it 0.02 forward, with 0.05 as the limit.
  position += f.r[2] * Clamp(c.mLastTravel - c.mTravel, -kInertiaLimit, kInertiaLimit);
  // Look-back has its own shot range, so turning round reads as a cut: mode 1 goes from 54 to 76.
  FillView(r, position, direction, up, c, fov, mode, (lookBack ? kShotLookBack : kShotAttached) + mode, car,
           ViewFlags(kViewClassGame, false));
  SendMirrors(view, car, mode, p.mFlags);
}

void GameCamera::SendMirrors(s32 view, s32 car, s32 mode, s32 flags) {
  const GameCameraCar& c = mCars[car];
  const Mat4& f = c.mFrame;
  const Vec4 carPosition = Xyz(f.r[3]);
  const Vec4 velocity = (carPosition - c.mPreviousPosition) * kTickRate;
  auto send = [&](const Vec4& position, const Vec4& direction, f32 fov, s32 shot, s32 index) {
    PlayerMirrorData m{};
    StoreVec(position, m.Position);
    StoreVec(direction, m.Direction);
    StoreVec(f.r[1], m.Up);
    StoreVec(velocity, m.Velocity);
    m.FieldOfView = fov;
    m.ShotNumber = shot;
    m.ViewIndex = view;
    m.FollowedCar = car;
    m.MirrorIndex = index;
    gpMessageChains->ExecuteChain(PLAYER_MIRROR_UPDATED, &m);
  };
  if (flags & kPresetCentreMirror) {
    // Straight back from above the car's origin, dipped by about 4 degrees.
    send(carPosition + f.r[1] * 0.5f + f.r[2] * 0.3f, -f.r[2] - f.r[1] * kMirrorDip, 90.0f, kShotCentreMirror + mode,
         0);
  }
  if (flags & kPresetSideMirrors) {
    for (s32 k = 0; k < 2; ++k) {
      const Vec4 rear = TurnAbout(-Xyz(f.r[2]), Xyz(f.r[1]), k == 0 ? -kSideMirrorAngle : kSideMirrorAngle);
      const Vec4 position = carPosition + f.r[0] * (k == 0 ? 0.6f : -0.6f) + f.r[1] * 0.3f + f.r[2] * 0.5f;
      // Shots run in pairs so that each mirror keeps its own number: mode 1 sends 131 and 132.
      send(position, rear - f.r[1] * kMirrorDip, 60.0f, kShotSideMirror + 2 * mode + k, k);
    }
  }
}

void GameCamera::Chase(s32 view, s32 car, s32 mode, const CameraPreset& p, PlayerCameraData* r) {
  GameCameraCar& c = mCars[car];
  const Mat4& f = c.mFrame;
  const Vec4 carPosition = Xyz(f.r[3]);
  const f32 speed = Length(carPosition - c.mPreviousPosition) * kTickRate;
  const bool lookBack = mLookBack[view] != 0;
  const PresetVectors v = VectorsOf(p, true, lookBack, (p.mChaseFlags & kPresetOwnLookBack) != 0);
  const Vec4 offset = v.mOffset;
  const Vec4 lookAt = v.mLook;
  Mat4& b = mChaseBasis;
  // A sharp turn at speed cuts the blend to 0.6, 0.36, 0.216 on successive updates, so the camera
  // lags behind the car. Otherwise it regains 7.5% of the gap to 1 each time, as from 0.6 to 0.63.
  if (Dot(f.r[2], b.r[2]) < kChaseTurnDot && speed > kChaseTurnMinSpeed) {
    c.mChaseBlend *= kChaseBlendDrop;
  } else {
    c.mChaseBlend = kChaseBlendKeep * c.mChaseBlend + (1.0f - kChaseBlendKeep);
  }
  if (c.mFlyingLap != 0) c.mChaseBlend = 1.0f;
  // Runs from 0.05 at blend 0 to the preset's limit at blend 1, so the basis keeps turning even
  // after a hard cut. A limit of 0.45 at blend 0.5 gives 0.25.
  const f32 w = kChaseMinTurn + (p.mChaseBlendLimit - kChaseMinTurn) * c.mChaseBlend;
  Vec4 forward = b.r[2] + (f.r[2] - b.r[2]) * w;
  forward.y = 0.0f;
  forward = Normalised(forward);
  // A car pointing straight up or down has no heading: the basis keeps its own.
  if (LengthSq(forward) > 0.0f) b.r[2] = forward;
  const Vec4 upBlend = Normalised(b.r[1] + (f.r[1] - b.r[1]) * w);
  if (LengthSq(upBlend) > 0.0f) b.r[1] = upBlend;
  // Forward and up were blended separately and need not be perpendicular. Right is taken from both
  // first, then up is rebuilt from forward and right, which squares the basis.
  b.r[0] = Normalised(Cross(b.r[1], b.r[2]));
  b.r[1] = Cross(b.r[2], b.r[0]);
  // Half the tick's travel is taken off along the forward axis: at 2 m a tick the camera sits 1 m
  // further to the rear.
  const Vec4 position = carPosition + b.r[1] * offset.y + b.r[2] * offset.z - b.r[2] * (0.5f * c.mTravel);
  const Vec4 target = carPosition + b.r[0] * lookAt.x + b.r[1] * lookAt.y + b.r[2] * lookAt.z;
  FillView(r, position, Normalised(target - position), V4(0.0f, 1.0f, 0.0f), c, p.mChaseFieldOfView, mode,
           kShotChase + mode + (lookBack ? 1 : 0), car, ViewFlags(kViewClassGame, true));
  // Blur grows as the heading lags: a blend of 0.6 gives 0.4. The split layout keeps the zero set
  // by Update.
  if (!SplitLayout()) CameraBlurAmount = 1.0f - c.mChaseBlend;
}

void GameCamera::SpeedShake(PlayerCameraData* r) {
  const f32 speed = Length(Xyz(Load4(r->Velocity)));
  if (!(speed > kShakeSpeed)) return;
  // At 70 m/s this is 0.01, which shifts the camera by at most 0.005 sideways and 0.0025 along up.
  const f32 amount = (speed - kShakeSpeed) * kShakeGain;
  const Vec4 position = Xyz(Load4(r->Position));
  const Vec4 direction = Xyz(Load4(r->Direction));
  const Vec4 up = Xyz(Load4(r->Up));
  // Fixed before the shift, so the shaken camera still aims at the same distant point and near
  // objects appear to move most.
  const Vec4 target = position + direction * kShakeReach;
  const Vec4 right = Normalised(Cross(up, direction));
  const f32 r1 = ShakeRandom();
  const f32 r2 = ShakeRandom();
  const Vec4 shaken = position + right * (amount * r1) + up * (0.5f * amount * r2);
  StoreVec(shaken, r->Position);
  StoreVec(Normalised(target - shaken), r->Direction);
}
