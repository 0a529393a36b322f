#include "main/app/render_links.h"

#include "ai/ai_queries.h"
#include "cameras/camera_queries.h"
#include "cameras/script_player.h"
#include "core/vector4.h"
#include "render/engine/mirror_window.h"
#include "render/engine/screen_render.h"
#include "render/osd/osd_queries.h"
#include "render/scene/screen_effects.h"

namespace {

// The render flags word of this frame, from its screen passes: picture-in-picture on while the
// frame has a picture pass; the "MPIP" window shown while the single mirror's pass is drawn and
// its window is on. The picture-in-picture window goes to the top over a single full-screen pass,
// as the mirror window does, unless the mirror window is there: it is centred then.
int32_t RenderFlags() {
  const s32 kinds = TheScreenPassList().mKinds;
  const bool mirror = (kinds & kPassSingleMirror) && gMirrorWindowLayout.mShown;
  int32_t flags = mirror ? kRenderFlagMpipShown : 0;
  if (kinds & kPassPicture) flags |= kRenderFlagPip;
  if ((kinds & kPassFullScreen) && !mirror) flags |= kRenderFlagPipTop;
  return flags;
}

}  // namespace

void InstallRenderLinks() {
  // The script player writes the focus blur's focus and aperture as each shot is published; the
  // blur's own update then decides from them whether it draws.
  gScriptEffectLinks.mFocusBlur = [](f32 distance, f32 aperture) {
    BLURRENDER& blur = TheBlurRender();
    blur.mFocus = distance;
    blur.mAperture = aperture;
  };
  // The television director recomputes the pit-lane flags after a replay from where the cars
  // stand, by the AI's pit-lane test.
  gCameraQueries.mInPitLane = [](const f32 p[4]) {
    return static_cast<s32>(AIIsPositionInPitLane(V4(p[0], p[1], p[2], 1.0f)));
  };
  // The picture-in-picture window: the frame copy sets the captured word each drawn frame and the
  // cameras clear it each tick, so no focus blur is drawn while a window is captured.
  gOSDQueries.mRenderFlags = RenderFlags;
  gBlurQueries.mPipCapture = [] { return PipCaptured != 0; };
  gCameraQueries.mClearPipCaptured = [] { PipCaptured = 0; };
}
