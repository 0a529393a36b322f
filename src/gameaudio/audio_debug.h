// The audio debug overlay: while AudioDebugSwitch is on, the render side's hook asks the audio
// module to draw, and the emitters draw their zones with three primitives in one shared
// material, half transparent. The primitives turn their shapes into quads and strips and hand
// them to a sink that the render side installs; without one nothing is drawn.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"

namespace GameAudio {

struct AudioDebugVertex {
  f32 mPosition[3];
};
// Receives one primitive: a quad (four corners) or a strip, with the colour already at half
// intensity and alpha 64.
struct AudioDebugSink {
  void (*mQuad)(void* context, const AudioDebugVertex* corners, u32 rgba) = nullptr;
  void (*mStrip)(void* context, const AudioDebugVertex* vertices, s32 count, u32 rgba) = nullptr;
  QZ_LINK_ENTRIES(mQuad, mStrip)
};
extern AudioDebugSink gAudioDebugSink;

// Render start-up: the material the primitives are drawn with (kept by its number).
void CreateAudioDebugMaterial(u16 (*create)());
u16 AudioDebugMaterial();
// The render side's hook: with the switch on, keeps the context and draws every emitter.
void AudioDebugHook(void* context);

void DrawThickLine(const f32* a, const f32* b, u32 colour);
void DrawCircle(const f32* centre, u32 colour, f32 radius);
void DrawDisc(const f32* centre, u32 colour, f32 radius);

// A 0xRRGGBB colour at half intensity with alpha 64, as the primitives draw it.
u32 DebugColour(u32 rgb);

}  // namespace GameAudio
