/*
 * Holds the one installed render backend and builds axis-aligned quads for it. The backend pointer
 * is stored as given and is not owned here, so it must outlive its use or be replaced with null.
 */
#include "frontend/fe_draw.h"

namespace {
FERenderBackend* gpBackend = nullptr;
}

void SetFERenderBackend(FERenderBackend* backend) { gpBackend = backend; }
FERenderBackend* GetFERenderBackend() { return gpBackend; }

void SetQuadCorners(FEQuad* quad, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    quad->mX[i] = xs[i];
    quad->mY[i] = ys[i];
    quad->mU[i] = us[i];
    quad->mV[i] = vs[i];
  }
}

FEQuad MakeSpriteQuad(const FETexture* texture, float x, float y, float w, float h, uint32_t colour, int32_t layer,
                      int32_t depth) {
  FEQuad q;
  q.mpTexture = texture;
  // Without a texture the texel corners are all 0, while position, colour and layer are still
  // filled in.
  const float tw = texture ? static_cast<float>(texture->mWidth) : 0.0f;
  const float th = texture ? static_cast<float>(texture->mHeight) : 0.0f;
  SetQuadCorners(&q, x, y, x + w, y + h, 0.0f, 0.0f, tw, th);
  q.mColour = colour;
  q.mLayer = layer;
  q.mDepth = depth;
  return q;
}
