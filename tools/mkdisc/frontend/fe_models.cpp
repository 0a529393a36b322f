#include "tools/mkdisc/frontend/fe_models.h"

#include <algorithm>
#include <cmath>

#include "frontend/fe_model_scene.h"
#include "render/scene/wheel_render.h"
#include "tools/mkdisc/cars/car_parts.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/render/paint.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {

namespace {

constexpr u32 kTextureSize = 32;
constexpr float kRibbonStep = 10.0f;  // metres between the ribbon's cross-sections
constexpr float kCircuitAcross = 60.0f;

void Scale(CpmContent& c, float s) {
  for (int i = 0; i < 3; ++i) c.base[i][i] = s;
}

// A box model of one texture.
CpmContent BoxModel(const char* texture, const f32 min[3], const f32 max[3]) {
  CpmContent c;
  c.materials.push_back({texture});
  CpmStripContent strip;
  AddSampleBox(strip, min, max, 0, 0, 1, 1);
  CpmLevelContent level;
  level.strips.push_back(strip);
  CpmPartContent part;
  part.levels.push_back(level);
  c.parts.push_back(part);
  Scale(c, kFEModelCarScale);
  return c;
}

// The circuit's centre line as a ribbon of the track's width, centred and scaled to the scene.
CpmContent CircuitRibbon() {
  const CircuitGeometry& g = SampleCircuit();
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (const CircuitSample& s : g.mCentre) {
    minX = std::min(minX, s.mX);
    maxX = std::max(maxX, s.mX);
    minZ = std::min(minZ, s.mZ);
    maxZ = std::max(maxZ, s.mZ);
  }
  const float cx = (minX + maxX) * 0.5f, cz = (minZ + maxZ) * 0.5f;
  const float scale = kCircuitAcross / std::max(maxX - minX, maxZ - minZ);
  const float half = kCircuitTrackHalfWidth * 2.0f;  // wider than the track, to be seen small
  CpmContent c;
  c.materials.push_back({"FETrack"});
  CpmStripContent strip;
  const size_t step = static_cast<size_t>(kRibbonStep / kCircuitSampleStep);
  auto edge = [&](const CircuitSample& s, float side) {
    CpmVertex v;
    // Across the heading: (cos h, 0, -sin h).
    v.position[0] = (s.mX - cx + side * half * std::cos(s.mHeading)) * scale;
    v.position[1] = 0.0f;
    v.position[2] = (s.mZ - cz - side * half * std::sin(s.mHeading)) * scale;
    v.uv[0] = side > 0 ? 1.0f : 0.0f;
    v.uv[1] = s.mDistance / 100.0f;
    return v;
  };
  const size_t n = g.mCentre.size();
  for (size_t i = 0; i < n; i += step) {
    const CircuitSample& a = g.mCentre[i];
    const CircuitSample& b = g.mCentre[(i + step) % n];
    strip.AddQuad(edge(a, -1.0f), edge(a, 1.0f), edge(b, 1.0f), edge(b, -1.0f));
  }
  strip.flags = kCpmStripDoubleSided;
  CpmLevelContent level;
  level.strips.push_back(strip);
  CpmPartContent part;
  part.levels.push_back(level);
  c.parts.push_back(part);
  return c;
}

ShapeImage Solid(u32 colour) {
  return MakeImage32(kTextureSize, kTextureSize, SolidTexture(kTextureSize, colour, 0xFF));
}

// A scene wheel: the race's wheel shape in the scene's units, its tread, side wall and rim named
// by the scene's id-0 textures (the scene dresses each car's wheels in their own).
CpmContent SceneWheel(f32 radius, f32 width) {
  CpmContent c = MakeSampleWheel(radius, width);
  for (CpmMaterialContent& m : c.materials) {
    if (m.texture == WheelTreadTexture(0, 0)) m.texture = kFETyreTextureNames[0].mpName;
    if (m.texture == WheelSidewallTexture(0, 0)) m.texture = kFESidewallTextureNames[0].mpName;
    if (m.texture == WheelRimTexture(1, 0)) m.texture = kFERimTextureNames[0].mpName;
  }
  Scale(c, kFEModelCarScale);
  return c;
}

Rgba FromColour(u32 c) { return {static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16), 255}; }

