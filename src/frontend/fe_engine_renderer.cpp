#include "frontend/fe_engine_renderer.h"

#include "frontend/fe_draw.h"
#include "frontend/fe_movie_controller.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

constexpr uint32_t kFETextureLoadFlags = 0xC0000;
constexpr uint32_t kFEBlendMode = 2;
constexpr uint32_t kFEAlphaTestMethod = 6;
constexpr uint32_t kFEZTestMethod = 2;
constexpr int32_t kFELayerCount = 64;
constexpr uint32_t kFEZTestAlways = 1;
// Keeps the frontend's text materials apart from the engine font's own.
constexpr int32_t kFEGlyphMaterialValue = 1;

int32_t ClampLayer(int32_t layer) { return layer < 0 ? 0 : (layer >= kFELayerCount ? kFELayerCount - 1 : layer); }

// Text: the font's picture on the text's layer, in texel coordinates, drawn whatever lies under it
// (the hint labels sit on the bottom bar).
int16_t GlyphMaterial(const FETexture* font, int32_t layer) {
  const int16_t m = EngineMaterialManager::Create(font->mpTexture, ClampLayer(layer), kFEGlyphMaterialValue);
  if (m < 0) return m;
  EngineMaterialManager::SetBlendMode(m, kFEBlendMode);
  EngineMaterialManager::SetAlphaTest(m, 1);
  EngineMaterialManager::SetZTestMethod(m, kFEZTestAlways);
  EngineMaterialManager::SetUVCoords(m, 1);
  return m;
}

class EngineRenderer final : public FERenderBackend {
 public:
  bool LoadTexture(const char* name, int32_t layer, FETexture* out) override {
    if (!out) return false;
    // No name: the movie controller's picture in rows, 16-bit; the texture stays on that buffer
    // (in place), so each frame shows the picture the controller last put there.
    EngineTexture* texture = nullptr;
    if (name) {
      texture = EngineTextureManager::Load(name, kFETextureLoadFlags);
    } else if (gFEMovieController.mpTexturePixels) {
      texture = EngineTextureManager::CreateFromPixels("FEMovie", kFEMoviePictureSize, kFEMoviePictureSize,
                                                       gFEMovieController.mpTexturePixels, nullptr, tex_psm::k16,
                                                       tex_flag::kInPlace | tex_flag::kBands16);
    }
    if (!texture || texture == EngineTextureManager::NullTexture()) return false;
    const int16_t m = EngineMaterialManager::Create(texture, ClampLayer(layer), 0);
    if (m < 0) return false;
    EngineMaterialManager::SetBlendMode(m, kFEBlendMode);
    EngineMaterialManager::SetAlphaTest(m, 1);
    EngineMaterialManager::SetAlphaTestMethod(m, kFEAlphaTestMethod);
    EngineMaterialManager::SetAlphaRef(m, 0);
    EngineMaterialManager::SetZTest(m, 1);
    EngineMaterialManager::SetZTestMethod(m, kFEZTestMethod);
    EngineMaterialManager::SetZWrite(m, 1);
    EngineMaterialManager::SetUVCoords(m, 1);
    out->mMaterial = m;
    out->mpTexture = texture;
    out->mWidth = static_cast<int32_t>(texture->mWidth);
    out->mHeight = static_cast<int32_t>(texture->mHeight);
    return true;
  }

  void UseRootTextureFolder() override { EngineTextureManager::SetFolder(""); }

  // Textures and materials live in RenderHeap and go with the render state's clean.
  void ReleaseTexture(FETexture*) override {}

  void DrawQuad(const FEQuad& quad) override {
    const FETexture* t = quad.mpTexture;
    if (!t || t->mMaterial < 0) return;
    const int16_t material = quad.mGlyph ? GlyphMaterial(t, quad.mLayer) : t->mMaterial;
    if (material < 0) return;
    Scene::QuadVertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].x = quad.mX[i];
      v[i].y = quad.mY[i];
      v[i].u = quad.mU[i];
      v[i].v = quad.mV[i];
      v[i].z = static_cast<uint32_t>(quad.mDepth);
      v[i].colour = quad.mColour;
    }
    Scene::SubmitQuad(material, v);
  }
};

EngineRenderer gEngineRenderer;

}  // namespace

void InstallFEEngineRenderer() { SetFERenderBackend(&gEngineRenderer); }
