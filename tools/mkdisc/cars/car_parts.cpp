#include "tools/mkdisc/cars/car_parts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "render/scene/car_render.h"
#include "render/scene/wheel_render.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr u32 kWheelTexture = 64, kSmallTexture = 16;
constexpr f32 kRimShare = 0.66f;  // the rim's radius over the tyre's
// The angular smear of the blur levels a, c and e (radians).
constexpr f32 kBlurTurn[kBlurLevels] = {0.0f, 0.5f, 2.0f * kPi};
constexpr u32 kBlurSamples = 24;
// Wheel levels of detail: sides of the cylinder.
constexpr int kWheelSegments[3] = {16, 10, 6};
constexpr u32 kMaterialTread = 0, kMaterialSidewall = 1, kMaterialRim = 2;

CpmVertex V(f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz, f32 u, f32 v) {
  CpmVertex out;
  out.position[0] = x;
  out.position[1] = y;
  out.position[2] = z;
  out.normal[0] = nx;
  out.normal[1] = ny;
  out.normal[2] = nz;
  out.uv[0] = u;
  out.uv[1] = v;
  return out;
}

u32 Grey(u32 v) { return v | v << 8 | v << 16; }

// Rims: five spokes on a hub, in the style's colour.
u32 gRimColour = 0x202020;
u32 RimPaint(f32 angle, f32 r) {
  if (r > 0.93f) return Grey(0x30);  // the rim's lip
  if (r < 0.18f) return Grey(0x60);  // the hub nut
  const f32 spoke = std::cos(5.0f * angle);
  return spoke > 0.55f ? gRimColour : Grey(0x10);
}
// Side walls: dark rubber with the brand's lettering in four blocks round the wall.
u32 gLetterColour = 0xE0E0E0;
u32 SidewallPaint(f32 angle, f32 r) {
  if (r < kRimShare || r > 0.97f) return Grey(0x14);
  const f32 band = (r - kRimShare) / (0.97f - kRimShare);
  const f32 a = std::fmod(angle + 2.0f * kPi, kPi / 2.0f);
  const bool letter = band > 0.35f && band < 0.7f && a > 0.25f && a < 1.1f && std::fmod(a * 12.0f, 1.0f) < 0.6f;
  return letter ? gLetterColour : Grey(0x1C);
}

// Blur: the texel averaged over a turn of the wheel.
void PolarTexture(u32 (*paint)(f32, f32), f32 blur, Bytes& rgba) {
  rgba.assign(kWheelTexture * kWheelTexture * 4, 0);
  const f32 c = (static_cast<f32>(kWheelTexture) - 1.0f) * 0.5f;
  for (u32 y = 0; y < kWheelTexture; ++y)
    for (u32 x = 0; x < kWheelTexture; ++x) {
      const f32 dx = (static_cast<f32>(x) - c) / c, dy = (static_cast<f32>(y) - c) / c;
      const f32 r = std::sqrt(dx * dx + dy * dy);
      u8* p = &rgba[(y * kWheelTexture + x) * 4];
      const u32 colour = SampleWheelTexel(paint, std::atan2(dy, dx), r > 1.0f ? 1.0f : r, blur);
      p[0] = static_cast<u8>(colour);
      p[1] = static_cast<u8>(colour >> 8);
      p[2] = static_cast<u8>(colour >> 16);
      p[3] = 0xFF;
    }
}

// Treads: u round the tyre, v across it. Dry: four grooves along the tyre; wet: slanted sipes too,
// which smear to grey when blurred.
Bytes TreadTexture(bool wet, f32 blur) {
  Bytes rgba(kWheelTexture * kWheelTexture * 4);
  for (u32 y = 0; y < kWheelTexture; ++y)
    for (u32 x = 0; x < kWheelTexture; ++x) {
      const f32 v = static_cast<f32>(y) / kWheelTexture;
      const bool groove = std::fmod(v * 5.0f, 1.0f) < 0.12f && v > 0.1f && v < 0.9f;
      u32 sum = 0;
      for (u32 s = 0; s < kBlurSamples; ++s) {
        const f32 u = static_cast<f32>(x) / kWheelTexture + blur / (2.0f * kPi) * (static_cast<f32>(s) / kBlurSamples);
        const bool sipe = wet && std::fmod(u * 8.0f + v * 2.0f, 1.0f) < 0.2f;
        sum += groove || sipe ? 0x0C : 0x2A;
      }
      u8* p = &rgba[(y * kWheelTexture + x) * 4];
      p[0] = p[1] = p[2] = static_cast<u8>(sum / kBlurSamples);
      p[3] = 0xFF;
    }
  return rgba;
}

