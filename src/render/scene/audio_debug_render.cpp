/*
 * Turns a strip of world points into a one-colour vertex packet and submits it under the pass's
 * world-to-screen state; the material comes from a separate creation call and is handed back in
 * for each draw.
 */
#include "render/scene/audio_debug_render.h"

#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/scene/pass_state.h"

namespace {
constexpr u32 kAudioDebugVuOptions = 0x1FC20;
}

s16 CreateAudioDebugRenderMaterial() {
  const s16 m = EngineMaterialManager::Create(nullptr, kAudioDebugLayer, 0);
  EngineMaterialManager::SetTextured(m, 0);
  return m;
}

void DrawAudioDebugStrip(ScreenPass* pass, s16 material, const f32 (*points)[3], s32 count, u32 rgba) {
  // Fewer than three points make no triangle, and the upper limit keeps the loop inside the fixed
  // array v.
  if (!pass || !points || count < 3 || count > kAudioDebugMostVertices) return;
  const void* state = SceneStateBlock(pass->mWorldToScreen);
  if (!state) return;
  PrimVertex v[kAudioDebugMostVertices] = {};
  for (s32 i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) v[i].pos.f[k] = points[i][k];
    v[i].pos.f[3] = 1.0f;
    v[i].colour = rgba;
  }
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
  PrimitivePacket::AddStrip(&p, static_cast<u32>(count), v);
  Scene::SubmitWithState(material, PrimitivePacket::End(&p), state, kAudioDebugVuOptions);
}
