#include "render/osd/pip_render.h"

#include "core/messages.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_panel_render_2002.h"
#include "render/osd/osd_queries.h"

namespace {
// On the OSD layer: the layer walk draws a material for every pass at once, so on a low layer the
// window would sample the picture pass before this frame's picture (the lamps) is drawn into it.
constexpr int32_t kPipLayer = kOSDLayer;
}  // namespace

PIPRENDER& ThePipRender() {
  static PIPRENDER render;
  return render;
}

void PIPRENDER::Init() {
  mpTexture = EngineTextureManager::CreateRenderTexture("PIP", 1);
  mMaterial = -1;
  if (mpTexture) {
    mMaterial = EngineMaterialManager::Create(mpTexture, kPipLayer, 0);
    EngineMaterialManager::SetBlendMode(mMaterial, 1);
    EngineMaterialManager::SetZTest(mMaterial, 0);
  }
  mPlainMaterial = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), kPipLayer, 0);
  EngineMaterialManager::SetBlendMode(mPlainMaterial, 2);
  EngineMaterialManager::SetZTest(mPlainMaterial, 0);
}

// The picture pass is the view that carries the picture-in-picture source flag here.
void PIPRENDER::CaptureFrame(const ScreenPass* pass) {
  if (pass && pass->mKind == kPassPicture && mpTexture) EngineTexture::SetFromContext(mpTexture, pass->mContext, false);
  PipCaptured = 1;
}

void PIPRENDER::DrawFrameStrip(float x0, float y0, float x1, float y1, uint32_t colour) {
  OSDSubmitRect(mPlainMaterial, x0, y0, x1, y1, 0, 0, 0, 0, colour);
}

void PIPRENDER::Draw(int32_t renderFlags) {
  if (!(renderFlags & kRenderFlagPip)) return;
  int32_t w = 0, h = 0;
  float top = 0.0f;
  GetOSDPipPlacement(&w, &h, &top);
  const SceneContext& c = Scene::State().mContexts[Scene::State().mCurrent];
  const auto W = static_cast<float>(c.mWidth), H = static_cast<float>(c.mHeight);
  const float left = (W - static_cast<float>(w)) / 2.0f, right = left + static_cast<float>(w);
  const float y0 = (renderFlags & kRenderFlagPipTop) ? H * top : (H - static_cast<float>(h)) / 2.0f;
  const float y1 = y0 + static_cast<float>(h);
  if (mMaterial >= 0) OSDSubmitRect(mMaterial, left, y0, right, y1, 0, 0, 4096, 4096, 0x80808080u);
  DrawFrameStrip(left - 1.0f, y0 - 2.0f, right + 1.0f, y0, kPipFrameColour);
  DrawFrameStrip(left - 1.0f, y1, right + 1.0f, y1 + 2.0f, kPipFrameColour);
  DrawFrameStrip(left - 1.0f, y0, left, y1, kPipFrameColour);
  DrawFrameStrip(right, y0, right + 1.0f, y1, kPipFrameColour);
}

PITBOARDRENDER& ThePitBoardRender() {
  static PITBOARDRENDER render;
  return render;
}
void PITBOARDRENDER::Init() { gpMessageChains->ChainHandler(PIT_BOARD_UPDATE, &mHandler); }
void PITBOARDRENDER::Clean() { gpMessageChains->UnchainHandler(PIT_BOARD_UPDATE, &mHandler); }
