#include "tools/mkdisc/render/sample_models.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "frontend/fe_model_scene.h"
#include "render/scene/car_render.h"
#include "render/scene/lights.h"
#include "tools/mkdisc/render/flare_textures.h"
#include "tools/mkdisc/render/lit_writer.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

constexpr u32 kTextureSize = 32;
constexpr u32 kMaterialLivery = 0, kMaterialMirrorGlass = 1;
// The paint is drawn opaque and writes this alpha for the reflections to blend by: a little under
// a third of what the body shows is mirror.
constexpr u8 kLiveryGloss = 0x28;
// The side mirrors beside the cockpit: centre x, half width, height span and the glass's z.
constexpr f32 kMirrorX = 0.45f, kMirrorHalfWidth = 0.08f, kMirrorY0 = 0.58f, kMirrorY1 = 0.68f, kMirrorZ = 0.5f;

// The livery texture's regions: the team colour, the second colour, white and dark.
constexpr f32 kUvPrimary[4] = {0.05f, 0.05f, 0.45f, 0.45f};
constexpr f32 kUvSecond[4] = {0.55f, 0.05f, 0.95f, 0.45f};
constexpr f32 kUvWhite[4] = {0.05f, 0.55f, 0.45f, 0.95f};
constexpr f32 kUvDark[4] = {0.55f, 0.55f, 0.95f, 0.95f};

const u32 kTeamColours[kCarRenderTeams] = {0x1010C8, 0xC8C8C8, 0x20A0E0, 0x10C0F0, 0xC06010, 0x208020,
                                           0x8020A0, 0x106010, 0x3050A0, 0x800000, 0x808080};

CpmVertex Vertex(f32 x, f32 y, f32 z, const f32 n[3], f32 u, f32 v) {
  CpmVertex out;
  out.position[0] = x;
  out.position[1] = y;
  out.position[2] = z;
  for (int k = 0; k < 3; ++k) out.normal[k] = n[k];
  out.uv[0] = u;
  out.uv[1] = v;
  return out;
}

void Box(CpmStripContent& s, f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, const f32 uv[4]) {
  const f32 min[3] = {x0, y0, z0}, max[3] = {x1, y1, z1};
  AddSampleBox(s, min, max, uv[0], uv[1], uv[2], uv[3]);
}

CpmPartContent BoxPart(std::initializer_list<std::array<f32, 6>> boxes, const f32 uv[4]) {
  CpmPartContent part;
  CpmLevelContent level;
  CpmStripContent strip;
  strip.material = kMaterialLivery;
  for (const auto& b : boxes) Box(strip, b[0], b[1], b[2], b[3], b[4], b[5], uv);
  level.strips.push_back(strip);
  part.levels.push_back(level);
  part.levels.push_back(level);
  return part;
}

Bytes LiveryTexture(int team) {
  const u32 primary = kTeamColours[team], second = kTeamColours[(team + 5) % kCarRenderTeams];
  Bytes rgba(kTextureSize * kTextureSize * 4);
  for (u32 y = 0; y < kTextureSize; ++y)
    for (u32 x = 0; x < kTextureSize; ++x) {
      const bool right = x >= kTextureSize / 2, bottom = y >= kTextureSize / 2;
      const u32 c = !bottom ? (right ? second : primary) : (right ? 0x202020u : 0xF0F0F0u);
      u8* p = &rgba[(y * kTextureSize + x) * 4];
      p[0] = static_cast<u8>(c);
      p[1] = static_cast<u8>(c >> 8);
      p[2] = static_cast<u8>(c >> 16);
      p[3] = 0xFF;
    }
  return rgba;
}

Bytes Solid(u32 colour, u8 alpha) { return SolidTexture(kTextureSize, colour, alpha); }

// The paint: opaque, on the object's own layer with no wrap (the strips the reflection pass
// takes). The driver's models use the same entry, since a model's material of a texture on a
// layer is the one every model of that texture there shares.
CpmMaterialContent PaintMaterial(const char* livery) {
  CpmMaterialContent paint;
  paint.texture = livery;
  paint.wrap = 0;
  paint.blendMode = 0;
  return paint;
}

}  // namespace

Bytes CloudEnvironment() {
  // A pale sky over the horizon's haze and the darker ground below it; the map's middle, which
  // the cars' lookup lands on, is the bright haze.
  Bytes rgba(kTextureSize * kTextureSize * 4);
  for (u32 y = 0; y < kTextureSize; ++y)
    for (u32 x = 0; x < kTextureSize; ++x) {
      const f32 t = static_cast<f32>(y) / static_cast<f32>(kTextureSize - 1);
      const f32 haze = 1.0f - std::fabs(t - 0.5f) * 2.0f;
      const bool ground = y > kTextureSize / 2 + 1;
      u8* p = &rgba[(y * kTextureSize + x) * 4];
      p[0] = static_cast<u8>(ground ? 0x50 + 0x60 * haze : 0x90 + 0x68 * haze);
      p[1] = static_cast<u8>(ground ? 0x58 + 0x60 * haze : 0xB0 + 0x48 * haze);
      p[2] = static_cast<u8>(ground ? 0x48 + 0x60 * haze : 0xE0 + 0x1F * haze);
      p[3] = 0xFF;
    }
  return rgba;
}

