#include "tools/mkdisc/scenery/scenery_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "tools/mkdisc/collision_writer.h"
#include "tools/mkdisc/render/lit_writer.h"
#include "tools/mkdisc/scenery/scenery_textures.h"

namespace mkdisc {
namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kGridMargin = 60.0f;
// The day's sun casts the static shadows (the lighting of the middle time of day).
constexpr u32 kShadowTimeOfDay = 1;
constexpr f32 kShadowReach = 4.0f;  // shadows fall on what stands up to this height
constexpr f32 kShadowMargin = 1.15f;
constexpr f32 kTreeSpacing = 16.0f;
constexpr f32 kTreeClearance = 42.0f;  // from the centre line
// The lamps: five quads on the gantry's grid side.
constexpr f32 kGantryZ = 8.0f;
constexpr f32 kLampWidth = 1.2f, kLampPitch = 2.0f, kLampBottom = 6.2f, kLampTop = 7.3f;

// Level-of-detail distances of the model kinds. A full-screen view (LOD distance 1) with the
// objects' scale 0.2 draws a three-level model's finest level within about 6 x this distance and
// its coarsest beyond about 8.7 x.
f32 LodDistance(SceneryModelId m) {
  switch (m) {
    case SceneryModelId::kTreePine:
    case SceneryModelId::kTreeBroad:
      return 8.0f;
    case SceneryModelId::kPitBuilding:
    case SceneryModelId::kGrandstand:
      return 25.0f;
    default:
      return 10.0f;
  }
}

SceneryPlacement Place(SceneryModelId model, f32 x, f32 z, f32 heading, PlacementClass cls = PlacementClass::kObject) {
  SceneryPlacement p;
  p.mModel = model;
  p.mPosition[0] = x;
  p.mPosition[2] = z;
  p.mHeading = heading;
  p.mClass = cls;
  p.mLodDistance = LodDistance(model);
  return p;
}

// A placement beside the track at a distance and lateral offset, its front towards the track.
SceneryPlacement Beside(const CircuitGeometry& g, SceneryModelId model, f32 distance, f32 lateral,
                        PlacementClass cls = PlacementClass::kObject) {
  const CircuitSample s = g.At(distance);
  f32 x, z;
  g.ToWorld(distance, lateral, &x, &z);
  // The front looks along -lateral: towards the track.
  const f32 fx = lateral > 0 ? -s.RightX() : s.RightX(), fz = lateral > 0 ? -s.RightZ() : s.RightZ();
  return Place(model, x, z, std::atan2(fx, fz), cls);
}

// A marker board beside the track at a distance, facing the cars that come towards it.
SceneryPlacement Board(const CircuitGeometry& g, SceneryModelId model, f32 distance, f32 lateral) {
  const CircuitSample s = g.At(distance);
  f32 x, z;
  g.ToWorld(distance, lateral, &x, &z);
  return Place(model, x, z, s.mHeading + kPi, PlacementClass::kMarker);
}

// The distance along the lap where the layout's hairpin (the 20 m turn) has its apex.
f32 HairpinApex(const CircuitGeometry& g) {
  f32 best = 0.0f, bestCurvature = 0.0f;
  for (const CircuitSample& s : g.mCentre)
    if (std::fabs(s.mCurvature) > bestCurvature + 1e-4f) {
      bestCurvature = std::fabs(s.mCurvature);
      best = s.mDistance;
    }
  // The first sample of the tightest turn: its apex is a quarter lap of the turn (pi x r / 2) on.
  return best + 0.5f * kPi / bestCurvature;
}

std::vector<SceneryPlacement> Objects(const CircuitGeometry& g) {
  std::vector<SceneryPlacement> out;
  // The pit building behind the garages, its front towards the pit lane.
  out.push_back(Place(SceneryModelId::kPitBuilding, 39.0f, 0.0f, -kPi / 2));
  // Two grandstands opposite, beyond the main straight's left barrier.
  for (f32 z : {-110.0f, 70.0f}) out.push_back(Place(SceneryModelId::kGrandstand, -32.0f, z, kPi / 2));
  // One outside the hairpin.
  const f32 apex = HairpinApex(g), edge = kCircuitTrackHalfWidth + kCircuitKerbWidth;
  out.push_back(Beside(g, SceneryModelId::kGrandstand, apex, edge + g.At(apex).mRunOffRight + 12.0f));
  // The start-light gantry over the track, looking back down the grid.
  out.push_back(Place(SceneryModelId::kStartGantry, 0.0f, kGantryZ, kPi));
  out.push_back(Place(SceneryModelId::kControlTower, 47.0f, 135.0f, -kPi / 2));
  // Hoardings along the back straight, both sides.
  for (int i = 0; i < 6; ++i) {
    const f32 d = 1080.0f + 110.0f * static_cast<f32>(i);
    const f32 side = i % 2 ? 1.0f : -1.0f;
    const CircuitSample s = g.At(d);
    const f32 runOff = side > 0 ? s.mRunOffRight : s.mRunOffLeft;
    out.push_back(Beside(g, SceneryModelId::kHoarding, d, side * (edge + runOff + 3.0f)));
  }
  // Barrier class: tyre stacks just behind the barrier round the hairpin's outside.
  for (int i = -4; i <= 4; ++i) {
    const f32 d = apex + 7.0f * static_cast<f32>(i);
    out.push_back(
        Beside(g, SceneryModelId::kTyreStack, d, edge + g.At(d).mRunOffRight + 1.0f, PlacementClass::kBarrier));
  }
  // Markers: the 300, 200 and 100 boards before turn 1 (left, on the grass) and before the
  // hairpin (on its outside).
  const SceneryModelId boards[3] = {SceneryModelId::kMarker300, SceneryModelId::kMarker200, SceneryModelId::kMarker100};
  for (int i = 0; i < 3; ++i) out.push_back(Board(g, boards[i], 150.0f + 50.0f * static_cast<f32>(i), -(edge + 3.0f)));
  const f32 hairpinIn = apex - 0.5f * kPi * 20.0f;
  for (int i = 0; i < 3; ++i)
    out.push_back(Board(g, boards[i], hairpinIn - 75.0f + 25.0f * static_cast<f32>(i), edge + 3.0f));
  return out;
}

// Rectangles (x0, z0, x1, z1) that trees keep clear of: the buildings and stands with a margin.
bool Clear(const std::vector<SceneryPlacement>& objects, f32 x, f32 z) {
  for (const SceneryPlacement& p : objects) {
    f32 min[4], max[4], m[4][4];
    SceneryModelBounds(p.mModel, min, max);
    SceneryMatrix(p.mPosition, p.mHeading, 1.0f, m);
    f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int c = 0; c < 4; ++c) {
      const f32 lx = (c & 1) ? max[0] : min[0], lz = (c & 2) ? max[2] : min[2];
      const f32 wx = lx * m[0][0] + lz * m[2][0] + m[3][0], wz = lx * m[0][2] + lz * m[2][2] + m[3][2];
      lo[0] = std::min(lo[0], wx), hi[0] = std::max(hi[0], wx);
      lo[1] = std::min(lo[1], wz), hi[1] = std::max(hi[1], wz);
    }
    if (x > lo[0] - 12 && x < hi[0] + 12 && z > lo[1] - 12 && z < hi[1] + 12) return false;
  }
  return true;
}