Bytes Flat(u32 size, u32 colour) { return SolidTexture(size, colour, 0xFF); }

// The rev lights: the left half lit, green through yellow to red along a span of LEDs, the right
// half the same LEDs dark; the renderer slides the bar's span along it with the revs.
Bytes RevLightsTexture() {
  Bytes rgba = Flat(kWheelTexture, 0x101010);
  for (u32 y = 0; y < kWheelTexture; ++y)
    for (u32 x = 0; x < kWheelTexture; ++x) {
      const f32 u = (static_cast<f32>(x) + 0.5f) / kWheelTexture;
      const bool lit = u < 0.5f;
      const f32 along = std::fmod(u, kRevLightSpan) / kRevLightSpan;
      const bool led = std::fmod(u * 24.0f, 1.0f) < 0.7f;
      u8* p = &rgba[(y * kWheelTexture + x) * 4];
      const u8 r = static_cast<u8>(along < 0.5f ? 0x40 + 0x180 * along : 0xF0);
      const u8 g = static_cast<u8>(along < 0.5f ? 0xE0 : 0xE0 - 0x1C0 * (along - 0.5f));
      p[0] = led ? (lit ? r : 0x30) : 0x10;
      p[1] = led ? (lit ? g : 0x30) : 0x10;
      p[2] = led ? (lit ? 0x20 : 0x30) : 0x10;
    }
  return rgba;
}

// Driver colours: the helmet's team colour over the upper half, the overalls' second below.
Bytes ColoursTexture(u32 first, u32 second) {
  Bytes rgba = Flat(kSmallTexture, first);
  const Bytes lower = Flat(kSmallTexture, second);
  const size_t half = rgba.size() / 2;
  std::copy(lower.begin() + static_cast<std::ptrdiff_t>(half), lower.end(),
            rgba.begin() + static_cast<std::ptrdiff_t>(half));
  return rgba;
}

void AddTexture(DiscTree& tree, const std::string& name, const Bytes& rgba, u32 size) {
  tree.AddFile("gfx/cars/" + name + ".ssh", WriteShape({MakeImage32(size, size, rgba)}));
}

// A disc face in the plane x = `x` of radius r0..r1, the texture mapped by polar position over
// the unit square; `outward` is +1 for the +x face.
void Annulus(CpmStripContent& s, f32 x, f32 r0, f32 r1, f32 radius, int segments, f32 outward) {
  for (int i = 0; i < segments; ++i) {
    const f32 a0 = 2 * kPi * static_cast<f32>(i) / static_cast<f32>(segments);
    const f32 a1 = 2 * kPi * static_cast<f32>(i + 1) / static_cast<f32>(segments);
    auto at = [&](f32 a, f32 r) {
      return V(x, r * std::sin(a), r * std::cos(a), outward, 0, 0, 0.5f + 0.5f * r / radius * std::cos(a),
               0.5f + 0.5f * r / radius * std::sin(a));
    };
    if (outward > 0)
      s.AddQuad(at(a0, r0), at(a0, r1), at(a1, r1), at(a1, r0));
    else
      s.AddQuad(at(a0, r0), at(a1, r0), at(a1, r1), at(a0, r1));
  }
}

CpmPartContent OneBoxPart(const f32 min[3], const f32 max[3], u32 material, int levels) {
  CpmPartContent part;
  CpmLevelContent level;
  CpmStripContent strip;
  strip.material = material;
  AddSampleBox(strip, min, max, 0.1f, 0.1f, 0.9f, 0.9f);
  level.strips.push_back(strip);
  for (int i = 0; i < levels; ++i) part.levels.push_back(level);
  return part;
}

CpmContent MakeDisc(f32 radius, f32 thickness) {
  CpmContent c;
  c.materials.push_back({"brake_disc"});
  CpmPartContent part;
  CpmLevelContent level;
  CpmStripContent s;
  s.material = 0;
  Annulus(s, thickness / 2, radius * 0.35f, radius, radius, 12, 1.0f);
  Annulus(s, -thickness / 2, radius * 0.35f, radius, radius, 12, -1.0f);
  level.strips.push_back(s);
  part.levels.push_back(level);
  c.parts.push_back(part);
  return c;
}

}  // namespace

