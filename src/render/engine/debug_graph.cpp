/*
 * Plots frame timings and display list use as coloured dots in an 8-bit image and shows that image
 * as one sprite with a caption. Init sets up the message handlers, font, image, palette and
 * material that Draw relies on. While not frozen, each Draw fills one column and moves on,
 * wrapping at the right edge. Update turns the flags of the two pause handlers into the frozen
 * state, so it has to run before a pause shows in Draw. After Clean, Draw does nothing until Init
 * has built the image again.
 */
#include "render/engine/debug_graph.h"

#include <cstring>
#include <new>

#include "core/heap.h"
#include "core/messages.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

constexpr u32 kLevels[4] = {0, 85, 170, 255};
constexpr const char* kCaption = "RENDER";
// The graph's place on the 512 x 512 screen.
constexpr f32 kLeft = 360.0f, kTop = 32.0f;
const char* const kDebugFontPath = "locale\\font\\western\\COURIER10.sfn";

// Sample colours: the three module groups, their total, the draw time and the list use.
constexpr u32 kSampleColours[6] = {DebugGraphColour(3, 0, 0, 2), DebugGraphColour(0, 3, 0, 2),
                                   DebugGraphColour(0, 0, 3, 2), DebugGraphColour(3, 3, 3, 2),
                                   DebugGraphColour(3, 3, 0, 2), DebugGraphColour(0, 3, 3, 2)};

// Swaps bits 3 and 4 of a palette index, the order in which the GS stores a 256-entry palette: 8
// goes to 16, 16 to 8, while 0 to 7 and 24 to 31 stay put.
u32 StorageIndex(u32 i) { return (i & ~0x18u) | (i & 0x08) << 1 | (i & 0x10) >> 1; }

// Raw aligned storage, so the FONT constructor runs in Init and not during static initialisation.
alignas(FONT) unsigned char gFontRoom[sizeof(FONT)];

}  // namespace

RenderDebugGraph& TheRenderDebugGraph() {
  static RenderDebugGraph graph;
  return graph;
}

void RenderDebugGraph::Init(const char*) {
  // The chains are given the addresses of member handlers, so mChained keeps each from being added
  // twice and tells Clean whether to remove them.
  if (gpMessageChains && !mChained) {
    gpMessageChains->ChainHandler(GAME_PAUSED, &mPauseHandler);
    gpMessageChains->ChainHandler(GAME_UNPAUSED, &mUnPauseHandler);
    mChained = true;
  }
  if (!mpFont) mpFont = new (gFontRoom) FONT();
  if (!mpFont->mLoaded) FONT::Load(mpFont, kDebugFontPath, 0, kDebugGraphLayer);
  f32 x = 0, y = 0;
  FONT::GetTextExtent(mpFont, kCaption, &x, &y, &mCaptionWidth, &mCaptionHeight);
  CHeap* heap = EngineTextureManager::Heap();
  const u32 bytes = kDebugGraphSize * kDebugGraphSize + 256 * 4;
  // Pixels and palette share one block, pixels first. If the heap has no room, no image is made
  // and Draw returns at its first test.
  if (heap && heap->LargestFreeBlock() > bytes + 64) {
    auto* block = static_cast<u8*>(heap->Alloc(bytes));
    mpImage = block;
    mpPalette = reinterpret_cast<u32*>(block + kDebugGraphSize * kDebugGraphSize);
    for (u32 i = 0; i < 256; ++i) {
      // An index packs two bits per channel, red lowest and alpha highest. 0x8C gives green 255
      // and alpha 170, and is stored at 0x94. Index 0 is all zero, which is why clearing the image
      // to 0 empties it.
      const u32 r = kLevels[i & 3], g = kLevels[(i >> 2) & 3], b = kLevels[(i >> 4) & 3], a = kLevels[(i >> 6) & 3];
      mpPalette[StorageIndex(i)] = r | g << 8 | b << 16 | a << 24;
    }
    mpTexture =
        EngineTextureManager::CreateFromPixels("RenderDebugGraph", kDebugGraphSize, kDebugGraphSize, mpImage, mpPalette,
                                               tex_psm::k8, tex_flag::kInPlace | tex_flag::kHalvePaletteAlpha);
    mMaterial = EngineMaterialManager::Create(mpTexture, kDebugGraphLayer, 0);
    EngineMaterialManager::SetFilter(mMaterial, 0);
    EngineMaterialManager::SetAlphaTest(mMaterial, 0);
    EngineMaterialManager::SetBlendMode(mMaterial, 2);
    EngineMaterialManager::SetWrap(mMaterial, 0);
    EngineMaterialManager::SetZTestMethod(mMaterial, 2);
    EngineMaterialManager::SetUVCoords(mMaterial, 1);
  }
  Reinit();
}