u32 Random(u32& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

std::vector<SceneryPlacement> Trees(const CircuitGeometry& g, const SceneryCellGrid& grid,
                                    const std::vector<SceneryPlacement>& objects) {
  std::vector<SceneryPlacement> out;
  u32 state = 2002;
  for (f32 z = grid.mMinZ + 10; z < grid.mMaxZ - 10; z += kTreeSpacing)
    for (f32 x = grid.mMinX + 10; x < grid.mMaxX - 10; x += kTreeSpacing) {
      const f32 jx = x + static_cast<f32>(Random(state) % 1000) / 1000.0f * 10 - 5;
      const f32 jz = z + static_cast<f32>(Random(state) % 1000) / 1000.0f * 10 - 5;
      const bool keep = Random(state) % 100 < 22;
      const bool pine = Random(state) % 2;
      if (!keep) continue;
      f32 lateral = 0;
      g.Nearest(jx, jz, &lateral);
      if (std::fabs(lateral) < kTreeClearance) continue;
      bool nearPit = false;
      for (const CircuitSample& s : g.mPitLane)
        if ((s.mX - jx) * (s.mX - jx) + (s.mZ - jz) * (s.mZ - jz) < 40.0f * 40.0f) nearPit = true;
      if (nearPit || !Clear(objects, jx, jz)) continue;
      out.push_back(Place(pine ? SceneryModelId::kTreePine : SceneryModelId::kTreeBroad, jx, jz,
                          static_cast<f32>(Random(state) % 628) / 100.0f));
    }
  return out;
}

// The barrier segments: the physics' barrier edges, chained end to start on each side and taken
// two at a time.
std::vector<SceneryBarrier> Barriers(const CircuitGeometry& g) {
  const std::vector<CollisionPrimitive> edges = SampleBarrierEdges(g);
  auto key = [](f32 x, f32 z) { return std::make_pair(std::lround(x * 100), std::lround(z * 100)); };
  std::map<std::pair<long, long>, size_t> byStart;
  for (size_t i = 0; i < edges.size(); ++i) byStart[key(edges[i].mVertex[0][0], edges[i].mVertex[0][2])] = i;
  std::vector<bool> used(edges.size(), false);
  std::vector<SceneryBarrier> out;
  u32 advert = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    const f32* a = edges[i].mVertex[0];
    const f32* b = edges[i].mVertex[1];
    // The next edge of the chain, when there is one.
    auto next = byStart.find(key(b[0], b[2]));
    if (next != byStart.end() && !used[next->second]) {
      used[next->second] = true;
      b = edges[next->second].mVertex[1];
    }
    const f32 dx = b[0] - a[0], dz = b[2] - a[2], length = std::sqrt(dx * dx + dz * dz);
    if (length < 0.1f) continue;
    SceneryBarrier w;
    w.mPosition[0] = (a[0] + b[0]) / 2;
    w.mPosition[2] = (a[2] + b[2]) / 2;
    // The track lies on the edge's right: (dz, -dx), which the wall's front faces.
    w.mHeading = std::atan2(dz, -dx);
    w.mLength = length;
    w.mAdvert = (advert++ / 6) % kBarrierAdvertCount;
    out.push_back(w);
  }
  return out;
}

