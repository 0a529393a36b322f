#include "frontend/fe_draw.h"

namespace {
FERenderBackend* gpBackend = nullptr;
}

void SetFERenderBackend(FERenderBackend* backend) { gpBackend = backend; }
FERenderBackend* GetFERenderBackend() { return gpBackend; }

FEQuad MakeSpriteQuad(const FETexture* texture, float x, float y, float w, float h, uint32_t colour, int32_t layer,
                      int32_t depth) {
  FEQuad q;
  q.mpTexture = texture;
  const float tw = texture ? static_cast<float>(texture->mWidth) : 0.0f;
  const float th = texture ? static_cast<float>(texture->mHeight) : 0.0f;
  const float xs[4] = {x, x + w, x + w, x};
  const float ys[4] = {y, y, y + h, y + h};
  const float us[4] = {0.0f, tw, tw, 0.0f};
  const float vs[4] = {0.0f, 0.0f, th, th};
  for (int i = 0; i < 4; ++i) {
    q.mX[i] = xs[i];
    q.mY[i] = ys[i];
    q.mU[i] = us[i];
    q.mV[i] = vs[i];
  }
  q.mColour = colour;
  q.mLayer = layer;
  q.mDepth = depth;
  return q;
}
