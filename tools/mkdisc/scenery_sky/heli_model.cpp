/*
 * Builds the helicopter's body and main rotor from axis-aligned boxes and paints the small texture
 * they share. Each model collects its boxes in a single strip, and a box gets its colour from the
 * square of the skin that its texture coordinates point into. The coordinates here and the layout
 * in MakeHelicopterSkin must therefore change together.
 */
#include "tools/mkdisc/scenery_sky/heli_model.h"

#include <array>
#include <initializer_list>

#include "render/scene/decal_render.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

// Names both the material and the texture file, so the two stay in step.
constexpr char kSkin[] = "heli_skin";
// The middle of each square, so filtering never mixes two colours.
constexpr f32 kUvLivery[4] = {0.1f, 0.1f, 0.4f, 0.4f}, kUvWindow[4] = {0.6f, 0.1f, 0.9f, 0.4f},
              kUvMetal[4] = {0.1f, 0.6f, 0.4f, 0.9f}, kUvBlade[4] = {0.6f, 0.6f, 0.9f, 0.9f};

using BoxList = std::initializer_list<std::array<f32, 6>>;

// Each row is the low corner x, y, z and then the high corner. Boxes are appended, so calls with
// different uv squares can build up one strip.
void Boxes(CpmStripContent& s, BoxList boxes, const f32 uv[4]) {
  for (const auto& b : boxes) {
    const f32 min[3] = {b[0], b[1], b[2]}, max[3] = {b[3], b[4], b[5]};
    AddSampleBox(s, min, max, uv[0], uv[1], uv[2], uv[3]);
  }
}

CpmContent OnePart(const CpmStripContent& strip) {
  CpmContent c;
  c.materials.push_back({kSkin});
  CpmLevelContent level;
  level.strips.push_back(strip);
  CpmPartContent part;
  part.levels.push_back(level);
  c.parts.push_back(part);
  return c;
}

}  // namespace

CpmContent MakeHelicopterBody() {
  CpmStripContent s;
  // The cabin, then the boom, which starts at the cabin's back at z = -1.2, then the fin. The mast
  // further down runs from the roof at 2.0 up to the renderer's hub height, to meet the rotor.
  Boxes(s,
        {{-0.9f, 0.5f, -1.2f, 0.9f, 2.0f, 1.4f},
         {-0.2f, 1.2f, -6.0f, 0.2f, 1.6f, -1.2f},
         {-0.05f, 1.2f, -6.0f, 0.05f, 2.6f, -5.4f}},
        kUvLivery);
  // Windscreen and side windows stand a little proud of the cabin.
  Boxes(s, {{-0.8f, 1.2f, 1.4f, 0.8f, 1.9f, 1.8f}, {-0.92f, 1.3f, 0.2f, 0.92f, 1.8f, 1.2f}}, kUvWindow);
  // Skids, struts, the mast and the tail rotor.
  Boxes(s,
        {{-0.95f, 0.0f, -1.6f, -0.8f, 0.12f, 1.8f},
         {0.8f, 0.0f, -1.6f, 0.95f, 0.12f, 1.8f},
         {-0.9f, 0.1f, -0.9f, -0.8f, 0.55f, -0.8f},
         {0.8f, 0.1f, -0.9f, 0.9f, 0.55f, -0.8f},
         {-0.9f, 0.1f, 0.8f, -0.8f, 0.55f, 0.9f},
         {0.8f, 0.1f, 0.8f, 0.9f, 0.55f, 0.9f},
         {-0.1f, 2.0f, 0.1f, 0.1f, kHeliRotorHub[1], 0.3f},
         {0.06f, 1.4f, -6.1f, 0.1f, 2.4f, -5.9f}},
        kUvMetal);
  return OnePart(s);
}

CpmContent MakeHelicopterRotor() {
  CpmStripContent s;
  const f32 r = kHeliRotorRadius;
  // The blades cross at the origin at the same height; the hub box below is wider and taller than
  // the crossing and hides their overlapping faces.
  Boxes(s, {{-r, 0.0f, -0.15f, r, 0.05f, 0.15f}, {-0.15f, 0.0f, -r, 0.15f, 0.05f, r}}, kUvBlade);
  Boxes(s, {{-0.25f, -0.1f, -0.25f, 0.25f, 0.15f, 0.25f}}, kUvMetal);
  return OnePart(s);
}

Bytes MakeHelicopterSkin() {
  const u32 n = kHeliSkinSize;
  Bytes rgba(n * n * 4);
  for (u32 y = 0; y < n; ++y)
    for (u32 x = 0; x < n; ++x) {
      // Four squares of 16 x 16 texels: livery and windows in the first rows, metal and blades in
      // the later ones.
      const bool right = x >= n / 2, low = y >= n / 2;
      const u32 c = low ? (right ? kHeliBlade : kHeliMetal) : (right ? kHeliWindow : kHeliLivery);
      u8* p = &rgba[(y * n + x) * 4];
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      p[3] = 0xFF;
    }
  return rgba;
}

void WriteHelicopterModels(DiscTree& tree) {
  tree.AddFile("gfx/cars/GEN_pelo_heli.cpm", WriteCpm(MakeHelicopterBody()));
  tree.AddFile("gfx/cars/GEN_pelo_rotor.cpm", WriteCpm(MakeHelicopterRotor()));
  tree.AddFile(std::string("gfx/cars/") + kSkin + ".ssh",
               WriteShape({MakeImage32(kHeliSkinSize, kHeliSkinSize, MakeHelicopterSkin())}));
}

}  // namespace mkdisc