// A shadow cast by a placement's box along the sun onto the ground: the rectangle of the box's
// footprint and its top's shadow, the projection mapping ground points (moved along the sun to
// y = 0) onto the texture's unit square.
SceneryShadow Cast(const SceneryPlacement& p, const f32 sun[3], u32 texture) {
  f32 min[4], max[4], m[4][4];
  SceneryModelBounds(p.mModel, min, max);
  SceneryMatrix(p.mPosition, p.mHeading, 1.0f, m);
  f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f}, top = 0.0f;
  for (int c = 0; c < 8; ++c) {
    const f32 l[3] = {(c & 1) ? max[0] : min[0], (c & 2) ? max[1] : min[1], (c & 4) ? max[2] : min[2]};
    f32 w[3];
    for (int k = 0; k < 3; ++k) w[k] = l[0] * m[0][k] + l[1] * m[1][k] + l[2] * m[2][k] + m[3][k];
    top = std::max(top, w[1]);
    // Where the corner's shadow lands.
    const f32 gx = w[0] - w[1] * sun[0] / sun[1], gz = w[2] - w[1] * sun[2] / sun[1];
    lo[0] = std::min({lo[0], w[0], gx}), hi[0] = std::max({hi[0], w[0], gx});
    lo[1] = std::min({lo[1], w[2], gz}), hi[1] = std::max({hi[1], w[2], gz});
  }
  const f32 cx = (lo[0] + hi[0]) / 2, cz = (lo[1] + hi[1]) / 2;
  const f32 w = (hi[0] - lo[0]) * kShadowMargin, d = (hi[1] - lo[1]) * kShadowMargin;
  SceneryShadow s;
  s.mTexture = texture;
  s.mMin[0] = cx - w / 2, s.mMin[1] = 0.0f, s.mMin[2] = cz - d / 2;
  s.mMax[0] = cx + w / 2, s.mMax[1] = std::min(top, kShadowReach), s.mMax[2] = cz + d / 2;
  // u = (x - y sx / sy - x0) / w, v = (z - y sz / sy - z0) / d.
  f32(&P)[4][4] = s.mProjection;
  P[0][0] = 1.0f / w;
  P[1][0] = -sun[0] / sun[1] / w;
  P[1][1] = -sun[2] / sun[1] / d;
  P[2][1] = 1.0f / d;
  P[3][0] = -s.mMin[0] / w;
  P[3][1] = -s.mMin[2] / d;
  P[3][3] = 1.0f;
  return s;
}

