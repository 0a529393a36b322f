/*
 * Turns the announced grid slots into camera poses and publishes them for view 0 through
 * PLAYER_CAMERA_UPDATED. The grid shots take their points from Slot, build a position and a look
 * direction, and end in Send; they return early while the grid is unknown, because Slot reads the
 * table unchecked. The backdrops take another path and just advance the shared script player. Init
 * chains both handlers before the first Reinit, and Clean unchains them.
 */
#include "cameras/presentation.h"

#include "bridge/bridge_records.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_records.h"
#include "cameras/game_cameras.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/messages.h"

namespace {

constexpr u32 kPresentationViewFlags = (4u << 1) | 1u;  // view class 4, bit 0
constexpr s32 kOrbitShotBase = 1000;
constexpr s32 kGridFrontShotId = 1969;
constexpr s32 kGridPathShotId = 1970;
constexpr s32 kFinishedCarShotId = 1968;
constexpr f32 kPathScale = 12.87f;
constexpr s32 kPathPoints = Presentation::kGridRows + 4;

Vec4 Raised(const Vec4& p, f32 h) { return V4(p.x, p.y + h, p.z, 1.0f); }
Vec4 Mid(const Vec4& a, const Vec4& b) { return V4((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f); }

}  // namespace

// Copies the pointers, not the slots behind them, so the table must stay alive while mKnown is 1.
// A record without slots turns the grid shots off.
void Presentation::GridHandler::Handle(void* record) {
  if (!record) return;
  mDetails = *static_cast<const GridPositionDetails*>(record);
  mKnown = mDetails.mSlots ? 1 : 0;
}

void Presentation::FocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  if (r.mValue == 0) mCar = r.mCar;
}

void Presentation::Init() {
  gScriptPlayer.Init();
  gpMessageChains->ChainHandler(GRID_POSITION_DETAILS, &mGrid);
  gpMessageChains->ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  Reinit();
}

// Clearing mKnown holds the grid shots back until the next grid announcement, so they cannot use
// the earlier table.
void Presentation::Reinit() {
  gScriptPlayer.LoadIntro();
  gScriptPlayer.Reset();
  mDriftVelocity = V4(0.15f, 0.1f, 0.2f);
  mDriftOffset = V4(0, 0, 0);
  mGrid.mKnown = 0;
}

void Presentation::Clean() {
  gScriptPlayer.Unload();
  gpMessageChains->UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  gpMessageChains->UnchainHandler(GRID_POSITION_DETAILS, &mGrid);
}

// Returns a pseudo-random step from 0 to 255 * kDriftStep, about 0.004. It comes from the state's
// low byte before the advance, so a state of 0 gives 0 first.
f32 Presentation::DriftStep() {
  const u32 k = mDriftState & 0xFFu;
  u32 t = mDriftState + 0x047F8B8Fu;
  t = (~t + 4u * t) ^ (t >> 2);
  mDriftState = (t << 16) | (t >> 16);
  return static_cast<f32>(k) * kDriftStep;
}

// Pushes each axis back towards zero by a random step, so the offset wanders around it. The offset
// moves before the velocity is clamped: in the first call after Reinit, x moves by 0.15 and is cut
// to 0.1, while its velocity drops to 0.006.
void Presentation::Drift() {
  f32* v[3] = {&mDriftVelocity.x, &mDriftVelocity.y, &mDriftVelocity.z};
  f32* o[3] = {&mDriftOffset.x, &mDriftOffset.y, &mDriftOffset.z};
  for (int i = 0; i < 3; ++i) {
    const f32 step = DriftStep();
    if (*o[i] > 0.0f) *v[i] -= step;
    if (*o[i] < 0.0f) *v[i] += step;
  }
  for (int i = 0; i < 3; ++i) {
    *o[i] += *v[i];
    *v[i] = Clamp(*v[i], -kDriftVelocityLimit, kDriftVelocityLimit);
    *o[i] = Clamp(*o[i], -kDriftOffsetLimit, kDriftOffsetLimit);
  }
}

Vec4 Presentation::Slot(s32 slot) const {
  const f32* p = mGrid.mDetails.mSlots[slot].mPosition;
  return V4(p[0], p[1], p[2], 1.0f);
}

