// The per-frame VRAM area: everything above the display buffers, handed out again every frame,
// first whole blocks for the passes' frame and Z buffers, then two halves for the textures.
//
// Budget of a one-player race (pages of 8 KB; the GS has 512):
//                    display  display Z  main pass 512x512 (+Z)  mirror  PIP  wet  shadow (shares)
//   PAL  512x512       128       128            256                 8      8    4        0
//   NTSC 512x448       112       112            256                 8      8    4        0
// With the display mode's Z buffer kept out of the area, PAL needs 532 pages before any texture:
// it cannot fit, and NTSC would leave 12 pages (96 KB) for textures and the focus blur's 1024-block
// work buffer. The display mode's Z buffer serves only the immediate operations (splash, loading
// screen, clears), which never run while a list draws, and nothing of it survives a frame; so the
// area starts right after the display buffers and overlays it. That leaves PAL 108 pages (two
// halves of 1728 blocks) and NTSC 124 pages (two halves of 1984 blocks) for textures.
#include "render/engine/gs_setup.h"
#include "render/engine/scene.h"

namespace {
SceneVramArea gArea;

void Split(SceneVramArea& a) {
  const u32 half = a.mSize / 2u;
  a.mHalves[0] = {a.mBase, half, 0};
  a.mHalves[1] = {static_cast<u32>(a.mBase + half), half, 0};
  a.mCurrentHalf = 0;
  a.mUseCounter = 0;
}
}  // namespace

SceneVramArea& SceneVram() { return gArea; }

u32 SceneFirstFreeBlock() {
  const GsVideoState& v = GsVideo();
  const s32 buffers = v.bufferCount < 1 ? 1 : v.bufferCount;
  return static_cast<u32>(v.framePages * buffers) * 32u;
}

s32 Scene::SetVramArea(u32 base, u32 size) {
  SceneVramArea& a = gArea;
  if (a.mSet) return 0;
  a.mBase = static_cast<u16>(base);
  a.mSize = static_cast<u16>(size > 0xFFFF ? 0xFFFF : size);
  Split(a);
  a.mSet = 1;
  return 0;
}

u32 Scene::TakeVramBlocks(u32 count) {
  SceneVramArea& a = gArea;
  const u32 old = a.mBase;
  // Taking more than the area holds leaves an empty area rather than wrapping the size.
  const u32 take = count > a.mSize ? a.mSize : count;
  a.mBase = static_cast<u16>(a.mBase + take);
  a.mSize = static_cast<u16>(a.mSize - take);
  Split(a);
  return old;
}

s32 Scene::ClearVramAreaFlag() {
  if (gArea.mSet) gArea.mSet = 0;
  return 0;
}

bool ScenePlaceTexture(SceneTexturePlacement& t, bool freshHalf) {
  SceneVramArea& a = gArea;
  u32 total = t.pageAligned ? 32u : 0u;
  bool any = false;
  for (u32 i = 0; i < t.count && i < SceneTexturePlacement::kMaxRecords; ++i)
    if (t.marked[i]) {
      total += t.blocks[i];
      any = true;
    }
  if (!any) return false;
  bool switched = false;
  SceneVramHalf* h = &a.mHalves[a.mCurrentHalf];
  if (h->mSize - (h->mUsed < h->mSize ? h->mUsed : h->mSize) < total || freshHalf) {
    a.mCurrentHalf ^= 1u;
    h = &a.mHalves[a.mCurrentHalf];
    h->mUsed = 0;
    if (a.mBlurReserved) a.mHalves[0].mUsed = a.mBlurBlocks;
    switched = true;
  }
  if (t.pageAligned) {
    const u32 at = h->mBase + h->mUsed;
    const u32 raised = ((at + 31) & ~31u) - h->mBase;
    if (raised <= h->mSize) h->mUsed = raised;
  }
  for (u32 i = 0; i < t.count && i < SceneTexturePlacement::kMaxRecords; ++i) {
    if (!t.marked[i]) continue;
    t.marked[i] = false;
    if (h->mUsed + t.blocks[i] > h->mSize) {
      t.address[i] = -1;
      continue;
    }
    t.address[i] = static_cast<s32>(h->mBase + h->mUsed);
    h->mUsed += t.blocks[i];
  }
  return switched;
}