std::vector<SceneryShadow> Shadows(const SceneryLayout& l) {
  std::vector<SceneryShadow> out;
  for (const SceneryPlacement& p : l.mObjects)
    if (p.mModel == SceneryModelId::kPitBuilding || p.mModel == SceneryModelId::kGrandstand ||
        p.mModel == SceneryModelId::kControlTower || p.mModel == SceneryModelId::kHoarding)
      out.push_back(Cast(p, l.mSun, 0));
  for (const SceneryPlacement& p : l.mTrees) out.push_back(Cast(p, l.mSun, 1));
  return out;
}

SceneryCellGrid Grid(const CircuitGeometry& g) {
  SceneryCellGrid grid;
  grid.mMinX = grid.mMinZ = 1e9f;
  grid.mMaxX = grid.mMaxZ = -1e9f;
  for (const CircuitSample& s : g.mCentre)
    for (f32 l : {-(kCircuitTrackHalfWidth + kCircuitKerbWidth + s.mRunOffLeft),
                  kCircuitTrackHalfWidth + kCircuitKerbWidth + s.mRunOffRight}) {
      const f32 x = s.mX + s.RightX() * l, z = s.mZ + s.RightZ() * l;
      grid.mMinX = std::min(grid.mMinX, x), grid.mMaxX = std::max(grid.mMaxX, x);
      grid.mMinZ = std::min(grid.mMinZ, z), grid.mMaxZ = std::max(grid.mMaxZ, z);
    }
  // Room for the pit building and the scenery beyond the barriers.
  grid.mMinX = std::min(grid.mMinX, -60.0f) - kGridMargin;
  grid.mMaxX = std::max(grid.mMaxX, 60.0f) + kGridMargin;
  grid.mMinZ -= kGridMargin;
  grid.mMaxZ += kGridMargin;
  return grid;
}

f32 RectDistance(const SceneryCellGrid& grid, u32 a, u32 b) {
  const f32 w = grid.CellWidth(), d = grid.CellDepth();
  const f32 dx =
      std::max(0.0f, (std::fabs(static_cast<f32>(a % kSceneryCellsX) - static_cast<f32>(b % kSceneryCellsX)) - 1) * w);
  const f32 dz =
      std::max(0.0f, (std::fabs(static_cast<f32>(a / kSceneryCellsX) - static_cast<f32>(b / kSceneryCellsX)) - 1) * d);
  return std::sqrt(dx * dx + dz * dz);
}

void Mirror(std::vector<SceneryPlacement>& list) {
  for (SceneryPlacement& p : list) {
    p.mPosition[0] = -p.mPosition[0];
    p.mHeading = -p.mHeading;
  }
}

}  // namespace

