// Where the frontend's pictures come from and where its sprites go.
//
// The element system and the text layout draw immediately, inside the frontend's frame step,
// as textured quads handed to the installed backend; textures are loaded through it too. With
// no backend installed nothing is drawn and no texture loads (an image then has no picture).
#pragma once

#include <cstdint>

struct EngineTexture;

// A picture as the frontend holds it (from FEAlloc).
struct FETexture {
  int16_t mMaterial = -1;  // the engine's material for the element's layer
  EngineTexture* mpTexture = nullptr;
  int32_t mWidth = 0, mHeight = 0;  // texels
  int32_t mMovie = 0;               // 1: the movie controller's picture
};

// One textured quad: corners in order top-left, top-right, bottom-right, bottom-left.
struct FEQuad {
  const FETexture* mpTexture = nullptr;
  float mX[4] = {}, mY[4] = {};
  float mU[4] = {}, mV[4] = {};  // texels
  uint32_t mColour = 0;          // 24-bit colour with the alpha (0-128) in the top byte
  int32_t mLayer = 0;
  int32_t mDepth = 0;
  uint16_t mGlyph = 0;   // the character code of a text glyph, 0 for pictures
  bool mShadow = false;  // the glyph's drop shadow
};

class FERenderBackend {
 public:
  // Loads a named picture (no name: the movie picture) for a layer; false when it does not load.
  virtual bool LoadTexture(const char* name, int32_t layer, FETexture* out) = 0;
  virtual void ReleaseTexture(FETexture* texture) = 0;
  virtual void DrawQuad(const FEQuad& quad) = 0;
  // A text run starts (the recording of texts in tests keys on it).
  virtual void BeginTextRun() {}
  // Picture names are taken from the disc's root folder from now on.
  virtual void UseRootTextureFolder() {}

 protected:
  ~FERenderBackend() = default;
};

void SetFERenderBackend(FERenderBackend* backend);
FERenderBackend* GetFERenderBackend();

// Fills an axis-aligned quad's corners (in FEQuad's order) from its screen and texel rectangles.
void SetQuadCorners(FEQuad* quad, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);

// An axis-aligned quad of the whole texture (or of the texel rectangle given).
FEQuad MakeSpriteQuad(const FETexture* texture, float x, float y, float w, float h, uint32_t colour, int32_t layer,
                      int32_t depth);