Bytes SolidTexture(u32 size, u32 colour, u8 alpha) {
  Bytes rgba(size * size * 4);
  for (u32 i = 0; i < size * size; ++i) {
    rgba[i * 4] = static_cast<u8>(colour);
    rgba[i * 4 + 1] = static_cast<u8>(colour >> 8);
    rgba[i * 4 + 2] = static_cast<u8>(colour >> 16);
    rgba[i * 4 + 3] = alpha;
  }
  return rgba;
}

void AddSampleBox(CpmStripContent& s, const f32 min[3], const f32 max[3], f32 u0, f32 v0, f32 u1, f32 v1) {
  const f32 x0 = min[0], y0 = min[1], z0 = min[2], x1 = max[0], y1 = max[1], z1 = max[2];
  struct Face {
    f32 n[3];
    f32 c[4][3];
  };
  // Each face's corners counter-clockwise seen from outside.
  const Face faces[6] = {
      {{1, 0, 0}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},
      {{-1, 0, 0}, {{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}},
      {{0, 1, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},
      {{0, -1, 0}, {{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}},
      {{0, 0, 1}, {{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}}},
      {{0, 0, -1}, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},
  };
  const f32 uv[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
  for (const Face& f : faces) {
    CpmVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = Vertex(f.c[i][0], f.c[i][1], f.c[i][2], f.n, uv[i][0], uv[i][1]);
    s.AddQuad(v[0], v[1], v[2], v[3]);
  }
}

CpmContent MakeSampleCar(const char* livery, bool withHelmet) {
  CpmContent c;
  c.materials.push_back(PaintMaterial(livery));
  for (const char* glass : kCarMirrorGlass) c.materials.push_back({glass});
  const f32 g = kSampleCarGround;
  c.parts.push_back(BoxPart({{-0.15f, g + 0.2f, 1.6f, 0.15f, g + 0.42f, 2.3f}}, kUvPrimary));  // 0 nose
  c.parts.push_back(BoxPart({{-0.9f, g + 0.06f, 2.05f, 0.9f, g + 0.1f, 2.35f},
                             {-0.92f, g + 0.06f, 2.0f, -0.88f, g + 0.25f, 2.35f},
                             {0.88f, g + 0.06f, 2.0f, 0.92f, g + 0.25f, 2.35f}},
                            kUvSecond));  // 1 front wing
  c.parts.push_back(BoxPart({{-0.5f, g + 0.78f, -2.3f, 0.5f, g + 0.92f, -1.95f},
                             {-0.52f, g + 0.45f, -2.3f, -0.48f, g + 0.95f, -1.9f},
                             {0.48f, g + 0.45f, -2.3f, 0.52f, g + 0.95f, -1.9f}},
                            kUvSecond));                                                           // 2 rear wing
  c.parts.push_back(BoxPart({{-0.72f, g + 0.12f, -0.8f, -0.33f, g + 0.48f, 0.55f}}, kUvPrimary));  // 3 left pod
  c.parts.push_back(BoxPart({{0.33f, g + 0.12f, -0.8f, 0.72f, g + 0.48f, 0.55f}}, kUvPrimary));    // 4 right pod
  c.parts.push_back(
      BoxPart({{-0.3f, g + 0.15f, -1.75f, 0.3f, g + 0.72f, -0.3f}, {-0.12f, g + 0.72f, -0.7f, 0.12f, g + 0.95f, -0.3f}},
              kUvSecond));  // 5 engine cover and airbox
  // 6: the tub with the cockpit and the driver, at three levels (the wheels and the suspension are
  // models of their own).
  CpmPartContent tub;
  for (int detail : {2, 1, 0}) {
    CpmLevelContent level;
    CpmStripContent body;
    body.material = kMaterialLivery;
    Box(body, -0.33f, g + 0.1f, -1.2f, 0.33f, g + 0.55f, 1.6f, kUvPrimary);
    if (withHelmet) Box(body, -0.13f, g + 0.58f, -0.25f, 0.13f, g + 0.86f, 0.05f, kUvWhite);
    if (detail >= 1) Box(body, -0.2f, g + 0.55f, -0.3f, 0.2f, g + 0.6f, 0.6f, kUvDark);  // cockpit rim
    if (detail >= 2)
      for (f32 side : {-1.0f, 1.0f})  // mirror housings
        Box(body, side * kMirrorX - kMirrorHalfWidth, g + kMirrorY0, kMirrorZ, side * kMirrorX + kMirrorHalfWidth,
            g + kMirrorY1, kMirrorZ + 0.05f, kUvDark);
    level.strips.push_back(body);
    // The mirror glass faces the driver, in a material of its own for each side (+x is the car's
    // left) that the car renderer swaps for the live mirror picture; the picture's left edge is
    // the glass's -x edge, as a mirror shows it.
    if (detail >= 2)
      for (u32 k = 0; k < kCarMirrors; ++k) {
        const f32 side = k == 0 ? 1.0f : -1.0f;
        const f32 x0 = side * kMirrorX - kMirrorHalfWidth + 0.01f, x1 = side * kMirrorX + kMirrorHalfWidth - 0.01f;
        const f32 y0 = g + kMirrorY0 + 0.01f, y1 = g + kMirrorY1 - 0.01f, z = kMirrorZ - 0.002f;
        const f32 n[3] = {0.0f, 0.0f, -1.0f};
        CpmStripContent glass;
        glass.material = kMaterialMirrorGlass + k;
        glass.AddQuad(Vertex(x0, y0, z, n, 0, 1), Vertex(x0, y1, z, n, 0, 0), Vertex(x1, y1, z, n, 1, 0),
                      Vertex(x1, y0, z, n, 1, 1));
        level.strips.push_back(glass);
      }
    tub.levels.push_back(level);
  }
  c.parts.push_back(tub);
  for (CpmPartContent& part : c.parts)
    for (CpmLevelContent& level : part.levels)
      for (CpmStripContent& strip : level.strips)
        if (strip.material == kMaterialLivery)
          for (CpmVertex& v : strip.vertices) v.colour = (v.colour & 0x00FFFFFFu) | u32(kLiveryGloss) << 24;
  return c;
}

namespace {

// A one-part, one-level model of a single strip in the paint, filled by `fill`.
template <typename Fill>
CpmContent OneStripInPaint(const char* livery, Fill fill) {
  CpmContent c;
  c.materials.push_back(PaintMaterial(livery));
  CpmStripContent strip;
  fill(strip, kSampleCarGround);
  CpmLevelContent level;
  level.strips.push_back(strip);
  CpmPartContent part;
  part.levels.push_back(level);
  c.parts.push_back(part);
  return c;
}

}  // namespace

CpmContent MakeSampleHelmet(const char* livery) {
  return OneStripInPaint(
      livery, [](CpmStripContent& s, f32 g) { Box(s, -0.13f, g + 0.58f, -0.25f, 0.13f, g + 0.86f, 0.05f, kUvWhite); });
}

CpmContent MakeSampleDriverArms(const char* livery) {
  return OneStripInPaint(livery, [](CpmStripContent& s, f32 g) {
    for (f32 side : {-1.0f, 1.0f})
      Box(s, side * 0.2f - 0.04f, g + 0.5f, -0.1f, side * 0.2f + 0.04f, g + 0.58f, 0.3f, kUvSecond);
  });
}

const char* SampleLiveryName(int team) {
  static char names[kCarRenderTeams][16];
  std::snprintf(names[team], sizeof names[team], "livery%02u", static_cast<unsigned>(team + 1) % 100u);
  return names[team];
}

u32 SampleTeamColour(int team) { return kTeamColours[team % kCarRenderTeams]; }

void WriteSampleModels(DiscTree& tree) {
  for (int team = 0; team < kCarRenderTeams; ++team) {
    tree.AddFile(std::string("gfx/cars/") + SampleLiveryName(team) + ".ssh",
                 WriteShape({MakeImage32(kTextureSize, kTextureSize, LiveryTexture(team))}));
    const Bytes model = WriteCpm(MakeSampleCar(SampleLiveryName(team)));
    for (const CarTeamRow& row : kCarTeamRows) {
      if (row.mTeam != team) continue;
      char name[32];
      CarModelName(row, name, sizeof name);
      tree.AddFile(std::string("gfx/cars/") + name + ".cpm", model);
      tree.AddFile(std::string("gfx/cars/") + name + "_helmet.cpm", WriteCpm(MakeSampleHelmet(SampleLiveryName(team))));
      tree.AddFile(std::string("gfx/cars/") + name + "_arms.cpm",
                   WriteCpm(MakeSampleDriverArms(SampleLiveryName(team))));
    }
  }
  // The mirror glass in its own materials: dark, until the car renderer shows the mirror passes;
  // also beside the frontend's copies of the car models.
  for (const char* folder : {"gfx/cars/", kFEModelFolder})
    for (const char* glass : kCarMirrorGlass)
      tree.AddFile(std::string(folder) + glass + ".ssh",
                   WriteShape({MakeImage32(kTextureSize, kTextureSize, Solid(0x403830, 0xFF))}));
  tree.AddFile("gfx/cars/envmap.ssh", WriteShape({MakeImage32(kTextureSize, kTextureSize, Solid(0x907060, 0xFF))}));
  tree.AddFile("gfx/cars/cloud_envmap.ssh", WriteShape({MakeImage32(kTextureSize, kTextureSize, CloudEnvironment())}));
  tree.AddFile("gfx/cars/specmap.ssh", WriteShape({MakeImage32(kTextureSize, kTextureSize, Solid(0xFFFFFF, 0x80))}));
  tree.AddFile("gfx/fonts/plain.ssh", WriteShape({MakeImage32(kTextureSize, kTextureSize, Solid(0xFFFFFF, 0xFF))}));
  for (u32 time = 0; time < 3; ++time) tree.AddFile(LightingFileName(time), WriteLit(SampleLighting(time)));
  WriteFlareTextures(tree);
}

}  // namespace mkdisc
