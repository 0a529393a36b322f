// The render side of the audio debug overlay: the material its shapes are drawn with and the
// packets of its quads and strips, drawn in a pass's world view. The audio module decides what
// to draw; this only puts it in the frame.
#pragma once

#include "platform/ee/types.h"

struct ScreenPass;

// On the on-screen display's layer, untextured, so that the shapes lie over the scene.
constexpr s32 kAudioDebugLayer = 54;
constexpr s32 kAudioDebugMostVertices = 72;

// Finds or creates the overlay's material (render start-up).
s16 CreateAudioDebugRenderMaterial();
// One strip of `count` world points (x, y, z each) in one colour (0xAABBGGRR) with `material`,
// in the pass's view; nothing without a pass, with no points or with more than a packet holds.
void DrawAudioDebugStrip(ScreenPass* pass, s16 material, const f32 (*points)[3], s32 count, u32 rgba);
