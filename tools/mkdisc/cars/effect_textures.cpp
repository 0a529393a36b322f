#include "tools/mkdisc/cars/effect_textures.h"

#include <cmath>

#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

constexpr u32 kSprite = 32;  // each variant of an atlas
constexpr u32 kDebrisColumns = 16;

void Put(Bytes& rgba, u32 width, u32 x, u32 y, u32 colour, u8 alpha) {
  u8* p = &rgba[(y * width + x) * 4];
  p[0] = static_cast<u8>(colour);
  p[1] = static_cast<u8>(colour >> 8);
  p[2] = static_cast<u8>(colour >> 16);
  p[3] = alpha;
}

u32 Hash(u32 x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  return x ^ (x >> 16);
}

// A lumpy blob with a hard edge (turf, stones).
Bytes Clod(u32 size, u32 colour, u8 alpha, u32 seed) {
  Bytes rgba(size * size * 4, 0);
  const f32 c = (static_cast<f32>(size) - 1.0f) * 0.5f;
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const f32 dx = (static_cast<f32>(x) - c) / c, dy = (static_cast<f32>(y) - c) / c;
      const f32 a = std::atan2(dy, dx);
      const f32 edge = 0.7f + 0.2f * std::sin(3.0f * a + static_cast<f32>(seed)) + 0.08f * std::cos(5.0f * a);
      if (dx * dx + dy * dy > edge * edge) continue;
      const u32 shade = Hash(seed * 4096u + y * size + x) % 40u;
      u32 out = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const s32 v = static_cast<s32>((colour >> (8 * ch)) & 0xFF) - 20 + static_cast<s32>(shade);
        out |= static_cast<u32>(v < 0 ? 0 : (v > 255 ? 255 : v)) << (8 * ch);
      }
      Put(rgba, size, x, y, out, alpha);
    }
  return rgba;
}

// Thin blades across the sprite (grass).
Bytes Blades(u32 size, u32 colour, u8 alpha, u32 seed) {
  Bytes rgba(size * size * 4, 0);
  for (u32 b = 0; b < 3; ++b) {
    const u32 x0 = 6 + Hash(seed * 7 + b) % (size - 12);
    for (u32 y = 2; y < size - 2; ++y) {
      const u32 x = x0 + (y * (b + 1)) / (size / 2);
      if (x < size) Put(rgba, size, x, y, colour, alpha);
    }
  }
  return rgba;
}

// A square of the colour (the debris, the light and backfire sprites' cores).
Bytes Flat(u32 size, u32 colour, u8 alpha) {
  Bytes rgba(size * size * 4);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) Put(rgba, size, x, y, colour, alpha);
  return rgba;
}

// The debris texture: one colour column per team (and a spare grey one), 2/32 of the width each.
Bytes DebrisColumns() {
  const u32 size = 32;
  Bytes rgba(size * size * 4);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const u32 column = x / (size / kDebrisColumns);
      const u32 colour = column < 11 ? SampleTeamColour(static_cast<int>(column)) : 0x404040u;
      Put(rgba, size, x, y, colour, 0xFF);
    }
  return rgba;
}

// Rain streaks: a thin bright line down the middle, soft at its ends.
Bytes Streak(u32 size) {
  Bytes rgba(size * size * 4, 0);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = size / 2 - 1; x <= size / 2; ++x) Put(rgba, size, x, y, 0xFFFFFF, 0xC0);
  return rgba;
}

// A splash ring (frame 1 small, frame 2 wide).
Bytes Ring(u32 size, f32 radius) {
  Bytes rgba(size * size * 4, 0);
  const f32 c = (static_cast<f32>(size) - 1.0f) * 0.5f;
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const f32 d = std::hypot(static_cast<f32>(x) - c, static_cast<f32>(y) - c) / c;
      if (std::fabs(d - radius) < 0.12f) Put(rgba, size, x, y, 0xFFFFFF, 0xA0);
    }
  return rgba;
}

// The wet raceline: alpha strongest along the middle of the texture's width (the racing line).
Bytes Raceline(u32 size) {
  Bytes rgba(size * size * 4);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const f32 d = std::fabs(static_cast<f32>(x) / static_cast<f32>(size - 1) - 0.5f) * 2.0f;
      Put(rgba, size, x, y, 0xFFFFFF, static_cast<u8>(128.0f * (1.0f - 0.6f * d)));
    }
  return rgba;
}

void Add(DiscTree& tree, const std::string& path, const Bytes& rgba, u32 size) {
  tree.AddFile(path + ".ssh", WriteShape({MakeImage32(size, size, rgba)}));
}

// The tyre dirt: an 8-bit picture whose indices 1 to 3 are spots of dirt, 3 the widest spread
// and 1 the thickest patches, and 0 the clean tyre between them. The renderer gives it its palette
// each frame; the stored one is all clear.
ShapeImage DirtSpots() {
  constexpr u32 kWidth = 64, kHeight = 32;
  ShapeImage image;
  image.type = shape_type::k8Bit;
  image.width = kWidth;
  image.height = kHeight;
  Bytes px(kWidth * kHeight, 0);
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      // Two octaves of hashed lumps, smoothed over their neighbours, wrapping round the tread.
      u32 sum = 0;
      for (s32 dy = -1; dy <= 1; ++dy)
        for (s32 dx = -1; dx <= 1; ++dx) {
          const u32 cx = (x + kWidth + dx) % kWidth, cy = (y + kHeight + dy) % kHeight;
          sum += Hash(cy * kWidth + cx) % 100u + Hash(7919u + (cy / 4) * kWidth + cx / 4) % 100u;
        }
      const u32 v = sum / 18u;  // 0..99
      px[y * kWidth + x] = static_cast<u8>(v > 62 ? 1 : v > 54 ? 2 : v > 44 ? 3 : 0);
    }
  image.levels.push_back(px);
  image.palette.assign(256, 0u);
  image.paletteAcross = 16;
  image.paletteRows = 16;
  return image;
}

}  // namespace