void RenderDebugGraph::Reinit() {
  if (mpImage) std::memset(mpImage, 0, kDebugGraphSize * kDebugGraphSize);
  mSample = 0;
  mPaused = mFrozen = 0;
  mPauseHandler.mFlag = mUnPauseHandler.mFlag = 0;
}

void RenderDebugGraph::Update() {
  if (mPauseHandler.mFlag) {
    mPauseHandler.mFlag = 0;
    mPaused = mFrozen = 1;
  }
  // Tested after the pause flag, so when both arrived since the last Update the graph ends up
  // running.
  if (mUnPauseHandler.mFlag) {
    mUnPauseHandler.mFlag = 0;
    mPaused = mFrozen = 0;
  }
}

void RenderDebugGraph::Draw() {
  if (!mpImage || mMaterial < 0) return;
  if (!mFrozen) {
    const SceneState& s = Scene::State();
    const f32 total = mModuleTimes[0] + mModuleTimes[1] + mModuleTimes[2];
    const f32 values[6] = {mModuleTimes[0] / kDebugGraphModuleScale,
                           mModuleTimes[1] / kDebugGraphModuleScale,
                           mModuleTimes[2] / kDebugGraphModuleScale,
                           total / kDebugGraphModuleScale,
                           static_cast<f32>(s.mDrawTime) / kDebugGraphDrawScale,
                           s.mListSize ? static_cast<f32>(s.mLastListBytes) / static_cast<f32>(s.mListSize) : 0.0f};
    const s32 column = mSample % kDebugGraphSize;
    // After the first wrap this column still holds the dots of an older sample.
    for (s32 y = 0; y < kDebugGraphSize; ++y) mpImage[y * kDebugGraphSize + column] = 0;
    for (int i = 0; i < 6; ++i) {
      f32 v = values[i];
      // Written as a negated test so that a NaN also becomes 0 before the cast to a row.
      if (!(v >= 0.0f)) v = 0.0f;
      if (v > 1.0f) v = 1.0f;
      // Row 0 is the top: 1.0 lands there and 0.0 on the bottom row. Where values share a row, the
      // later one overwrites the earlier.
      const s32 row = kDebugGraphSize - 1 - static_cast<s32>(v * (kDebugGraphSize - 1));
      mpImage[row * kDebugGraphSize + column] = static_cast<u8>(kSampleColours[i]);
    }
    ++mSample;
  }
  // Submitted while frozen too, so the last samples stay on screen during a pause.
  Scene::SubmitSprite(mMaterial, kLeft, kTop, kLeft + kDebugGraphSize, kTop + kDebugGraphSize, 0, 0, kDebugGraphSize,
                      kDebugGraphSize, 0, 0x80808080u);
  FONT::DrawTextColoured(mpFont, kLeft, kTop + kDebugGraphSize + 2, 0x80808080u, kCaption, -1);
}

void RenderDebugGraph::Clean() {
  if (gpMessageChains && mChained) {
    gpMessageChains->UnchainHandler(GAME_PAUSED, &mPauseHandler);
    gpMessageChains->UnchainHandler(GAME_UNPAUSED, &mUnPauseHandler);
    mChained = false;
  }
  if (mpFont) FONT::Destroy(mpFont, 0);
  mpImage = nullptr;
  mpPalette = nullptr;
  mpTexture = nullptr;
  mMaterial = -1;
}
