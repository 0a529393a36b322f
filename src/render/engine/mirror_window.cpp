#include "render/engine/mirror_window.h"

#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"

MirrorWindowLayout gMirrorWindowLayout;

namespace {

constexpr f32 kMirrorTexelsU = 128.0f, kMirrorTexelsV = 64.0f;
// The window's materials sit on the render system's mirror-window layer: the layer walk draws a
// material for every pass at once, so on layer 0 the window would sample the mirror pass before
// this frame's mirror picture is drawn (just after its clear).
constexpr s32 kMirrorWindowLayer = 46;

s16 WindowMaterial(EngineTexture* texture, s32 blend) {
  const s16 m = EngineMaterialManager::Create(texture, kMirrorWindowLayer, 0);
  EngineMaterialManager::SetBlendMode(m, static_cast<u32>(blend));
  EngineMaterialManager::SetZTest(m, 0);
  if (!texture) EngineMaterialManager::SetTextured(m, 0);
  // The window's quads carry texel coordinates.
  EngineMaterialManager::SetUVCoords(m, 1);
  return m;
}

}  // namespace

void MirrorWindow::Init() {
  mpTexture = EngineTextureManager::CreateRenderTexture("MPIP", 1);
  mPictureMaterial = WindowMaterial(mpTexture, 1);
  mFrameMaterial = WindowMaterial(nullptr, 2);
}

void MirrorWindow::PassStep(const ScreenPass* pass) {
  if (pass && pass->mKind == kPassSingleMirror && mpTexture)
    EngineTexture::SetFromContext(mpTexture, pass->mContext, false);
}

void MirrorWindow::Rectangle(const ScreenPassList* list, s32 targetWidth, s32 targetHeight, f32 out[4]) {
  const MirrorWindowLayout& l = gMirrorWindowLayout;
  const f32 left = (static_cast<f32>(targetWidth) - l.mWidth) / 2.0f;
  const f32 top = (list && (list->mKinds & kPassFullScreen)) ? static_cast<f32>(targetHeight) * l.mTopFactor
                                                             : (static_cast<f32>(targetHeight) - l.mHeight) / 2.0f;
  out[0] = left;
  out[1] = top;
  out[2] = left + l.mWidth;
  out[3] = top + l.mHeight;
}

void MirrorWindow::Draw(const ScreenPassList* list) {
  if (!gMirrorWindowLayout.mShown || !list) return;
  const SceneState& s = Scene::State();
  const SceneContext& main = s.mContexts[list->mMainContext];
  f32 r[4];
  Rectangle(list, main.mWidth, main.mHeight, r);
  const f32 left = r[0], top = r[1], right = r[2], bottom = r[3];
  // The mirror's picture is shown left-right reversed: u runs from the right edge of the texture.
  Scene::QuadVertex picture[4];
  const f32 xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
  const f32 us[4] = {kMirrorTexelsU, 0, 0, kMirrorTexelsU}, vs[4] = {0, 0, kMirrorTexelsV, kMirrorTexelsV};
  for (int i = 0; i < 4; ++i) picture[i] = {xs[i], ys[i], us[i], vs[i], 0, 0x80808080u};
  Scene::SubmitQuad(mPictureMaterial, picture);
  const f32 strips[4][4] = {{left - 1, top - 2, right + 1, top},
                            {left - 1, bottom, right + 1, bottom + 2},
                            {left - 1, top - 2, left, bottom + 2},
                            {right, top - 2, right + 1, bottom + 2}};
  for (const auto& q : strips)
    Scene::SubmitSprite(mFrameMaterial, q[0], q[1], q[2], q[3], 0, 0, 0, 0, 0, kMirrorFrameColour);
}

MirrorWindow& TheMirrorWindow() {
  static MirrorWindow window;
  return window;
}