// Tread grooves across a tyre mark: stripes along v, brightest in the middle of the strip's width.
Bytes Grooves(u32 size, u32 colour, u8 alpha) {
  Bytes rgba(size * size * 4, 0);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const bool groove = (x / 3) % 2 == 0 && x > 1 && x + 2 < size;
      Put(rgba, size, x, y, colour, groove ? alpha : static_cast<u8>(alpha / 3));
    }
  return rgba;
}

Bytes SoftPuff(u32 size, u32 colour, u8 alpha, u32 seed) {
  Bytes rgba(size * size * 4, 0);
  const f32 c = (static_cast<f32>(size) - 1.0f) * 0.5f;
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const f32 dx = (static_cast<f32>(x) - c) / c, dy = (static_cast<f32>(y) - c) / c;
      const f32 wobble = 1.0f + 0.15f * std::sin(4.0f * std::atan2(dy, dx) + static_cast<f32>(seed));
      const f32 d = std::sqrt(dx * dx + dy * dy) * wobble;
      if (d >= 1.0f) continue;
      const f32 a = (1.0f - d) * (1.0f - d);
      Put(rgba, size, x, y, colour, static_cast<u8>(static_cast<f32>(alpha) * a));
    }
  return rgba;
}

Bytes SpriteAtlas(u32 size, Bytes (*draw)(u32, u32, u8, u32), u32 colour, u8 alpha) {
  const u32 full = size * 2;
  Bytes rgba(full * full * 4, 0);
  for (u32 v = 0; v < 4; ++v) {
    const Bytes one = draw(size, colour, alpha, v + 1);
    const u32 ox = (v & 1) * size, oy = (v >> 1) * size;
    for (u32 y = 0; y < size; ++y)
      for (u32 x = 0; x < size; ++x)
        for (u32 k = 0; k < 4; ++k) rgba[((oy + y) * full + ox + x) * 4 + k] = one[(y * size + x) * 4 + k];
  }
  return rgba;
}

void WriteEffectTextures(DiscTree& tree) {
  const u32 atlas = kSprite * 2;
  Add(tree, "gfx/cars/SFX_dorv_turf", SpriteAtlas(kSprite, Clod, 0x2A4A5A, 0xFF), atlas);
  Add(tree, "gfx/cars/gravel", SpriteAtlas(kSprite, Clod, 0xC0C0C0, 0xFF), atlas);
  Add(tree, "gfx/cars/grass_1", SpriteAtlas(kSprite, Blades, 0xFFFFFF, 0xFF), atlas);
  for (const char* name : {"smoke_3", "smoke_4", "smoke_5"})
    Add(tree, std::string("gfx/cars/") + name, SpriteAtlas(kSprite, SoftPuff, 0xFFFFFF, 0xFF), atlas);
  Add(tree, "gfx/cars/dam", DebrisColumns(), 32);
  tree.AddFile("gfx/cars/scum.ssh", WriteShape({DirtSpots()}));
  Add(tree, "gfx/cars/heathaze", SoftPuff(kSprite, 0xFFFFFF, 0x80, 0), kSprite);
  Add(tree, "gfx/cars/CarShadowSOFT", SoftPuff(kSprite, 0x000000, 0x80, 0), kSprite);
  Add(tree, "gfx/cars/CarShadow", Flat(kSprite, 0x000000, 0x80), kSprite);
  Add(tree, "gfx/cars/skid_mark_groove", Grooves(kSprite, 0x101010, 0xFF), kSprite);
  Add(tree, "gfx/cars/skid_mark_solid", Flat(kSprite, 0x141414, 0xFF), kSprite);
  Add(tree, "gfx/cars/gravel_mark_groove", Grooves(kSprite, 0x203040, 0xFF), kSprite);
  Add(tree, "gfx/cars/gravel_mark_solid", Flat(kSprite, 0x283848, 0xFF), kSprite);
  Add(tree, "gfx/cars/ObjShadow", SoftPuff(kSprite, 0x000000, 0x60, 0), kSprite);
  Add(tree, "gfx/cars/GEN_dorv_light_on", SoftPuff(kSprite, 0x4040FF, 0xFF, 0), kSprite);
  Add(tree, "gfx/cars/GEN_dorv_light_glow", SoftPuff(kSprite, 0x3030C0, 0xA0, 0), kSprite);
  Add(tree, "gfx/cars/GEN_Tamsk_light_reflection", SoftPuff(kSprite, 0x2020A0, 0x60, 0), kSprite);
  Add(tree, "gfx/cars/SFX_backfire", SoftPuff(kSprite, 0x40A0FF, 0xFF, 0), kSprite);
  Add(tree, "gfx/cars/trail", Grooves(kSprite, 0xFFFFFF, 0xFF), kSprite);
  Add(tree, "gfx/objects/dprain", Streak(kSprite), kSprite);
  Add(tree, "gfx/objects/dprain_g1", Ring(kSprite, 0.35f), kSprite);
  Add(tree, "gfx/objects/dprain_g2", Ring(kSprite, 0.75f), kSprite);
  Add(tree, "gfx/objects/precamdrop", SoftPuff(kSprite, 0xFFFFFF, 0xFF, 0), kSprite);
  Add(tree, "gfx/objects/postcamdrop", SoftPuff(kSprite, 0xFFFFFF, 0x80, 0), kSprite);
  Add(tree, "gfx/objects/GEN_tamsk_wet_raceline", Raceline(kSprite), kSprite);
}

}  // namespace mkdisc
