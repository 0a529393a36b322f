// DebugCam: the development free camera, driven from the second controller. The camera manager
// uses it only under development switches that nothing in the program sets.
//
// Controls (player index 1): left stick X strafes and left stick Y moves along the view (0.1 m a
// tick at full deflection), right stick X turns the heading (0.05 rad) and right stick Y the pitch
// (0.025 rad); TRIANGLE toggles following the focus car of view 0; while SQUARE is held the right
// stick turns the sun direction instead (degrees, printed on the debug output).
#pragma once

#include "bridge/bridge_records.h"
#include "cameras/camera_handler.h"
#include "core/messages.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

BRIDGE_HANDLER(DebugCamInputHandler, DebugCam, OnInput);

class DebugCam {
 public:
  void Init();
  void Reset();
  void Clean();
  // Moves the camera by the last input and fills and sends the record of the view; `focus` is the
  // frame of view 0's focus car (rows: axes, then position).
  void Update(s32 view, const Mat4& focus, PlayerCameraData* record);
  void OnInput(const void* record);

  DebugCamInputHandler mInputHandler{this};
  Vec4 mPosition = V4(0.0f, 10.0f, 0.0f);
  f32 mHeading = 0.0f;  // radians about y, 0 looking along +z
  f32 mPitch = 0.0f;
  s32 mFollow = 0;
  f32 mSunHeading = 0.0f;  // degrees
  f32 mSunPitch = 45.0f;
  // The last input of the second controller: strafe, advance, turn, pitch; sun mode; follow press.
  f32 mAxes[4] = {};
  s32 mSunMode = 0;
  s32 mFollowPressed = 0;
};

// DebugCam's shot number and view class (a development view).
constexpr s32 kShotDebug = 1;
constexpr u32 kViewClassDebug = 3u;
