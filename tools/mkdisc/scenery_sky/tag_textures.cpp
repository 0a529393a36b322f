/*
 * Draws the small 32-bit glow tag and decal pictures pixel by pixel and adds them to the disc tree
 * as shape files. WriteTagAndDecalTextures drives the work: one index picks both the file name and
 * the drawing in MakeGlowTag or MakeDecal, so the name tables and the drawing code must keep the
 * same order. Both drawing functions store pixels through Put, which takes colours with red in the
 * low byte.
 */
#include "tools/mkdisc/scenery_sky/tag_textures.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "render/scene/glow_tag_render.h"
#include "tools/mkdisc/render/font_writer.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

constexpr u32 kTagColours[kGlowTagCount] = {0x2020F0, 0xF05020, 0x20D040, 0x10D0F0, 0xF0F0F0};
const char* const kTagLabels[kGlowTagCount] = {"1", "2", "3", "4", "TM"};
const char* const kDecalNames[3] = {"StartLine", "FinishLine", "PitLine"};

void Put(Bytes& rgba, u32 width, u32 x, u32 y, u32 colour, u8 alpha) {
  u8* p = &rgba[(y * width + x) * 4];
  p[0] = static_cast<u8>(colour);
  p[1] = static_cast<u8>(colour >> 8);
  p[2] = static_cast<u8>(colour >> 16);
  p[3] = alpha;
}

}  // namespace

u32 GlowTagColour(int tag) { return kTagColours[tag % kGlowTagCount]; }

Bytes MakeGlowTag(int tag) {
  constexpr u32 n = kGlowTagSize;
  Bytes rgba(n * n * 4, 0);
  const u32 colour = GlowTagColour(tag);
  for (u32 y = 0; y < n; ++y)
    for (u32 x = 0; x < n; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - n / 2.0f, dy = static_cast<float>(y) + 0.5f - n / 2.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      // The band from radius 12 to 15 is opaque, and the disc inside it is see-through at alpha
      // 96.
      if (r < 15.0f) Put(rgba, n, x, y, colour, r > 12.0f ? 255 : 96);
    }
  std::string error;
  const std::string label = kTagLabels[tag % kGlowTagCount];
  const bool pair = label.size() > 1;
  // The text is pure white because the loop below finds its pixels by that colour. The lightest
  // tag colour is 0xF0F0F0, so a ring pixel never matches.
  DrawTextRgba(rgba, n, n, pair ? 6 : 11, pair ? 9 : 7, label, kSansBoldFontPath, pair ? 12 : 16, 255, 255, 255, error);
  // The label's pixels are opaque where the font drew them.
  for (u32 i = 0; i < n * n; ++i)
    if (rgba[i * 4] == 255 && rgba[i * 4 + 1] == 255 && rgba[i * 4 + 2] == 255) rgba[i * 4 + 3] = 255;
  return rgba;
}

Bytes MakeDecal(int decal) {
  Bytes rgba(kDecalWidth * kDecalHeight * 4, 0);
  for (u32 y = 0; y < kDecalHeight; ++y)
    for (u32 x = 0; x < kDecalWidth; ++x) {
      u32 colour = 0xF0F0F0;
      // Squares are 8 pixels wide: (0, 0) sums to 0 and is dark, (8, 0) sums to 1 and is light.
      if (decal == 1) colour = ((x / 8 + y / 8) & 1) ? 0xF0F0F0 : 0x101010;  // chequered
      if (decal == 2) colour = (x / 8) & 1 ? 0x10D0F0 : 0xF0F0F0;            // the pit line's stripes
      Put(rgba, kDecalWidth, x, y, colour, 255);
    }
  return rgba;
}

void WriteTagAndDecalTextures(DiscTree& tree) {
  for (int i = 0; i < kGlowTagCount; ++i)
    tree.AddFile(std::string("gfx/glowtag/") + kGlowTagTextures[i] + ".ssh",
                 WriteShape({MakeImage32(kGlowTagSize, kGlowTagSize, MakeGlowTag(i))}));
  for (int i = 0; i < 3; ++i)
    tree.AddFile(std::string("gfx/decals/") + kDecalNames[i] + ".ssh",
                 WriteShape({MakeImage32(kDecalWidth, kDecalHeight, MakeDecal(i))}));
}

}  // namespace mkdisc
