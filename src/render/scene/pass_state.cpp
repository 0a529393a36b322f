/*
 * Copies matrices into the display list and derives a pass's player from its kind flags and list
 * position.
 */
#include "render/scene/pass_state.h"

#include <cstring>

#include "render/engine/scene.h"
#include "render/engine/screen_render.h"

const void* SceneStateBlock(const f32 matrix[4][4]) {
  u64* block = Scene::Reserve(64);
  if (block) std::memcpy(block, matrix, 64);
  return block;
}

s32 ScenePassPlayer(const ScreenPass* pass, const ScreenPassList* list) {
  if (!pass) return -1;
  if (pass->mKind & (kPassSingleMirror | kPassTwinMirror)) return 0;
  if (!(pass->mKind & (kPassFullScreen | kPassHalfScreen | kPassQuarterScreen)) || !list) return -1;
  // The offset is the player number, so the pass must be an element of this list's array.
  const s64 index = pass - list->mPasses;
  return index >= 0 && index < kScreenPassMax ? static_cast<s32>(index) : -1;
}
