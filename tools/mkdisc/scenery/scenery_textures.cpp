/*
 * Draws the circuit's textures pixel by pixel in code and puts each one on the disc tree as a
 * shape file. All lists the textures in turn; each goes through Draw, which runs a colour function
 * over the square and stores clamped bytes, and Grainy, Shadow and Bands supply the common colour
 * functions. Randomness comes from Hash with fixed seeds, so a rerun gives the same pixels.
 * Nothing is cached: SceneryTextures and WriteSceneryTextures both draw the full list again. The
 * name tables are shared with the scenery writers, whose records refer to them by index.
 */
#include "tools/mkdisc/scenery/scenery_textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {

// A barrier record refers to an advert by its index here, and All draws each file from the colour
// pair at the same index, so both tables need kBarrierAdvertCount entries.
const char* const kBarrierAdvertNames[kBarrierAdvertCount] = {"adboard_0", "adboard_1", "adboard_2", "adboard_3"};
// The order matters: All draws index 1 as the round blob and index 0 as the rectangle, and shadow
// records store the same index.
const char* const kShadowTextureNames[kShadowTextureCount] = {"shadow_box", "shadow_blob"};

namespace {

// Alpha defaults to opaque, so a colour given as three values is solid; transparent pixels must
// name all four.
struct Rgba {
  f32 r, g, b, a = 255.0f;
};

// A repeatable value noise: hashed lattice values, smoothly interpolated, wrapping every `period`
// lattice cells so that the textures tile.
f32 Hash(int x, int y, u32 seed) {
  // The arithmetic is unsigned, so overflow wraps in a defined way. Only 16 bits of the mix are
  // kept, which gives 0 to 1 with both ends possible.
  u32 h = static_cast<u32>(x) * 374761393u + static_cast<u32>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<f32>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
f32 Noise(f32 x, f32 y, int period, u32 seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const f32 fx = x - static_cast<f32>(x0), fy = y - static_cast<f32>(y0);
  auto at = [&](int i, int j) {
    // The second modulo brings negative cells into range: with a period of 8, cell -1 becomes 7
    // and cell 8 becomes 0, so the last column blends into the first.
    return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  // The weights have zero slope at both ends (0.25 becomes about 0.16), which avoids visible
  // creases along the lattice lines.
  const f32 sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const f32 top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const f32 bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}
// Two octaves over a texture of `size` pixels (u, v in pixels).
f32 Grain(u32 u, u32 v, u32 size, u32 seed) {
  const f32 x = static_cast<f32>(u) / static_cast<f32>(size), y = static_cast<f32>(v) / static_cast<f32>(size);
  // The weights add up to 1, so the sum stays within 0 to 1. At 64 pixels a coarse cell spans 8
  // pixels and a fine one 2; at 32 pixels the fine octave lands exactly on lattice points and
  // gives one random value per pixel.
  return 0.6f * Noise(x * 8, y * 8, 8, seed) + 0.4f * Noise(x * 32, y * 32, 32, seed + 1);
}

SceneryTexture Draw(const std::string& path, u32 size, const std::function<Rgba(u32, u32)>& pixel) {
  SceneryTexture t;
  t.path = path;
  t.size = size;
  t.rgba.resize(size * size * 4);
  for (u32 y = 0; y < size; ++y)
    for (u32 x = 0; x < size; ++x) {
      const Rgba c = pixel(x, y);
      u8* p = &t.rgba[(y * size + x) * 4];
      // Grain can push a channel past either end, and converting an out-of-range float to a byte
      // is undefined, so the clamp must come before the cast.
      p[0] = static_cast<u8>(std::clamp(c.r, 0.0f, 255.0f));
      p[1] = static_cast<u8>(std::clamp(c.g, 0.0f, 255.0f));
      p[2] = static_cast<u8>(std::clamp(c.b, 0.0f, 255.0f));
      p[3] = static_cast<u8>(std::clamp(c.a, 0.0f, 255.0f));
    }
  return t;
}

// A base colour varied by grain.
SceneryTexture Grainy(const std::string& path, u32 size, Rgba base, f32 spread, u32 seed) {
  return Draw(path, size, [=](u32 x, u32 y) {
    // Centred on zero, so the base is the middle of the range and spread is its full width:
    // asphalt's 78 with a spread of 40 runs from 58 to 98.
    const f32 g = (Grain(x, y, size, seed) - 0.5f) * spread;
    return Rgba{base.r + g, base.g + g, base.b + g * 0.8f};
  });
}

// A dark shadow whose alpha falls to 0 at the edges (rectangle) or the rim (round).
SceneryTexture Shadow(const std::string& path, bool round) {
  constexpr u32 size = 32;
  return Draw(path, size, [=](u32 x, u32 y) {
    const f32 u = (static_cast<f32>(x) + 0.5f) / size * 2 - 1, v = (static_cast<f32>(y) + 0.5f) / size * 2 - 1;
    // The larger of the two distances makes square contours, the root makes circular ones.
    const f32 d = round ? std::sqrt(u * u + v * v) : std::max(std::fabs(u), std::fabs(v));
    // Full strength up to 0.6, then a linear fall: d = 0.75 gives half, an alpha of 80. The
    // outermost pixel centres lie at about 0.97, so the border is fully transparent.
    const f32 a = d >= 0.9f ? 0.0f : (d <= 0.6f ? 1.0f : (0.9f - d) / 0.3f);
    return Rgba{0, 0, 0, 160.0f * a};
  });
}

// Horizontal bands of colours (a hoarding or advertising board), with a lighter stripe of
// "lettering" across the middle band.
SceneryTexture Bands(const std::string& path, std::initializer_list<Rgba> colours) {
  const std::vector<Rgba> c(colours);
  constexpr u32 size = 32;
  return Draw(path, size, [=](u32 x, u32 y) {
    // Integer division spreads the rows over the bands: with three colours, rows 0-10, 11-21 and
    // 22-31. Since y stays below size, the index stays below the colour count.
    const u32 band = y * static_cast<u32>(c.size()) / size;
    Rgba p = c[band];
    // With three bands the middle one gets two lines of marks, rows 11-13 and 19-21, each mark
    // three pixels wide with a gap of three.
    const bool letters = band == c.size() / 2 && (x / 3) % 2 == 0 && y % 8 > 2 && y % 8 < 6;
    if (letters) p = Rgba{245, 245, 240};
    return p;
  });
}

std::vector<SceneryTexture> All() {
  std::vector<SceneryTexture> t;
  // The track's surfaces.
  t.push_back(Grainy("gfx/track/track_asphalt.ssh", 64, {78, 78, 82}, 40, 1));
  t.push_back(Grainy("gfx/track/track_pitlane.ssh", 32, {120, 118, 112}, 30, 2));
  t.push_back(Grainy("gfx/track/track_grass.ssh", 64, {58, 118, 44}, 45, 3));
  t.push_back(Grainy("gfx/track/track_far_grass.ssh", 64, {64, 112, 46}, 50, 4));
  t.push_back(Draw("gfx/track/track_gravel.ssh", 64, [](u32 x, u32 y) {
    // The speck is hashed per pixel without smoothing; about 15% of the pixels exceed 0.85 and
    // turn darker by 60, as single stones.
    const f32 g = Grain(x, y, 64, 5), speck = Hash(static_cast<int>(x), static_cast<int>(y), 6);
    const f32 l = 190 + (g - 0.5f) * 50 - (speck > 0.85f ? 60 : 0);
    return Rgba{l, l * 0.9f, l * 0.72f};
  }));
  t.push_back(Draw("gfx/track/track_kerb.ssh", 32, [](u32, u32 y) {
    // The track model runs v along the kerb with one repeat per 4 m, so the two halves make
    // stripes of 2 m each.
    return y < 16 ? Rgba{205, 30, 30} : Rgba{240, 240, 240};
  }));
  t.push_back(Grainy("gfx/track/track_line.ssh", 16, {235, 235, 230}, 10, 7));
  for (u32 i = 0; i < kShadowTextureCount; ++i)
    t.push_back(Shadow(std::string("gfx/track/") + kShadowTextureNames[i] + ".ssh", i == 1));
  t.push_back(Grainy("gfx/Road_SpecularB.ssh", 32, {150, 150, 150}, 80, 8));
  // The scenery models.
  t.push_back(Draw("gfx/objects/scenery_wall.ssh", 32, [](u32 x, u32 y) {
    const f32 g = (Grain(x, y, 32, 9) - 0.5f) * 16;
    const bool joint = y % 16 == 0 || x % 32 == 0;
    return joint ? Rgba{150, 150, 150} : Rgba{205 + g, 205 + g, 198 + g};
  }));
  t.push_back(Draw("gfx/objects/garage_door.ssh", 32, [](u32, u32 y) {
    return y % 4 == 0 ? Rgba{40, 42, 48} : Rgba{72, 76, 84};
  }));
  t.push_back(Grainy("gfx/objects/scenery_roof.ssh", 32, {80, 86, 98}, 20, 10));
  t.push_back(Draw("gfx/objects/stand_seats.ssh", 32, [](u32 x, u32 y) {
    if (y < 6) return Rgba{170, 170, 165};  // the step's edge
    return (x / 2) % 2 ? Rgba{30, 60, 170} : Rgba{190, 40, 40};
  }));
  t.push_back(Grainy("gfx/objects/gantry_metal.ssh", 32, {60, 62, 66}, 16, 11));
  t.push_back(Draw("gfx/objects/tower_glass.ssh", 32, [](u32 x, u32 y) {
    return (x % 8 == 0 || y % 16 == 0) ? Rgba{50, 50, 56} : Rgba{90, 140, 190};
  }));
  t.push_back(Bands("gfx/objects/hoarding_ad.ssh", {{20, 40, 150}, {240, 190, 20}, {20, 40, 150}}));
  t.push_back(Draw("gfx/objects/tyre_wall.ssh", 32, [](u32, u32 y) {
    return y % 8 < 2 ? Rgba{90, 90, 90} : Rgba{24, 24, 26};
  }));
  for (u32 bars = 1; bars <= 3; ++bars)
    t.push_back(Draw("gfx/objects/marker_" + std::to_string(bars) + "00.ssh", 32, [bars](u32 x, u32 y) {
      // Each bar has an 8-pixel slot, 5 dark and 3 light, and the group is centred on 16: one bar
      // starts at x = 12, three start at 4, 12 and 20.
      const u32 left = 16 - bars * 4;
      const bool bar = y > 6 && y < 26 && x >= left && x < left + bars * 8 && (x - left) % 8 < 5;
      return bar ? Rgba{20, 20, 20} : Rgba{245, 245, 245};
    }));
  t.push_back(Draw("gfx/objects/tree_bark.ssh", 32, [](u32 x, u32 y) {
    const f32 g = (Grain(x, y, 32, 12) - 0.5f) * 40;
    return Rgba{96 + g, 68 + g, 40 + g};
  }));
  t.push_back(Grainy("gfx/objects/tree_leaves.ssh", 32, {40, 96, 36}, 50, 13));
  t.push_back(Draw("gfx/objects/tree_far.ssh", 32, [](u32 x, u32 y) {
    // A crown over a trunk, transparent around them.
    const f32 u = (static_cast<f32>(x) + 0.5f) / 32 - 0.5f, v = (static_cast<f32>(y) + 0.5f) / 32;
    const bool trunk = std::fabs(u) < 0.04f && v > 0.8f;
    // The half-width grows from a narrow tip at v = 0 to the full texture at 0.85. The crown is
    // tested before the trunk, so it covers the trunk's top where they overlap.
    const bool crown = v < 0.85f && std::fabs(u) < 0.5f * v / 0.85f + 0.02f;
    const f32 g = (Grain(x, y, 32, 14) - 0.5f) * 40;
    if (crown) return Rgba{40 + g, 96 + g, 36 + g};
    if (trunk) return Rgba{96, 68, 40};
    return Rgba{0, 0, 0, 0};
  }));
  for (u32 i = 0; i < kBarrierAdvertCount; ++i) {
    // Each pair is the outer colour, then the middle band's colour behind the lettering.
    static const Rgba kColours[kBarrierAdvertCount][2] = {{{200, 20, 20}, {250, 250, 250}},
                                                          {{20, 60, 180}, {250, 220, 30}},
                                                          {{20, 130, 60}, {250, 250, 250}},
                                                          {{30, 30, 30}, {240, 120, 20}}};
    t.push_back(Bands(std::string("gfx/objects/") + kBarrierAdvertNames[i] + ".ssh",
                      {kColours[i][0], kColours[i][1], kColours[i][0]}));
  }
  t.push_back(Grainy("gfx/objects/barrier_concrete.ssh", 32, {190, 190, 185}, 24, 15));
  t.push_back(Draw("gfx/objects/GEN_dorv_red_start_light_on.ssh", 32, [](u32 x, u32 y) {
    const f32 u = (static_cast<f32>(x) + 0.5f) / 16 - 1, v = (static_cast<f32>(y) + 0.5f) / 16 - 1;
    const f32 d = std::sqrt(u * u + v * v);
    // Solid out to 0.7, then fading to nothing at the rim. Green rises towards the middle, from 40
    // to nearly 160, which makes the centre look hotter than the edge.
    const f32 glow = d < 0.7f ? 1.0f : (d < 1.0f ? (1.0f - d) / 0.3f : 0.0f);
    return Rgba{255, 40 + 120 * (1 - d) * glow, 30, 255 * glow};
  }));
  // The markers' blob shadow, in both folders the object renderer loads it from, and the
  // shadow axes.
  for (const char* folder : {"gfx/cars/", "gfx/objects/"})
    t.push_back(Shadow(std::string(folder) + "SquareBlobShadow.ssh", false));
  for (char axis : {'x', 'y', 'z'}) t.push_back(Shadow(std::string("gfx/objects/shadow_axis_") + axis + ".ssh", true));
  return t;
}

}  // namespace

std::vector<SceneryTexture> SceneryTextures() { return All(); }

void WriteSceneryTextures(DiscTree& tree) {
  // One level each: a mipmapped texture costs the software GS a level choice per pixel, which the
  // whole screen of ground would pay every frame.
  for (const SceneryTexture& t : All()) tree.AddFile(t.path, WriteShape({MakeImage32(t.size, t.size, t.rgba)}));
}

}  // namespace mkdisc
