#include "tools/mkdisc/frontend/fe_models.h"

#include <algorithm>
#include <cmath>

#include "frontend/fe_model_scene.h"
#include "tools/mkdisc/circuit.h"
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

// The roster's team of a scene car model (list indices 26-47 run Ferrari, McLaren, Williams,
// Benetton, BAR, Jordan, Arrows, Sauber, Jaguar, Minardi, Toyota).
constexpr int kModelTeams[11] = {0, 1, 2, 7, 5, 4, 8, 3, 6, 9, 10};

}  // namespace

std::vector<SampleFEModel> SampleFEModels() {
  std::vector<SampleFEModel> out;
  auto add = [&](int index, CpmContent c) { out.push_back({std::string(kFEModelList[index]) + ".cpm", std::move(c)}); };
  const f32 wheelMin[3] = {-0.18f, -0.33f, -0.33f}, wheelMax[3] = {0.18f, 0.33f, 0.33f};
  const f32 discMin[3] = {-0.05f, -0.15f, -0.15f}, discMax[3] = {0.05f, 0.15f, 0.15f};
  const f32 armMin[3] = {-0.5f, -0.02f, -0.03f}, armMax[3] = {0.5f, 0.02f, 0.03f};
  add(0, BoxModel("FETyre", wheelMin, wheelMax));
  add(1, BoxModel("FETyre", wheelMin, wheelMax));
  add(2, BoxModel("FEMetal", discMin, discMax));
  add(3, BoxModel("FEMetal", discMin, discMax));
  for (int i = 4; i < kFEModelFirstCircuit; ++i) add(i, BoxModel("FEMetal", armMin, armMax));
  const CpmContent ribbon = CircuitRibbon();
  for (int i = kFEModelFirstCircuit; i < kFEModelFirstCar; ++i) add(i, ribbon);
  for (int i = kFEModelFirstCar; i < kFEModelCount; ++i) {
    const int team = kModelTeams[(i - kFEModelFirstCar) / 2];
    CpmContent car = MakeSampleCar((std::string("FELivery") + std::to_string(team)).c_str());
    Scale(car, kFEModelCarScale);
    add(i, car);
  }
  return out;
}

void WriteSampleFEModels(DiscTree& tree) {
  for (const SampleFEModel& m : SampleFEModels()) tree.AddFile(m.path, WriteCpm(m.content));
  tree.AddFile("3D/FETyre.ssh", WriteShape({Solid(0x202020)}));
  tree.AddFile("3D/FEMetal.ssh", WriteShape({Solid(0x909090)}));
  tree.AddFile("3D/FETrack.ssh", WriteShape({Solid(0x606060)}));
  for (int team = 0; team < 11; ++team)
    tree.AddFile("3D/FELivery" + std::to_string(team) + ".ssh", WriteShape({Solid(SampleTeamColour(team))}));
}

}  // namespace mkdisc
