// Scene::ScreenDump: the displayed frame buffer as a 24-bit TGA file.
#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "render/engine/gs_setup.h"
#include "render/engine/scene.h"

bool gSceneDepthDump = false;
f32 gSceneDepthTerms[2] = {0.0f, 0.0f};

namespace {

// A Z value as a grey level: back to the depth the vector unit wrote (the mantissa of a number in
// [2, 4) that is 3 + z / w), through the projection's two terms to a linear depth, scaled by the
// depth offset, clamped and inverted, so near is light.
u8 DepthGrey(u32 z) {
  const f32 ndc = static_cast<f32>(z & 0x7FFFFF) / static_cast<f32>(1u << 23) * 2.0f - 1.0f;
  const f32 denominator = ndc - gSceneDepthTerms[0];
  f32 linear = denominator != 0.0f ? gSceneDepthTerms[1] / denominator : 0.0f;
  f32 value = linear * kSceneDepthOffset * 255.0f;
  if (!(value >= 0.0f)) value = 0.0f;
  if (value > 255.0f) value = 255.0f;
  return static_cast<u8>(255 - static_cast<u32>(value));
}

}  // namespace

s32 Scene::ScreenDump(const char* path) {
  const GsVideoState& v = GsVideo();
  const SceneContext& pass = State().mContexts[0];
  const bool depth = gSceneDepthDump && pass.mZPages > 0 && pass.mWidth > 0 && pass.mHeight > 0;
  const u32 w = depth ? static_cast<u32>(pass.mWidth) : static_cast<u32>(v.width);
  const u32 h = depth ? static_cast<u32>(pass.mHeight) : static_cast<u32>(v.height);
  const bool is16 = !depth && v.framePsm == kGsPsmct16;
  const u32 bpp = is16 ? 2 : 4;
  // The read-back buffer: the DMA writes it, so it comes from the arena (our choice of the
  // "fixed scratch area"); whole quadwords, as the transfer moves them.
  const u32 readBytes = (w * h * bpp + 15) & ~15u;
  u8* readBack = static_cast<u8*>(ee::ArenaAlloc(readBytes, 64));
  u8* converted = static_cast<u8*>(ee::ArenaAlloc(w * h * 3 + 16, 16));
  if (!readBack || !converted) {
    if (readBack) ee::ArenaFree(readBack);
    if (converted) ee::ArenaFree(converted);
    DebugPrintf("Scene::ScreenDump() failed to open %s for writing\n", path ? path : "(null)");
    return 0;
  }
  std::memset(readBack, 0, readBytes);
  std::memset(converted, 0, w * h * 3);
  for (int i = 0; i < 5; ++i) GsWaitVSync();
  dma::WaitChannel(dma::Channel::kVif1);
  dma::WaitChannel(dma::Channel::kGif);
  if (depth)
    GsReadback(readBack, static_cast<u32>(pass.mZPage) * 32u, static_cast<u32>(pass.mFrameWidthUnits) * 64u,
               static_cast<u32>(pass.mZPsm), 0, 0, static_cast<s32>(w), static_cast<s32>(h));
  else
    GsReadback(readBack, static_cast<u32>(v.bufferPage[0]) * 32u, w, static_cast<u32>(v.framePsm), 0, 0,
               static_cast<s32>(w), static_cast<s32>(h));
  FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) {
    DebugPrintf("Scene::ScreenDump() failed to open %s for writing\n", path ? path : "(null)");
    ee::ArenaFree(readBack);
    ee::ArenaFree(converted);
    return 0;
  }
  u8 header[18] = {};
  header[2] = 2;
  header[12] = static_cast<u8>(w);
  header[13] = static_cast<u8>(w >> 8);
  header[14] = static_cast<u8>(h);
  header[15] = static_cast<u8>(h >> 8);
  header[16] = 24;
  std::fwrite(header, 1, sizeof(header), f);
  u8* out = converted;
  for (u32 row = 0; row < h; ++row) {
    const u8* src = readBack + static_cast<size_t>(h - 1 - row) * w * bpp;
    for (u32 x = 0; x < w; ++x) {
      if (depth) {
        u32 z;
        std::memcpy(&z, src + x * 4, 4);
        const u8 g = DepthGrey(z);
        *out++ = g;
        *out++ = g;
        *out++ = g;
      } else if (is16) {
        const u32 p = u32(src[x * 2]) | u32(src[x * 2 + 1]) << 8;
        *out++ = static_cast<u8>(((p >> 10) & 0x1F) << 3);
        *out++ = static_cast<u8>(((p >> 5) & 0x1F) << 3);
        *out++ = static_cast<u8>((p & 0x1F) << 3);
      } else {
        *out++ = src[x * 4 + 2];
        *out++ = src[x * 4 + 1];
        *out++ = src[x * 4 + 0];
      }
    }
  }
  const size_t bytes = static_cast<size_t>(w) * h * 3;
  const bool ok = std::fwrite(converted, 1, bytes, f) == bytes;
  const bool closed = std::fclose(f) == 0;
  ee::ArenaFree(readBack);
  ee::ArenaFree(converted);
  if (!ok || !closed) {
    DebugPrintf("Scene::ScreenDump() failed to open %s for writing\n", path);
    return 0;
  }
  return 1;
}