u32 SampleWheelTexel(u32 (*paint)(f32, f32), f32 angle, f32 r, f32 blur) {
  if (blur <= 0.0f) return paint(angle, r);
  f32 sum[3] = {};
  for (u32 s = 0; s < kBlurSamples; ++s) {
    const u32 c = paint(angle + blur * (static_cast<f32>(s) / kBlurSamples - 0.5f), r);
    for (int k = 0; k < 3; ++k) sum[k] += static_cast<f32>((c >> (8 * k)) & 0xFF);
  }
  u32 out = 0;
  for (int k = 0; k < 3; ++k) out |= static_cast<u32>(sum[k] / kBlurSamples + 0.5f) << (8 * k);
  return out;
}

CpmContent MakeSampleWheel(f32 radius, f32 width) {
  CpmContent c;
  c.materials.push_back({WheelTreadTexture(0, 0)});
  c.materials.push_back({WheelSidewallTexture(0, 0)});
  c.materials.push_back({WheelRimTexture(1, 0)});
  c.materials[kMaterialTread].wrap = 1;
  CpmPartContent part;
  const f32 x0 = -width / 2, x1 = width / 2, rim = radius * kRimShare;
  for (int segments : kWheelSegments) {
    CpmLevelContent level;
    CpmStripContent tread, walls, face;
    tread.material = kMaterialTread;
    walls.material = kMaterialSidewall;
    face.material = kMaterialRim;
    for (int i = 0; i < segments; ++i) {
      const f32 a0 = 2 * kPi * static_cast<f32>(i) / static_cast<f32>(segments);
      const f32 a1 = 2 * kPi * static_cast<f32>(i + 1) / static_cast<f32>(segments);
      const f32 am = (a0 + a1) / 2, u0 = static_cast<f32>(i) / segments, u1 = static_cast<f32>(i + 1) / segments;
      auto at = [&](f32 x, f32 a, f32 u, f32 v) {
        return V(x, radius * std::sin(a), radius * std::cos(a), 0, std::sin(am), std::cos(am), u, v);
      };
      tread.AddQuad(at(x0, a0, u0, 0), at(x1, a0, u0, 1), at(x1, a1, u1, 1), at(x0, a1, u1, 0));
    }
    Annulus(walls, x1, rim, radius, radius, segments, 1.0f);
    Annulus(walls, x0, rim, radius, radius, segments, -1.0f);
    Annulus(walls, x0, 0.0f, rim, radius, segments, -1.0f);  // the inner face: dark
    Annulus(face, x1 - 0.01f, 0.0f, rim, rim, segments, 1.0f);
    level.strips.push_back(tread);
    level.strips.push_back(walls);
    level.strips.push_back(face);
    part.levels.push_back(level);
  }
  c.parts.push_back(part);
  return c;
}

CpmContent MakeSampleSuspensionArm(const char* texture) {
  CpmContent c;
  c.materials.push_back({texture});
  const f32 min[3] = {0.0f, -1.0f, -1.0f}, max[3] = {1.0f, 1.0f, 1.0f};
  c.parts.push_back(OneBoxPart(min, max, 0, 1));
  return c;
}

CpmContent MakeSampleSteeringWheel(const char* centreTexture) {
  CpmContent c;
  c.materials.push_back({"steer_grip"});
  c.materials.push_back({centreTexture});
  c.materials.push_back({kRevLightTexture});
  CpmPartContent part;
  CpmLevelContent level;
  CpmStripContent grip, centre, revs;
  grip.material = 0;
  centre.material = 1;
  // The rev lights first: a bar along the top facing the driver, one span of the lights texture
  // across it.
  revs.material = 2;
  const f32 revLo[3] = {-0.06f, 0.056f, -0.018f}, revHi[3] = {0.06f, 0.068f, -0.013f};
  AddSampleBox(revs, revLo, revHi, 0.0f, 0.1f, kRevLightSpan, 0.9f);
  level.strips.push_back(revs);
  // Two grips either side and a bar across the top: the open wheel of a single-seater.
  for (f32 side : {-1.0f, 1.0f}) {
    const f32 lo[3] = {side > 0 ? 0.09f : -0.12f, -0.06f, -0.015f}, hi[3] = {side > 0 ? 0.12f : -0.09f, 0.05f, 0.015f};
    AddSampleBox(grip, lo, hi, 0.1f, 0.1f, 0.9f, 0.9f);
  }
  const f32 barLo[3] = {-0.09f, 0.035f, -0.012f}, barHi[3] = {0.09f, 0.055f, 0.012f};
  AddSampleBox(grip, barLo, barHi, 0.1f, 0.1f, 0.9f, 0.9f);
  const f32 lo[3] = {-0.09f, -0.05f, -0.02f}, hi[3] = {0.09f, 0.035f, 0.01f};
  AddSampleBox(centre, lo, hi, 0.1f, 0.1f, 0.4f, 0.4f);
  level.strips.push_back(grip);
  level.strips.push_back(centre);
  part.levels.push_back(level);
  c.parts.push_back(part);
  return c;
}

