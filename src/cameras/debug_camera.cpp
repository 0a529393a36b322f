/*
 * Flies a free camera from one controller's input. The input handler only stores the latest axes
 * and latches the follow press; Update turns them into heading, pitch and position, then builds a
 * fresh record and sends it itself. The stored axes stay until the next input record, so each
 * Update call moves the camera again.
 */
#include "cameras/debug_camera.h"

#include <cmath>

#include "cameras/camera_maths.h"
#include "cameras/camera_records.h"
#include "core/debug_output.h"
#include "input/local_input_record.h"

BRIDGE_HANDLER_BODY(DebugCamInputHandler, OnInput)

namespace {
constexpr s32 kDebugPlayer = 1;  // the second controller
constexpr f32 kMoveStep = 0.1f;
constexpr f32 kTurnStep = 0.05f;
constexpr f32 kPitchStep = 0.025f;
constexpr f32 kDegrees = 180.0f / 3.14159265f;
constexpr f32 kFollowHeight = 3.0f;
constexpr f32 kFollowDistance = 8.0f;
constexpr f32 kFieldOfView = 60.0f;
}  // namespace

void DebugCam::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  Reset();
}

void DebugCam::Reset() {
  for (f32& a : mAxes) a = 0.0f;
  mSunMode = 0;
  mFollowPressed = 0;
}

void DebugCam::Clean() { gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler); }

void DebugCam::OnInput(const void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (r.mPlayer != kDebugPlayer) return;
  mAxes[0] = r.mAxis1;
  mAxes[1] = r.mRaw[6] - r.mRaw[7];  // left stick up minus down
  mAxes[2] = r.mAxis3;
  mAxes[3] = r.mRaw[10] - r.mRaw[11];  // right stick up minus down
  mSunMode = r.mMenuHold32 != 0 ? 1 : 0;
  // Latched, not copied: a later record without the press must not erase it before Update uses it.
  if (r.mMenuPress29) mFollowPressed = 1;
}

void DebugCam::Update(s32 view, const Mat4& focus, PlayerCameraData* r) {
  if (mFollowPressed) {
    mFollow = !mFollow;
    mFollowPressed = 0;
  }
  if (mSunMode) {
    mSunHeading += mAxes[2] * kTurnStep * kDegrees;
    mSunPitch += mAxes[3] * kPitchStep * kDegrees;
    DebugPrintf("Rotating sun direction: HEADING:%4.0f PITCH:%3.0f\n", mSunHeading, mSunPitch);
  } else {
    mHeading += mAxes[2] * kTurnStep;
    // Stops short of a quarter turn (about 1.571), so forward never lines up with the y axis and
    // the cross product for right keeps a length.
    mPitch = Clamp(mPitch + mAxes[3] * kPitchStep, -1.5f, 1.5f);
  }
  const Vec4 forward =
      V4(std::sin(mHeading) * std::cos(mPitch), std::sin(mPitch), std::cos(mHeading) * std::cos(mPitch));
  const Vec4 right = Normalised(Cross(V4(0.0f, 1.0f, 0.0f), forward));
  mPosition += forward * (mAxes[1] * kMoveStep) + right * (mAxes[0] * kMoveStep);
  Vec4 position = mPosition;
  Vec4 direction = forward;
  if (mFollow) {
    const Vec4 car = Xyz(focus.r[3]);
    // With forward (0, 0, 1) the camera sits 8 behind and 3 above the car, and the direction is
    // then aimed back down at it.
    position = car - forward * kFollowDistance + V4(0.0f, kFollowHeight, 0.0f);
    direction = Normalised(car - position);
  }
  *r = PlayerCameraData{};
  Store4(V4(position.x, position.y, position.z), r->Position);
  Store4(direction, r->Direction);
  Store4(V4(0.0f, 1.0f, 0.0f), r->Up);
  r->FieldOfView = kFieldOfView;
  r->ShotId = kShotDebug;
  r->ViewIndex = view;
  r->ViewFlags = ViewFlags(kViewClassDebug, true);
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, r);
}