void Presentation::Send(const Vec4& position, const Vec4& direction, f32 fov, s32 shot, s32 car, f32 distance) {
  PlayerCameraData r{};
  Store4(V4(position.x, position.y, position.z, 1.0f), r.Position);
  Store4(Xyz(direction), r.Direction);
  Store4(V4(0, 1, 0), r.Up);
  r.FieldOfView = fov;
  r.ShotId = shot;
  r.ViewIndex = 0;
  r.SubjectCar = car;
  r.SubjectDistance = distance;
  r.ViewFlags = kPresentationViewFlags;
  r.NearClip = 0.0f;
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &r);
}

void Presentation::OrbitShot(s32 firstSlot, s32 secondSlot, f32 height, f32 distance) {
  if (!mGrid.mKnown || firstSlot < 0 || secondSlot < 0 || firstSlot >= kCarCount || secondSlot >= kCarCount) return;
  Drift();
  const f32 h = static_cast<f32>(static_cast<s32>(height)), d = static_cast<f32>(static_cast<s32>(distance));
  const Vec4 position = Raised(Slot(secondSlot), d);
  // The drift moves the look point, not the camera's position.
  const Vec4 look = Raised(Slot(firstSlot), h) + Xyz(mDriftOffset);
  Send(position, Normalised(Xyz(look - position)), 60.0f, kOrbitShotBase + firstSlot + secondSlot, 0, 0.0f);
}

void Presentation::GridFrontShot(f32 level) {
  if (!mGrid.mKnown) return;
  const Vec4 a = Raised(Mid(Slot(0), Slot(1)), 1.8f), b = Raised(Mid(Slot(2), Slot(3)), 1.9f);
  const Vec4 direction = Normalised(Xyz(b - a));
  // The level is added after the direction is fixed, so it lifts the view without tilting it.
  Send(Raised(a - direction * 50.0f, level), direction, 15.0f, kGridFrontShotId, 0, 50.0f);
}

void Presentation::GridPathShot(f32 level) {
  if (!mGrid.mKnown) return;
  if (level > 1.0f) {
    GridFrontShot(0.0f);
    return;
  }
  Vec4 points[kPathPoints];
  for (s32 r = 0; r < kGridRows; ++r) points[r + 2] = Mid(Slot(2 * r), Slot(2 * r + 1));
  const Vec4 front = points[3] - points[2], back = points[kGridRows + 1] - points[kGridRows];
  points[1] = points[2] - front;
  points[0] = points[2] - front * 2.0f;
  points[kGridRows + 2] = points[kGridRows + 1] + back;
  points[kGridRows + 3] = points[kGridRows + 1] + back * 2.0f;
  // Maps x to a place on the polyline: x = 0.1 gives u = 1.287, which is 0.287 of the way from
  // points[1] to points[2]. The index is clamped but f is not, so an x past the end carries on
  // along the last segment.
  auto path = [&](f32 x) {
    const f32 u = kPathScale * x;
    s32 i = static_cast<s32>(u);
    i = i < 0 ? 0 : (i > kPathPoints - 2 ? kPathPoints - 2 : i);
    const f32 f = u - static_cast<f32>(i);
    return points[i] * (1.0f - f) + points[i + 1] * f;
  };
  const Vec4 p = Raised(path(level), 0.4f), q = Raised(path(level + 0.05f), 0.3f);
  const Vec4 forward = Normalised(Xyz(q - p));
  const Vec4 up = Normalised(V4(0, 1, 0) - forward * forward.y);
  const Vec4 side = Cross(up, forward);
  // The camera stays 5.5 behind p and crosses the path as the level rises: -5.5 along side at 0, 0
  // at 0.5 and +5.5 at 1.
  const Vec4 c = p - forward * 5.5f + side * (5.5f * (2.0f * level - 1.0f));
  Send(Raised(c, 1.0f), Normalised(Xyz(p - c)), 60.0f, kGridPathShotId, 0, 0.0f);
}

// The car goes only into the record; the framing looks along slots 0 and 2 from 150 units behind
// slot 0.
void Presentation::FinishedCarShot(s32 car) {
  if (!mGrid.mKnown) return;
  const Vec4 a = Raised(Slot(0), 2.0f), b = Raised(Slot(2), 1.9f);
  const Vec4 direction = Normalised(Xyz(b - a));
  Send(a - direction * 150.0f, direction, 15.0f, kFinishedCarShotId, car, 150.0f);
}

// The type-2 backdrops play the shared introduction script; without one its built-in shot list,
// which is empty, films nothing and the view keeps its picture.
void Presentation::Backdrop() {
  if (gScriptPlayer.Loaded()) gScriptPlayer.Update();
}
void Presentation::IntroBackdrop(f32) { Backdrop(); }
void Presentation::ModeBackdrop(f32) { Backdrop(); }
