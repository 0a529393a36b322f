/*
 * Makes three cloud textures from layered value noise and writes them to the disc tree. Hashed
 * lattice values are blended into noise, which a threshold band per layer turns into alpha and a
 * second step into grey. The hash depends only on its inputs, so every run gives the same clouds.
 */
#include "tools/mkdisc/scenery_sky/sky_textures.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

u32 Hash(u32 x, u32 y, u32 seed) {
  u32 h = x * 374761393u + y * 668265263u + seed * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Lattice(u32 x, u32 y, u32 seed) { return static_cast<float>(Hash(x, y, seed) & 0xFFFF) / 65536.0f; }

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

float SmoothStep(float lo, float hi, float v) {
  const float t = (v - lo) / (hi - lo);
  return t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : Smooth(t));
}

// How each layer's noise becomes cover: the threshold band and the lattice.
struct LayerLook {
  float lo, hi;
  u32 period;
  u32 seed;
};
// A lower band lets more of the noise through as cloud. In the first layer a noise of 0.65 is
// halfway from 0.56 to 0.74 and gives about half alpha.
constexpr LayerLook kLooks[3] = {{0.56f, 0.74f, 4, 11}, {0.46f, 0.68f, 4, 23}, {0.28f, 0.55f, 2, 37}};

}  // namespace

float TileableNoise(float x, float y, u32 size, u32 period, int octaves, u32 seed) {
  float sum = 0.0f, weight = 0.5f, total = 0.0f;
  for (int o = 0; o < octaves; ++o, period *= 2, weight *= 0.5f) {
    const float cell = static_cast<float>(size) / static_cast<float>(period);
    const float fx = x / cell, fy = y / cell;
    const u32 x0 = static_cast<u32>(std::floor(fx)) % period, y0 = static_cast<u32>(std::floor(fy)) % period;
    // Wrapping to column and row 0 makes the edges join. Period 4 on 128 texels gives cells of 32,
    // halved with each octave.
    const u32 x1 = (x0 + 1) % period, y1 = (y0 + 1) % period;
    const float tx = Smooth(fx - std::floor(fx)), ty = Smooth(fy - std::floor(fy));
    const u32 s = seed + static_cast<u32>(o) * 101u;
    const float top = Lattice(x0, y0, s) + (Lattice(x1, y0, s) - Lattice(x0, y0, s)) * tx;
    const float bottom = Lattice(x0, y1, s) + (Lattice(x1, y1, s) - Lattice(x0, y1, s)) * tx;
    sum += weight * (top + (bottom - top) * ty);
    total += weight;
  }
  // Dividing by the summed weights keeps the result in the lattice's range for any octave count
  // from 1 up.
  return sum / total;
}

Bytes MakeCloudLayer(int layer) {
  // Layers count from 1, so layer 1 takes the first look.
  const LayerLook& look = kLooks[(layer - 1) % 3];
  constexpr u32 n = kCloudTextureSize;
  Bytes rgba(n * n * 4);
  for (u32 y = 0; y < n; ++y)
    for (u32 x = 0; x < n; ++x) {
      const float v = TileableNoise(static_cast<float>(x), static_cast<float>(y), n, look.period, 5, look.seed);
      const float cover = SmoothStep(look.lo, look.hi, v);
      // Thicker cloud is greyer underneath.
      const float shade = 255.0f - 70.0f * SmoothStep(look.hi, 1.0f, v);
      u8* p = &rgba[(y * n + x) * 4];
      p[0] = p[1] = static_cast<u8>(shade);
      // Blue goes a fifth of the way back to 255, giving shaded cloud a cool tint: 185 becomes
      // about 199.
      p[2] = static_cast<u8>(shade + (255.0f - shade) * 0.2f);
      p[3] = static_cast<u8>(cover * 255.0f);
    }
  return rgba;
}

void WriteSkyTextures(DiscTree& tree) {
  for (int layer = 1; layer <= 3; ++layer) {
    char path[64];
    std::snprintf(path, sizeof path, "gfx/objects/cloud_layer_%d.ssh", layer);
    tree.AddFile(path, WriteShape({MakeImage32(kCloudTextureSize, kCloudTextureSize, MakeCloudLayer(layer))}));
  }
}

}  // namespace mkdisc