void SceneryCellGrid::CellBox(u32 cell, f32 min[4], f32 max[4]) const {
  const u32 ix = cell % kSceneryCellsX, iz = cell / kSceneryCellsX;
  min[0] = mMinX + CellWidth() * static_cast<f32>(ix);
  max[0] = ix + 1 == kSceneryCellsX ? mMaxX : mMinX + CellWidth() * static_cast<f32>(ix + 1);
  min[2] = mMinZ + CellDepth() * static_cast<f32>(iz);
  max[2] = iz + 1 == kSceneryCellsZ ? mMaxZ : mMinZ + CellDepth() * static_cast<f32>(iz + 1);
  min[1] = kSceneryCellMinY;
  max[1] = kSceneryCellMaxY;
  min[3] = max[3] = 0.0f;
}

u32 SceneryCellGrid::CellOf(f32 x, f32 z) const {
  const s32 ix = std::clamp(static_cast<s32>(std::floor((x - mMinX) / CellWidth())), 0, s32(kSceneryCellsX) - 1);
  const s32 iz = std::clamp(static_cast<s32>(std::floor((z - mMinZ) / CellDepth())), 0, s32(kSceneryCellsZ) - 1);
  return static_cast<u32>(iz) * kSceneryCellsX + static_cast<u32>(ix);
}

u64 SceneryCellGrid::BoxCells(const f32 min[3], const f32 max[3]) const {
  u64 cells = 0;
  for (u32 c = 0; c < kSceneryCellCount; ++c) {
    f32 lo[4], hi[4];
    CellBox(c, lo, hi);
    if (lo[0] <= max[0] && min[0] <= hi[0] && lo[2] <= max[2] && min[2] <= hi[2]) cells |= 1ull << c;
  }
  return cells;
}

void SceneryMatrix(const f32 position[3], f32 heading, f32 scaleX, f32 m[4][4]) {
  const f32 c = std::cos(heading), s = std::sin(heading);
  const f32 rows[4][4] = {
      {c * scaleX, 0, -s * scaleX, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {position[0], position[1], position[2], 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = rows[i][j];
}

SceneryLayout BuildSampleScenery(const CircuitGeometry& g) {
  SceneryLayout l;
  const CircuitGeometry& right = SampleCircuit(false);
  l.mObjects = Objects(right);
  SceneryCellGrid rightGrid = Grid(right);
  l.mTrees = Trees(right, rightGrid, l.mObjects);
  if (g.mPitsOnLeft) {
    Mirror(l.mObjects);
    Mirror(l.mTrees);
  }
  l.mGrid = Grid(g);
  l.mBarriers = Barriers(g);
  const LitContent day = SampleLighting(kShadowTimeOfDay);
  const f32* d = day.directions[0];
  const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; ++k) l.mSun[k] = d[k] / length;
  l.mShadows = Shadows(l);
  for (u32 a = 0; a < kSceneryCellCount; ++a) {
    u64 visible = 0;
    for (u32 b = 0; b < kSceneryCellCount; ++b)
      if (RectDistance(l.mGrid, a, b) <= kScenerySightRange) visible |= 1ull << b;
    l.mVisibleSets.push_back(visible);
  }
  // The lamps, left to right as the grid sees them, on the gantry's grid side.
  const f32 side = g.mPitsOnLeft ? -1.0f : 1.0f;
  for (u32 i = 0; i < 5; ++i) {
    const f32 x = side * kLampPitch * (static_cast<f32>(i) - 2.0f);
    const f32 z = kGantryZ - 0.55f;
    const f32 corners[4][3] = {{x - side * kLampWidth / 2, kLampBottom, z},
                               {x + side * kLampWidth / 2, kLampBottom, z},
                               {x + side * kLampWidth / 2, kLampTop, z},
                               {x - side * kLampWidth / 2, kLampTop, z}};
    std::memcpy(l.mLamps[i], corners, sizeof corners);
  }
  return l;
}

const SceneryLayout& SampleScenery(bool pitsOnLeft) {
  static const SceneryLayout kRight = BuildSampleScenery(SampleCircuit(false));
  static const SceneryLayout kLeft = BuildSampleScenery(SampleCircuit(true));
  return pitsOnLeft ? kLeft : kRight;
}

}  // namespace mkdisc