void WriteSampleCarParts(DiscTree& tree) {
  tree.AddFile("gfx/cars/FrontWheel.cpm", WriteCpm(MakeSampleWheel(0.33f, 0.32f)));
  tree.AddFile("gfx/cars/RearWheel.cpm", WriteCpm(MakeSampleWheel(0.35f, 0.4f)));
  tree.AddFile("gfx/cars/ft_disc_assy_3.cpm", WriteCpm(MakeDisc(0.14f, 0.03f)));
  tree.AddFile("gfx/cars/rr_disc_assy_3.cpm", WriteCpm(MakeDisc(0.14f, 0.03f)));
  // The arms by index; the michelin brand's front arms carry the material the renderer swaps.
  for (s32 arm = 0; arm < kSuspensionArmModels; ++arm)
    tree.AddFile(std::string("gfx/cars/") + SuspensionArmName(arm) + ".cpm",
                 WriteCpm(MakeSampleSuspensionArm(arm == 2 || arm == 3 ? kMichelinArmOwn : "susp_carbon")));
  tree.AddFile("gfx/cars/default_steer_01.cpm", WriteCpm(MakeSampleSteeringWheel("steer_centre")));
  for (s32 team = 0; team < kCarRenderTeams; ++team) {
    char word[32], name[64];
    std::snprintf(word, sizeof word, "%s", kCarTeamModelNames[team]);
    if (char* cut = std::strstr(word, "_car")) *cut = 0;
    std::snprintf(name, sizeof name, "gfx/cars/%s_steer_01.cpm", word);
    tree.AddFile(name, WriteCpm(MakeSampleSteeringWheel(SampleLiveryName(team))));
  }
  AddTexture(tree, "brake_disc", Flat(kSmallTexture, 0x2060E0), kSmallTexture);
  AddTexture(tree, "susp_carbon", Flat(kSmallTexture, 0x181818), kSmallTexture);
  AddTexture(tree, kMichelinArmOwn, Flat(kSmallTexture, 0x303030), kSmallTexture);
  AddTexture(tree, kMichelinArmLivery, Flat(kSmallTexture, 0x1090D0), kSmallTexture);
  AddTexture(tree, "steer_grip", Flat(kSmallTexture, 0x101010), kSmallTexture);
  AddTexture(tree, kRevLightTexture, RevLightsTexture(), kWheelTexture);
  AddTexture(tree, "steer_centre", Flat(kSmallTexture, 0x505050), kSmallTexture);

  // Rims by style (0 black, 1 silver, 2-6 the teams' own in their colour), side walls by brand.
  const u32 styleColours[kWheelStyles] = {
      0x383838,           0xB8B8B8, SampleTeamColour(8), SampleTeamColour(3), SampleTeamColour(4), SampleTeamColour(7),
      SampleTeamColour(9)};
  const u32 letterColours[kTyreBrands] = {0xE8E8E8, 0x30C0F0};
  Bytes rgba;
  for (s32 level = 0; level < kBlurLevels; ++level) {
    for (s32 style = 0; style < kWheelStyles; ++style) {
      gRimColour = styleColours[style];
      PolarTexture(RimPaint, kBlurTurn[level], rgba);
      AddTexture(tree, WheelRimTexture(style, level), rgba, kWheelTexture);
    }
    for (s32 brand = 0; brand < kTyreBrands; ++brand) {
      gLetterColour = letterColours[brand];
      PolarTexture(SidewallPaint, kBlurTurn[level], rgba);
      AddTexture(tree, WheelSidewallTexture(brand, level), rgba, kWheelTexture);
    }
    // Kinds 0 and 2 share their textures, and the dry tread's last two levels one name.
    for (s32 kind = 0; kind < 2; ++kind)
      if (kind == 1 || level < 2)
        AddTexture(tree, WheelTreadTexture(kind, level), TreadTexture(kind == 1, kBlurTurn[level]), kWheelTexture);
  }
  for (s32 i = 0; i < kCarColourTextures; ++i) {
    const s32 team = i < kCarRenderTeams ? i : 7;
    const u32 first = i < kCarRenderTeams ? SampleTeamColour(team) : 0xF0F0F0u;
    AddTexture(tree, kCarColourTextureNames[i], ColoursTexture(first, SampleTeamColour((team + 5) % kCarRenderTeams)),
               kSmallTexture);
  }
}

}  // namespace mkdisc
