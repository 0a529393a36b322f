#include "tools/mkdisc/render/flare_textures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "render/scene/flare_render.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

// The sun's core is white; the glow and the ghosts are faint, since they add to the sky.
constexpr f32 kFlareBrightness[kFlareElements] = {1.0f, 0.1f, 0.5f, 0.4f};

// The alpha of one element at radius r (0 centre, 1 the picture's edge) and angle a.
f32 Shape(int element, f32 r, f32 a) {
  switch (element) {
    case 0:  // a bright core, then a halo falling to nothing at the edge
      return r < 0.12f ? 1.0f : std::max(0.0f, 0.55f * std::pow(1.0f - r, 2.0f));
    case 1:  // a broad glow
      return std::max(0.0f, std::pow(1.0f - r, 1.5f));
    case 2:  // a thin ring
      return std::max(0.0f, 1.0f - std::fabs(r - 0.8f) / 0.1f) * 0.8f;
    default: {  // a hexagon, brighter at its rim
      const f32 sector = std::fmod(a + 3.14159265f, 3.14159265f / 3.0f) - 3.14159265f / 6.0f;
      const f32 edge = 0.85f * std::cos(3.14159265f / 6.0f) / std::cos(sector);
      return r < edge ? 0.35f + 0.4f * r / edge : 0.0f;
    }
  }
}

}  // namespace

Bytes MakeFlareTexture(int element) {
  constexpr u32 n = kFlareTextureSize;
  Bytes rgba(n * n * 4, 0);
  for (u32 y = 0; y < n; ++y)
    for (u32 x = 0; x < n; ++x) {
      const f32 dx = (static_cast<f32>(x) + 0.5f) / (n / 2.0f) - 1.0f,
                dy = (static_cast<f32>(y) + 0.5f) / (n / 2.0f) - 1.0f;
      const f32 r = std::sqrt(dx * dx + dy * dy);
      const f32 alpha = r >= 1.0f ? 0.0f : Shape(element, r, std::atan2(dy, dx));
      // Added to the frame by its alpha or by the frame's own: the colour carries the shape too.
      const u8 level = static_cast<u8>(std::min(255.0f, alpha * kFlareBrightness[element] * 255.0f));
      u8* p = &rgba[(y * n + x) * 4];
      p[0] = p[1] = p[2] = level;
      p[3] = static_cast<u8>(std::min(255.0f, alpha * 255.0f));
    }
  return rgba;
}

void WriteFlareTextures(DiscTree& tree) {
  for (int i = 0; i < kFlareElements; ++i)
    tree.AddFile(std::string(kFlareFolder) + kFlareTextures[i] + ".ssh",
                 WriteShape({MakeImage32(kFlareTextureSize, kFlareTextureSize, MakeFlareTexture(i))}));
}

}  // namespace mkdisc