// Rims: five spokes in the style's colour on a dark wheel; side walls: dark rubber with lettering
// in the brand's colour; treads: grooves round the tyre, the wet one's cut across too.
ShapeImage RimPicture(u32 colour) {
  const Rgba spoke = FromColour(colour);
  return Paint(kTextureSize, kTextureSize, [spoke](float x, float y) {
    const float dx = x - 0.5f, dy = y - 0.5f, r = std::hypot(dx, dy) * 2.0f;
    if (r > 0.93f) return Rgba{48, 48, 48, 255};
    if (r < 0.18f) return Rgba{96, 96, 96, 255};
    return std::cos(5.0f * std::atan2(dy, dx)) > 0.55f ? spoke : Rgba{16, 16, 16, 255};
  });
}
ShapeImage SidewallPicture(u32 letters) {
  const Rgba ink = FromColour(letters);
  return Paint(kTextureSize, kTextureSize, [ink](float x, float y) {
    const float r = std::hypot(x - 0.5f, y - 0.5f) * 2.0f;
    const bool letter = r > 0.7f && r < 0.85f && std::fmod(std::atan2(y - 0.5f, x - 0.5f) + 4.0f, 0.8f) < 0.35f;
    return letter ? ink : Rgba{28, 28, 28, 255};
  });
}
ShapeImage TreadPicture(bool wet) {
  return Paint(kTextureSize, kTextureSize, [wet](float x, float y) {
    const bool groove = std::fmod(y * 5.0f, 1.0f) < 0.15f || (wet && std::fmod(x * 8.0f + y * 2.0f, 1.0f) < 0.2f);
    return groove ? Rgba{12, 12, 12, 255} : Rgba{42, 42, 42, 255};
  });
}

}  // namespace

std::vector<SampleFEModel> SampleFEModels() {
  std::vector<SampleFEModel> out;
  auto add = [&](int index, CpmContent c) { out.push_back({std::string(kFEModelList[index]) + ".cpm", std::move(c)}); };
  const f32 discMin[3] = {-0.05f, -0.15f, -0.15f}, discMax[3] = {0.05f, 0.15f, 0.15f};
  const f32 armMin[3] = {-0.5f, -0.02f, -0.03f}, armMax[3] = {0.5f, 0.02f, 0.03f};
  add(0, SceneWheel(0.33f, 0.32f));
  add(1, SceneWheel(0.35f, 0.4f));
  add(2, BoxModel("FEMetal", discMin, discMax));
  add(3, BoxModel("FEMetal", discMin, discMax));
  for (int i = 4; i < kFEModelFirstCircuit; ++i) add(i, BoxModel("FEMetal", armMin, armMax));
  const CpmContent ribbon = CircuitRibbon();
  for (int i = kFEModelFirstCircuit; i < kFEModelFirstCar; ++i) add(i, ribbon);
  for (int i = kFEModelFirstCar; i < kFEModelCount; ++i) {
    const int team = kFECarModelTeams[(i - kFEModelFirstCar) / 2];
    CpmContent car = MakeSampleCar((std::string("FELivery") + std::to_string(team)).c_str(), true);
    Scale(car, kFEModelCarScale);
    add(i, car);
  }
  return out;
}

void WriteSampleFEModels(DiscTree& tree) {
  for (const SampleFEModel& m : SampleFEModels()) tree.AddFile(m.path, WriteCpm(m.content));
  tree.AddFile("3D/FEMetal.ssh", WriteShape({Solid(0x909090)}));
  tree.AddFile("3D/FETrack.ssh", WriteShape({Solid(0x606060)}));
  for (int team = 0; team < 11; ++team)
    tree.AddFile("3D/FELivery" + std::to_string(team) + ".ssh", WriteShape({Solid(SampleTeamColour(team))}));
  // The wheel textures by id: rims in the race's wheel-style colours, the brands' lettering.
  const std::string folder = kFEModelFolder;
  const u32 rimColours[kFERimTextures] = {
      0x383838,           0xB8B8B8, SampleTeamColour(8), SampleTeamColour(3), SampleTeamColour(4), SampleTeamColour(7),
      SampleTeamColour(9)};
  for (int id = 0; id < kFERimTextures; ++id)
    tree.AddFile(folder + kFERimTextureNames[id].mpName + ".ssh", WriteShape({RimPicture(rimColours[id])}));
  const u32 letters[kFESidewallTextures] = {0xE8E8E8, 0x30C0F0};
  for (int id = 0; id < kFESidewallTextures; ++id)
    tree.AddFile(folder + kFESidewallTextureNames[id].mpName + ".ssh", WriteShape({SidewallPicture(letters[id])}));
  // Ids 0 and 2 name the same dry tread.
  tree.AddFile(folder + kFETyreTextureNames[0].mpName + ".ssh", WriteShape({TreadPicture(false)}));
  tree.AddFile(folder + kFETyreTextureNames[1].mpName + ".ssh", WriteShape({TreadPicture(true)}));
}

}  // namespace mkdisc
