#include "main/app/render_links.h"

#include "ai/ai_queries.h"
#include "cameras/camera_queries.h"
#include "cameras/script_player.h"
#include "core/vector4.h"
#include "render/scene/screen_effects.h"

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
}
